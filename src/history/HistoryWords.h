#pragma once

#include "core/history/HistoryEntry.h"
#include "core/history/HistoryListModel.h"
#include "core/history/HistoryReader.h"
#include "core/rows/RowList.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace History {
class Undo;
}

/// The history in the program's words: what the model layer keeps of each
/// save and entry, said as the window, the printed list and the exports
/// show it.
namespace HistoryWords {

/// The entry's seat as a history shows it: the seat's name before the
/// change (after it, for a seat added), "Posto 1 → Posto 1A" for a rename,
/// the count of seats for a whole-list operation.
QString SeatText(const History::Entry& entry, bool seatList);
/// What changed ("Prenotato a Rossi (tel. 02 123)").
QString ChangeText(const History::Entry& entry, bool seatList);
/// "12/03/2025 14:05:09", by the clock of the desk that saved.
QString WhenText(const History::SaveStamp& save);

/// The heading above the window's lines, in the same columns.
QString Heading();
/// An entry's line; its reading for a screen reader.
QString Line(const History::Item& item, bool seatList);
QString Spoken(const History::Item& item, bool seatList);
/// The line of an entry that cannot be read now.
QString Unreadable();
/// The words the window's list model shows its entries in.
HistoryListModel::Words ListWords();

/// The question to ask before an undo when undo.changedSince().
QString UndoQuestion(const History::Undo& undo);
/// Why nothing can be undone, when !undo.possible().
QString NothingToUndo(const History::Undo& undo);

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
Table TableOf(History::Reader& reader, const QString& title, const QString& sheetName,
              std::vector<qsizetype> indexes = {}, bool all = true);

/// The printed list's lines: the heading, then one line per entry.
RowList PrintLines(History::Reader& reader, const std::vector<qsizetype>* indexes = nullptr);

} // namespace HistoryWords
