#pragma once

#include "core/exchange/ExportTable.h"
#include "core/exchange/SheetWriteFailure.h"

#include <QString>
#include <QStringView>

/// The CSV a spreadsheet opens: ';' between fields, CR LF after every line,
/// quotes where a field needs them, and no field that the spreadsheet would
/// run as a formula or turn into a number.
namespace Csv {

enum class Encoding { Windows1252, Utf8WithMark };

/// Whether a spreadsheet would read the field as a number, a date or a
/// time and show it otherwise: a leading zero ("0521123456"), more digits
/// than it shows, or digits with . , / - : between them.
bool IsNumberLike(QStringView field);
/// Whether the field needs the guard: it starts with = + - @, a tab or a
/// CR (a formula, however harmless it looks), or is number-like.
bool NeedsGuard(QStringView field);
/// The field as written: a guarded field gets a leading apostrophe, which
/// spreadsheets take for "text, as it stands".
QString Guard(QStringView field);
/// The field as it was before Guard; any other field unchanged.
QString Unguard(QStringView field);

/// Writes the table through the file layer: the header row, then every row.
/// A character Windows-1252 cannot carry becomes '?', as in the lists.
bool Write(const ExportTable& table, const QString& path, Encoding encoding,
           SheetWriteFailure* failure = nullptr);

} // namespace Csv
