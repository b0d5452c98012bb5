#pragma once

#include "core/exchange/SheetTable.h"

#include <QString>

class ZipParts;

/// The first sheet of an Excel workbook (XLSX) or an OpenDocument
/// spreadsheet (ODS), read as text cells within the limits, streamed out of
/// the zip so no part is ever held whole. Cells give the text a person sees
/// in them; a formula gives the value last worked out, never run; numbers
/// come as written.
namespace SheetReaders {

struct Result {
    SheetTable table;
    SheetReadFailure failure; // Cause::None on success
    QString sheetName;
};

Result ReadXlsx(ZipParts& zip, const ReadLimits& limits);
Result ReadOds(ZipParts& zip, const ReadLimits& limits);

/// An XLSX text with the escapes "_x" + four hex digits + "_" turned back
/// into the characters they stand for ("_x005F_" for '_').
QString DecodeXlsxEscapes(QStringView text);
/// The column of an XLSX cell reference ("C7" is 2); -1 when there is none.
qint64 ColumnOfReference(QStringView reference);

} // namespace SheetReaders
