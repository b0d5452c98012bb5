#pragma once

#include "core/history/HistoryReader.h"
#include "core/rows/RowList.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

/// A history as a table, for the spreadsheet exports, and as the lines of
/// the printed list.
namespace History {

/// The shape of the exports' tables: a title, a sheet's name, the column
/// titles and the cells of each row, handed out one row at a time.
struct Table {
    QString title;
    QString sheetName;
    QStringList columns;
    qsizetype rowCount = 0;
    /// Writes the cells of row into cells[0 .. columns.size()).
    std::function<void(qsizetype row, QString* cells)> cellsOf;
};

/// The entries of reader (those at indexes, newest first, when given; all
/// otherwise): "Data e ora", "Postazione", "Utente", "Posto", "Modifica",
/// "Riga prima", "Riga dopo" (the rows byte for byte; empty for a seat
/// added, or deleted, and for a whole-list operation). The table reads
/// the reader as it is written out.
Table TableOf(Reader& reader, const QString& title, const QString& sheetName,
              std::vector<qsizetype> indexes = {}, bool all = true);

/// The printed list's lines: the heading, then one line per entry.
RowList PrintLines(Reader& reader, const std::vector<qsizetype>* indexes = nullptr);

} // namespace History
