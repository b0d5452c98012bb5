/*
 * Lays out history entries as a table whose cells are fetched row by row, and as a list of lines
 * to print. Both read an entry only when its row or line is made, taking either those of an index
 * list or all of them. An entry that cannot be read leaves a blank row in the table, whose row
 * count is already fixed, but no line in the print.
 */
#include "HistoryTable.h"

#include "core/history/HistoryListModel.h"

#include <memory>

namespace History {

Table TableOf(Reader& reader, const QString& title, const QString& sheetName, std::vector<qsizetype> indexes,
              bool all)
{
    Table table;
    table.title = title;
    table.sheetName = sheetName;
    table.columns = {QStringLiteral("Data e ora"), QStringLiteral("Postazione"), QStringLiteral("Utente"),
                     QStringLiteral("Posto"),      QStringLiteral("Modifica"),   QStringLiteral("Riga prima"),
                     QStringLiteral("Riga dopo")};
    // Copies of the function share one index list; the reader is held by reference and has to
    // outlive the table.
    auto shared = std::make_shared<std::vector<qsizetype>>(std::move(indexes));
    table.rowCount = all ? reader.count() : qsizetype(shared->size());
    const bool seatList = reader.seatList();
    table.cellsOf = [&reader, shared, all, seatList](qsizetype row, QString* cells) {
        const std::optional<Item> item = reader.at(all ? row : (*shared)[size_t(row)]);
        if (!item) {
            for (int k = 0; k < 7; ++k)
                cells[k].clear();
            return;
        }
        cells[0] = WhenText(item->save);
        cells[1] = item->save.host;
        cells[2] = item->save.user;
        cells[3] = SeatText(item->entry, seatList);
        cells[4] = ChangeText(item->entry, seatList);
        const bool single = !IsWholeList(item->entry.kind) && item->entry.seats.size() == 1;
        const Seat* seat = single ? &item->entry.seats.front() : nullptr;
        cells[5] = seat && seat->before ? seat->before->text() : QString();
        cells[6] = seat && seat->after ? seat->after->text() : QString();
    };
    return table;
}

RowList PrintLines(Reader& reader, const std::vector<qsizetype>* indexes)
{
    RowList lines;
    // A null pointer means all entries, an empty vector none, which leaves the heading alone.
    const qsizetype count = indexes ? qsizetype(indexes->size()) : reader.count();
    lines.reserve(int(count + 1));
    lines.append(HistoryListModel::Heading());
    for (qsizetype k = 0; k < count; ++k) {
        const std::optional<Item> item = reader.at(indexes ? (*indexes)[size_t(k)] : k);
        if (item)
            lines.append(HistoryListModel::Line(*item, reader.seatList()));
    }
    return lines;
}

} // namespace History
