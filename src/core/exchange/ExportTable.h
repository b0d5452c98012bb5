#pragma once

#include "core/rows/RowList.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

/// A list to be written as a spreadsheet: its title, the names of its
/// columns and rows of text cells, handed out one row at a time so that a
/// list of a million rows is never copied. Any list of rows with given
/// columns can be made into one; the writers know nothing else. cellsOf and
/// bytesOf may be called for different rows from several threads at once.
struct ExportTable {
    /// Printed at the top of every page, as the printed list's title band.
    QString title;
    /// The sheet's name before the spreadsheets' rules are applied (SheetName).
    QString sheetName;
    /// The header row.
    QStringList columns;
    qsizetype rowCount = 0;
    /// Writes the cells of row into cells[0 .. columns.size()).
    std::function<void(qsizetype row, QString* cells)> cellsOf;
    /// Optional, for speed: writes the Windows-1252 bytes of the cells of row
    /// into cells when they are the whole truth (no character outside the
    /// code page, no control character) and returns true; false sends the
    /// writer to cellsOf for that row.
    std::function<bool(qsizetype row, QByteArrayView* cells)> bytesOf;
    /// The widest cell of each column in characters, the header included;
    /// left empty, the writer measures the cells itself.
    std::vector<int> widths;
};

/// Which rows of an event go out.
enum class RowChoice { All, Booked, Free };

namespace ExportTables {

/// The columns of an event's list: "Posto", "Persona", "Telefono".
ExportTable Bookings(const RowList& rows, RowChoice choice, const QString& title, const QString& sheetName);
/// The seat list: one column, "Posto".
ExportTable Seats(const RowList& rows, const QString& title, const QString& sheetName);

/// A cell as written: every control character a space, as the program
/// itself turns them when it builds a row (a file may hold them, a row made
/// on screen never does), so no format can split, end or drop the cell.
QString Cell(QStringView text);

/// Whether Windows-1252 bytes hold a control character (C0, DEL, or one of
/// the five bytes the code page leaves to C1 controls).
bool HasControlByte(QByteArrayView bytes);

/// The widest cell of each column (the header included), measured.
std::vector<int> MeasureWidths(const ExportTable& table);

/// A name every spreadsheet takes for a sheet: none of []:*?/\, no
/// apostrophe at either end, at most 31 characters; empty becomes
/// "Elenco posti".
QString SheetName(const QString& wanted);

} // namespace ExportTables
