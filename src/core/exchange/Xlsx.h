#pragma once

#include "core/exchange/ExportTable.h"
#include "core/exchange/SheetWriteFailure.h"

#include <QString>
#include <QStringView>

/// The table as an Excel workbook, written with libxlsxwriter: one sheet
/// named after the list, every cell a text cell (leading zeros kept,
/// nothing evaluated), columns as wide as their cells, the header row
/// frozen and filtered, and the page of the printed list: A4 landscape,
/// the title at the top of every page, the header row repeated and the
/// date of printing at the foot.
namespace Xlsx {

/// Writes through the file layer; false with the cause.
bool Write(const ExportTable& table, const QString& path, SheetWriteFailure* failure = nullptr);

/// A cell's text as the format stores it: "_x" + four hex digits + "_"
/// stands for a character, so such text of the cell itself is escaped
/// ("_x005F_" for its underscore) to read back as written.
QString EscapeText(QStringView text);
/// The page header: the title centred, '&' doubled, shortened to the 255
/// characters Excel allows.
QString PageHeader(const QString& title);
/// "Stampa eseguita in data " and the day the pages are printed.
QString PageFooter();

} // namespace Xlsx
