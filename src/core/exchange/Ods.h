#pragma once

#include "core/exchange/ExportTable.h"
#include "core/exchange/SheetWriteFailure.h"

#include <QString>

/// The table as an OpenDocument spreadsheet: a zip written with libzip
/// whose XML is made by Qt's QXmlStreamWriter, with what the Excel
/// workbook has (text cells, widths, a frozen and filtered header row) and
/// the same page: A4 landscape, the title at the top of every page, the
/// header row repeated and the date of printing at the foot.
namespace Ods {

/// Writes through the file layer; false with the cause.
bool Write(const ExportTable& table, const QString& path, SheetWriteFailure* failure = nullptr);

/// The sheet's name as a range address quotes it: 'it''s'.
QString QuotedSheetName(const QString& name);

} // namespace Ods
