#pragma once

#include "core/exchange/SheetTable.h"

#include <QByteArray>
#include <QString>

/// Reads the CSV a spreadsheet or a person writes: the encoding found from
/// the bytes (a UTF-8 or UTF-16 mark; else UTF-8 when the bytes are valid
/// UTF-8, Windows-1252 otherwise), the separator from the first lines
/// (';', ',' or a tab, whichever splits them most evenly), fields quoted
/// with '"' and a doubled '"' inside, lines ended by CR LF, LF or CR.
namespace CsvReader {

enum class Encoding { Windows1252, Utf8, Utf8WithMark, Utf16 };

struct Result {
    SheetTable table;
    SheetReadFailure failure; // Cause::None on success
    Encoding encoding = Encoding::Windows1252;
    QChar separator = QLatin1Char(';');
};

Result Read(const QByteArray& bytes, const ReadLimits& limits);
/// The text of bytes and the encoding found.
std::pair<QString, Encoding> Decode(const QByteArray& bytes);
/// The separator that splits the first lines of text most evenly.
QChar FindSeparator(QStringView text);

} // namespace CsvReader
