/*
 * Turns history entries into Italian text: fixed-column lines, spoken sentences, export tables,
 * and the questions and refusals that go with an undo. SeatText and ChangeText supply the seat and
 * change wording, so a line, its spoken form and an exported row agree. The private helpers take
 * names and phones from a row's fields, or the whole trimmed row where the list holds seat names
 * only. Nothing is kept between calls, except that a table from TableOf goes on using its reader
 * whenever a row is asked for.
 */
#include "HistoryWords.h"

#include "core/files/Text.h"
#include "core/history/HistoryUndo.h"
#include "core/rows/Rows.h"

#include <memory>

using History::Entry;
using History::Fields;
using History::FieldsOf;
using History::IsWholeList;
using History::Item;
using History::Kind;
using History::Row;
using History::Seat;

namespace HistoryWords {

namespace {

// Widths in characters, without the two spaces that column adds after each. A date and time is
// exactly 19 characters, so it is never cut. The seat column starts after 21 + 18 + 14 = 53
// characters.
constexpr int WhenWidth = 19;
constexpr int HostWidth = 16;
constexpr int UserWidth = 12;
constexpr int SeatWidth = 24;
// Seats named in the question before an undo of a whole-list operation.
constexpr int NamedInQuestion = 5;

// text in width characters: cut with an ellipsis, or padded.
QString column(const QString& text, int width)
{
    // Both branches return width + 2 characters, which keeps the columns aligned. At width 12, a
    // text of 15 keeps 11 characters, an ellipsis and two spaces, 14 in all; a text of 5 gets 9
    // spaces, again 14.
    if (text.size() > width)
        return text.left(width - 1) + QChar(0x2026) + QLatin1String("  ");
    return text + QString(width - text.size() + 2, QLatin1Char(' '));
}

QString quoted(const QString& text)
{
    return QStringLiteral("\u00AB%1\u00BB").arg(text);
}

QString withPhone(const Fields& fields)
{
    return fields.phone.isEmpty() ? fields.person
                                  : QStringLiteral("%1 (tel. %2)").arg(fields.person, fields.phone);
}

QString seatsCount(qsizetype count)
{
    return Text::Counted(count, u"posto", u"posti");
}

QString seatOf(const Row& row, bool seatList)
{
    // In a seat list the whole row is the name, so it must not be split into fields.
    return seatList ? Rows::Trim(row.text()) : FieldsOf(row).seat;
}

QString singleChange(const Entry& entry, bool seatList)
{
    // The entry must hold at least one seat; ChangeText checks that before calling.
    const Seat& seat = entry.seats.front();
    // A side that is absent becomes blank Fields, so the cases below can read person and phone
    // without testing for an added or deleted seat.
    const Fields before = seat.before ? FieldsOf(*seat.before) : Fields();
    const Fields after = seat.after ? FieldsOf(*seat.after) : Fields();
    switch (entry.kind) {
    case Kind::Booked:
        return QStringLiteral("Prenotato a ") + withPhone(after);
    case Kind::Rebooked:
        // The same person on both sides means that only the phone differs: from no phone to 02
        // 123, Rossi gives "Recapito di Rossi cambiato: da nessuno a 02 123".
        if (before.person == after.person)
            return QStringLiteral("Recapito di %1 cambiato: da %2 a %3")
                .arg(after.person, before.phone.isEmpty() ? QStringLiteral("nessuno") : before.phone,
                     after.phone.isEmpty() ? QStringLiteral("nessuno") : after.phone);
        return QStringLiteral("Prenotazione passata da %1 a %2").arg(before.person, withPhone(after));
    case Kind::Cancelled:
        return before.person.isEmpty() ? QStringLiteral("Prenotazione disdetta")
                                       : QStringLiteral("Prenotazione di %1 disdetta").arg(withPhone(before));
    case Kind::Renamed: {
        QString text =
            QStringLiteral("Rinominato da %1 a %2")
                .arg(quoted(seatOf(*seat.before, seatList)), quoted(seatOf(*seat.after, seatList)));
        // A rename can carry a change of person in the same entry. Its sentence then goes on with
        // the cancellation if nobody holds the seat now, or with the new holder.
        if (!seatList && before.person != after.person)
            text += after.person.isEmpty()
                        ? QStringLiteral(", prenotazione di %1 disdetta").arg(before.person)
                        : QStringLiteral(", prenotato a %1").arg(withPhone(after));
        return text;
    }
    case Kind::Added:
        return !seatList && !after.person.isEmpty()
                   ? QStringLiteral("Posto aggiunto, prenotato a %1").arg(withPhone(after))
                   : QStringLiteral("Posto aggiunto");
    case Kind::Deleted:
        return !seatList && !before.person.isEmpty()
                   ? QStringLiteral("Posto eliminato (era prenotato a %1)").arg(withPhone(before))
                   : QStringLiteral("Posto eliminato");
    default:
        return QString();
    }
}

QString seatName(const Row& row, RowMerge::Identity identity)
{
    // Chosen by identity, not by a seatList flag, because an undo carries the former.
    return identity == RowMerge::Identity::WholeRow ? Rows::Trim(row.text()) : FieldsOf(row).seat;
}

// How a seat stands, in a sentence after "ora ".
QString standing(const Row& row, RowMerge::Identity identity)
{
    if (identity == RowMerge::Identity::WholeRow)
        return QStringLiteral("si chiama \u00AB%1\u00BB").arg(Rows::Trim(row.text()));
    const Fields fields = FieldsOf(row);
    // A seat with no person counts as free, whatever its phone field holds.
    if (fields.person.isEmpty())
        return QStringLiteral("\u00E8 libero");
    return fields.phone.isEmpty()
               ? QStringLiteral("\u00E8 prenotato a %1").arg(fields.person)
               : QStringLiteral("\u00E8 prenotato a %1 (tel. %2)").arg(fields.person, fields.phone);
}

} // namespace

QString SeatText(const Entry& entry, bool seatList)
{
    // Tested before the check for no seats, so a whole-list operation that touched none still
    // shows a count and not a blank.
    if (IsWholeList(entry.kind))
        return seatsCount(qsizetype(entry.seats.size()));
    if (entry.seats.empty())
        return QString();
    const Seat& seat = entry.seats.front();
    if (entry.kind == Kind::Renamed && seat.before && seat.after)
        return QStringLiteral("%1 \u2192 %2")
            .arg(seatOf(*seat.before, seatList), seatOf(*seat.after, seatList));
    // The earlier name wins, so a deleted seat is shown as it was. Only a seat without a before
    // side, such as one added, falls back to after; one of the two must be present.
    const Row& shown = seat.before ? *seat.before : *seat.after;
    return seatOf(shown, seatList);
}

QString ChangeText(const Entry& entry, bool seatList)
{
    switch (entry.kind) {
    case Kind::Cleared:
        return QStringLiteral("Lista cancellata: %1 eliminati")
            .arg(seatsCount(qsizetype(entry.seats.size())));
    case Kind::Imported:
        return QStringLiteral("Posti importati dall'elenco configurato (%1 cambiati)")
            .arg(seatsCount(qsizetype(entry.seats.size())));
    case Kind::Numbered:
        return QStringLiteral("Elenco rifatto con i posti numerati da 1 (%1 cambiati)")
            .arg(seatsCount(qsizetype(entry.seats.size())));
    default:
        // singleChange reads the first seat unchecked, so an entry without seats stops here with
        // an empty text.
        return entry.seats.empty() ? QString() : singleChange(entry, seatList);
    }
}

QString WhenText(const History::SaveStamp& save)
{
    return save.when().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString Heading()
{
    // The order and widths must match those in Line. The last column is not padded, since nothing
    // follows it.
    return column(QStringLiteral("Data e ora"), WhenWidth) + column(QStringLiteral("Postazione"), HostWidth) +
           column(QStringLiteral("Utente"), UserWidth) + column(QStringLiteral("Posto"), SeatWidth) +
           QStringLiteral("Modifica");
}

QString Line(const Item& item, bool seatList)
{
    return column(WhenText(item.save), WhenWidth) + column(item.save.host, HostWidth) +
           column(item.save.user, UserWidth) + column(SeatText(item.entry, seatList), SeatWidth) +
           ChangeText(item.entry, seatList);
}

QString Spoken(const Item& item, bool seatList)
{
    // All five values go into one arg call. Chained calls would take a "%1" typed in a host or a
    // name for a placeholder.
    return QStringLiteral("%1, postazione %2, utente %3, posto %4: %5")
        .arg(WhenText(item.save), item.save.host, item.save.user, SeatText(item.entry, seatList),
             ChangeText(item.entry, seatList));
}

QString Unreadable()
{
    return QStringLiteral("(voce della cronologia che non si pu\u00F2 leggere)");
}

HistoryListModel::Words ListWords()
{
    return {&Line, &Spoken, Unreadable()};
}

QString UndoQuestion(const History::Undo& undo)
{
    const std::vector<History::Undo::Now>& since = undo.since();
    // An empty question means that nothing has changed since and there is nothing to ask.
    if (since.empty())
        return QString();
    const RowMerge::Identity identity = undo.identity();
    if (!IsWholeList(undo.entry().kind)) {
        const History::Undo::Now& now = since.front();
        const QString seat = seatName(now.left, identity);
        // Gone has to return first, because the text further down reads now.row, the row as it
        // stands.
        if (now.standing == History::Undo::Standing::Gone)
            return QStringLiteral(
                       "Dopo questa modifica il posto \u00AB%1\u00BB \u00E8 stato tolto dall'elenco o "
                       "rinominato.\r\n\r\nSi vuole comunque rimetterlo nell'elenco com'era prima di "
                       "questa modifica?")
                .arg(seat);
        // A deleted seat that stands in the list again must have been added anew; for the other
        // kinds the seat was changed once more.
        const QString lead =
            undo.entry().kind == Kind::Deleted
                ? QStringLiteral("Dopo questa modifica il posto \u00AB%1\u00BB \u00E8 stato aggiunto "
                                 "di nuovo: ora %2.")
                : QStringLiteral("Dopo questa modifica il posto \u00AB%1\u00BB \u00E8 cambiato "
                                 "ancora: ora %2.");
        return lead.arg(seat, standing(*now.row, identity)) +
               QStringLiteral("\r\n\r\nSi vuole comunque riportarlo com'era prima di questa modifica?");
    }
    QStringList names;
    // Up to five seats are named and the rest only counted: with 8 changed, five names are
    // followed by " e altri 3".
    for (size_t k = 0; k < since.size() && k < size_t(NamedInQuestion); ++k)
        names.append(seatName(since[k].left, identity));
    QString named = names.join(QStringLiteral(", "));
    if (since.size() > size_t(NamedInQuestion))
        named += QStringLiteral(" e altri %1").arg(since.size() - size_t(NamedInQuestion));
    // The verb has to agree in number, so one seat gets its own sentence.
    const QString changed = since.size() == 1 ? QStringLiteral("1 posto \u00E8 cambiato")
                                              : QStringLiteral("%1 posti sono cambiati").arg(since.size());
    return QStringLiteral(
               "Dopo questa operazione %1 ancora (%2), su %3 che aveva toccato.\r\n\r\nSi vuole comunque "
               "riportare tutti i posti com'erano prima dell'operazione?")
        .arg(changed, named, Text::Counted(qint64(undo.entry().seats.size()), u"posto", u"posti"));
}

QString NothingToUndo(const History::Undo& undo)
{
    if (undo.possible())
        return QString();
    const bool whole = IsWholeList(undo.entry().kind);
    // The two refusals are told apart here: either the rows already match the state before the
    // entry, or what the entry added has left the list.
    if (undo.alreadyAsBefore())
        return whole ? QStringLiteral(
                           "Non c'\u00E8 nulla da annullare: i posti sono gi\u00E0 com'erano prima di "
                           "questa operazione.")
                     : QStringLiteral(
                           "Non c'\u00E8 nulla da annullare: il posto \u00E8 gi\u00E0 com'era prima di "
                           "questa modifica.");
    return whole ? QStringLiteral(
                       "Non c'\u00E8 nulla da annullare: nessuno dei posti aggiunti da questa operazione "
                       "\u00E8 ancora nell'elenco.")
                 : QStringLiteral(
                       "Non c'\u00E8 nulla da annullare: il posto aggiunto con questa modifica non \u00E8 "
                       "pi\u00F9 nell'elenco.");
}

Table TableOf(History::Reader& reader, const QString& title, const QString& sheetName,
              std::vector<qsizetype> indexes, bool all)
{
    Table table;
    table.title = title;
    table.sheetName = sheetName;
    table.columns = {QStringLiteral("Data e ora"), QStringLiteral("Postazione"), QStringLiteral("Utente"),
                     QStringLiteral("Posto"),      QStringLiteral("Modifica"),   QStringLiteral("Riga prima"),
                     QStringLiteral("Riga dopo")};
    // The table outlives this call and std::function copies what it captures, so the indexes sit
    // behind a shared pointer: copies of the table share one list and keep it alive.
    auto shared = std::make_shared<std::vector<qsizetype>>(std::move(indexes));
    // The count is taken once, so entries saved while the table is written out do not lengthen it.
    // When all is true the indexes are ignored.
    table.rowCount = all ? reader.count() : qsizetype(shared->size());
    const bool seatList = reader.seatList();
    // The reader is captured by reference and must outlive the table.
    table.cellsOf = [&reader, shared, all, seatList](qsizetype row, QString* cells) {
        const std::optional<Item> item = reader.at(all ? row : (*shared)[size_t(row)]);
        if (!item) {
            // The row was already counted, so an entry that cannot be read stays as a blank row.
            // All seven cells are cleared, lest a reused buffer show the previous row; the 7 must
            // match the number of columns.
            for (int k = 0; k < 7; ++k)
                cells[k].clear();
            return;
        }
        cells[0] = WhenText(item->save);
        cells[1] = item->save.host;
        cells[2] = item->save.user;
        cells[3] = SeatText(item->entry, seatList);
        cells[4] = ChangeText(item->entry, seatList);
        // The raw rows are given only for an entry on one seat. A whole-list operation leaves both
        // cells empty even if it touched a single seat.
        const bool single = !IsWholeList(item->entry.kind) && item->entry.seats.size() == 1;
        const Seat* seat = single ? &item->entry.seats.front() : nullptr;
        cells[5] = seat && seat->before ? seat->before->text() : QString();
        cells[6] = seat && seat->after ? seat->after->text() : QString();
    };
    return table;
}

RowList PrintLines(History::Reader& reader, const std::vector<qsizetype>* indexes)
{
    RowList lines;
    // Null indexes mean the whole history; a list that is given but empty prints the heading
    // alone.
    const qsizetype count = indexes ? qsizetype(indexes->size()) : reader.count();
    lines.reserve(int(count + 1));
    lines.append(Heading());
    for (qsizetype k = 0; k < count; ++k) {
        const std::optional<Item> item = reader.at(indexes ? (*indexes)[size_t(k)] : k);
        // Unlike in TableOf, an unreadable entry is left out, so there may be fewer lines than
        // were reserved.
        if (item)
            lines.append(Line(*item, reader.seatList()));
    }
    return lines;
}

} // namespace HistoryWords
