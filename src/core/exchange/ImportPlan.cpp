/*
 * Compares a sheet with the list on screen and decides for each sheet row what an import would do
 * with it. The constructor indexes the list's seats by a hash that ignores letter case; plan()
 * then judges the sheet from top to bottom and stores one outcome for each row. counts(),
 * hasChanges() and apply() work from those outcomes, so plan() has to run first and again whenever
 * the column choice changes. The judging order matters, because a seat met in an earlier row makes
 * a later one a repeat. All judging shares the working state in Index, so one plan cannot judge
 * rows in parallel.
 */
#include "ImportPlan.h"

#include "core/exchange/Csv.h"
#include "core/files/Cp1252.h"
#include "core/files/Text.h"
#include "core/rows/Rows.h"

#include <algorithm>
#include <array>

namespace {

// Folds one UTF-16 unit to one unit. ASCII takes the short way ('A', 0x41, becomes 0x61), and a
// surrogate is returned as it is, since half a pair has no case of its own.
char16_t fold(char16_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    if (QChar::isSurrogate(c))
        return c;
    return char16_t(QChar::toCaseFolded(char32_t(c)));
}

constexpr quint64 HashStart = 14695981039346656037ULL;
// The product wraps modulo 2^64, which is defined for unsigned numbers.
quint64 mix(quint64 hash, char16_t c)
{
    return (hash ^ c) * 1099511628211ULL;
}

quint64 foldedHash(QStringView text)
{
    quint64 hash = HashStart;
    for (const QChar c : text)
        hash = mix(hash, fold(c.unicode()));
    return hash;
}

// Must give the same hash as the text version for the same name, or a seat held as bytes would not
// be found from the sheet's text. Each byte is therefore decoded before folding: 0xC9 hashes as
// U+00C9 does.
quint64 foldedHash(QByteArrayView bytes)
{
    quint64 hash = HashStart;
    for (const char c : bytes)
        hash = mix(hash, fold(Cp1252::CharOf(static_cast<unsigned char>(c))));
    return hash;
}

// Strips everything up to 0x20 at both ends, tabs and line ends included, so hasControl later
// meets only the C0 characters inside a field. A field of blanks alone gives an empty view.
QStringView trimmed(QStringView text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text[b].unicode() <= 0x20)
        ++b;
    while (e > b && text[e - 1].unicode() <= 0x20)
        --e;
    return text.sliced(b, e - b);
}

// The field without the apostrophe a spreadsheet export puts before a
// formula-like or number-like field.
QStringView unguarded(QStringView field)
{
    // An apostrophe goes only when NeedsGuard holds for what follows it; otherwise it belongs to
    // the name. A lone apostrophe stays.
    if (field.size() > 1 && field.front() == u'\'' && Csv::NeedsGuard(field.sliced(1)))
        return field.sliced(1);
    return field;
}

// The control characters, C0, DEL and C1: what Unicode calls Cc.
bool hasControl(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7F && u <= 0x9F);
    });
}

bool sameText(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Ids by a 64-bit hash, open addressing; a find walks every id of that
// hash. A slot holds the hash and the id, so a probe costs one cache line.
class HashTable {
public:
    explicit HashTable(qsizetype expected = 0) { reset(expected); }

    void reset(qsizetype expected)
    {
        // The capacity is a power of two, so the mask can replace a division, and at least twice
        // the expected count: 100 ids get 256 slots.
        qsizetype capacity = 16;
        while (capacity < expected * 2)
            capacity *= 2;
        m_slots.assign(size_t(capacity), Slot{});
        m_mask = capacity - 1;
        m_count = 0;
    }

    void insert(quint64 hash, int id)
    {
        // Keeps the table at most half full, so a probe always reaches an empty slot and ends.
        // With 16 slots the ninth insert makes 18 > 16 and doubles the table first.
        if (++m_count * 2 > qsizetype(m_slots.size()))
            grow();
        place({quint32(hash >> 32), quint32(hash), id});
    }

    // visit returns true to go on and false to stop. Only the upper 32 bits of the hash are
    // compared here, so visit can be given an id of another name and must check the name itself.
    template <class Visit> void find(quint64 hash, Visit visit) const
    {
        const quint32 high = quint32(hash >> 32);
        // Stopping at the first empty slot is right because ids are never removed one by one; a
        // gap would hide the ids placed after it.
        for (qsizetype at = qsizetype(quint32(hash)) & m_mask; m_slots[size_t(at)].id >= 0;
             at = (at + 1) & m_mask) {
            if (m_slots[size_t(at)].high == high && !visit(m_slots[size_t(at)].id))
                return;
        }
    }

private:
    struct Slot {
        quint32 high = 0;
        quint32 low = 0; // its place, masked
        // A negative id marks a free slot, so the ids inserted must be 0 or more.
        int id = -1;
    };

    void place(const Slot& slot)
    {
        qsizetype at = qsizetype(slot.low) & m_mask;
        while (m_slots[size_t(at)].id >= 0)
            at = (at + 1) & m_mask;
        m_slots[size_t(at)] = slot;
    }

    void grow()
    {
        // The slots keep the low half of the hash, so they can be placed again under the wider
        // mask without hashing any name anew.
        const std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(old.size() * 2, Slot{});
        m_mask = qsizetype(m_slots.size()) - 1;
        for (const Slot& slot : old) {
            if (slot.id >= 0)
                place(slot);
        }
    }

    std::vector<Slot> m_slots;
    qsizetype m_mask = 0;
    qsizetype m_count = 0;
};

} // namespace

// The seats of the shown list by name, letter case ignored.
struct ImportPlan::Index {
    // Its ids are positions in the list. It is filled once by the constructor and serves every
    // plan().
    HashTable seats;
    // Which row of the sheet met each row of the list first (-1: none yet),
    // and the sheet's seats the list lacks: a seat twice in the sheet is
    // found at once either way.
    std::vector<int> metBy;
    // Its ids are rows of the sheet, not of the list, and it is emptied at each plan().
    HashTable newSeats;
    // Kept between rows so that judging a row need not allocate; judge() clears both first.
    std::vector<int> exact; // the list's rows of the seat judged, by letter case
    std::vector<int> folded;
};

ImportPlan::ImportPlan(const SheetTable& sheet, const RowList& shown, Kind kind)
    : m_sheet(sheet), m_shown(shown), m_kind(kind), m_index(std::make_unique<Index>())
{
    m_index->seats.reset(shown.count());
    for (int position = 0; position < shown.count(); ++position) {
        const RowList::Row row = shown.rowAt(position);
        // Hashes just the seat: the first SeatWidth characters of a booking row, or the whole row
        // of a seat list. It is trimmed first because the sheet's fields are trimmed too before
        // judge() hashes them. Seats that occur more than once in the list are all inserted.
        const quint64 hash =
            row.exact
                ? foldedHash(trimmed(QStringView(*row.exact)
                                         .first(std::min<qsizetype>(
                                             row.exact->size(),
                                             kind == Kind::Bookings ? Rows::SeatWidth : row.exact->size()))))
                : foldedHash(Text::TrimBytes(kind == Kind::Bookings ? row.bytes.first(std::min<qsizetype>(
                                                                          row.bytes.size(), Rows::SeatWidth))
                                                                    : row.bytes));
        m_index->seats.insert(hash, position);
    }
}

// Defined here, where Index is complete, because unique_ptr needs the full type to delete it.
ImportPlan::~ImportPlan() = default;

namespace {

// The words a header row may use for each column, letter case ignored.
const std::array<QStringList, 3>& headerWords()
{
    // The order is seat, person, phone, and GuessColumns uses the index as the column's meaning.
    // Words must be in lower case, since the header cell is case-folded and then compared exactly.
    static const std::array<QStringList, 3> words = {
        QStringList{QStringLiteral("posto"), QStringLiteral("posti"), QStringLiteral("n. posto"),
                    QStringLiteral("numero posto"), QStringLiteral("nome posto"),
                    QStringLiteral("numero o nome posto"), QStringLiteral("poltrona"),
                    QStringLiteral("seat")},
        QStringList{QStringLiteral("persona"), QStringLiteral("persona assegnataria"), QStringLiteral("nome"),
                    QStringLiteral("nominativo"), QStringLiteral("nome e cognome"),
                    QStringLiteral("cognome e nome"), QStringLiteral("partecipante"),
                    QStringLiteral("assegnatario"), QStringLiteral("ospite"), QStringLiteral("passeggero"),
                    QStringLiteral("iscritto"), QStringLiteral("name")},
        QStringList{QStringLiteral("telefono"), QStringLiteral("tel"), QStringLiteral("tel."),
                    QStringLiteral("cellulare"), QStringLiteral("cell."), QStringLiteral("recapito"),
                    QStringLiteral("recapito telefonico"), QStringLiteral("phone"), QStringLiteral("mobile")},
    };
    return words;
}

int headerColumn(QStringView text)
{
    // "Posto :" loses its colon and keeps a blank at the end, hence the second trim at the lookup.
    const QString word = trimmed(text).toString().toCaseFolded().remove(QLatin1Char(':'));
    for (size_t kind = 0; kind < headerWords().size(); ++kind) {
        if (headerWords()[kind].contains(Rows::Trim(word)))
            return int(kind);
    }
    return -1;
}

} // namespace

// Starts from the order seat, person, phone, and lets the first row overrule it when at least one
// of its cells is a known header word.
ColumnChoice ImportPlan::GuessColumns(const SheetTable& sheet, Kind kind)
{
    const int columns = sheet.columnCount();
    ColumnChoice choice;
    choice.seat = columns > 0 ? 0 : -1;
    choice.person = kind == Kind::Bookings && columns > 1 ? 1 : -1;
    choice.phone = kind == Kind::Bookings && columns > 2 ? 2 : -1;
    if (sheet.rowCount() == 0)
        return choice;
    std::array<int, 3> found = {-1, -1, -1};
    for (int column = 0; column < sheet.cellCount(0); ++column) {
        const int what = headerColumn(sheet.cell(0, column));
        // The first column with a given meaning wins; a second one is ignored.
        if (what >= 0 && found[size_t(what)] < 0)
            found[size_t(what)] = column;
    }
    if (std::all_of(found.begin(), found.end(), [](int c) { return c < 0; }))
        return choice;
    choice.header = true;
    if (kind == Kind::SeatNames) {
        choice.seat = found[0] >= 0 ? found[0] : 0;
        return choice;
    }
    // Once there is a header the guess by position is dropped, so a person or phone column it does
    // not name becomes -1.
    choice.seat = found[0];
    choice.person = found[1];
    choice.phone = found[2];
    // With "Persona;Note;Telefono" the person is column 0 and the phone column 2, so the seat
    // becomes column 1. If no column is left over, it stays -1.
    if (choice.seat < 0) {
        // A header without a seat column: the first column it names nothing else.
        for (int column = 0; column < columns && choice.seat < 0; ++column) {
            if (column != choice.person && column != choice.phone)
                choice.seat = column;
        }
    }
    return choice;
}

// The cell may hold fewer characters than fullLength reports, and the missing ones are added back
// to the length. A cell of 100 characters out of 500 that loses 2 to trimming counts as 98 + 400 =
// 498, so the limits are tested against the real size.
QStringView ImportPlan::cellView(int row, int column, qsizetype* length) const
{
    const QStringView cell = m_sheet.cell(row, column);
    const QStringView field = unguarded(trimmed(cell));
    *length = field.size() + (m_sheet.fullLength(row, column) - cell.size());
    return field;
}

ImportPlan::Views ImportPlan::viewsOf(int row) const
{
    Views views;
    views.fields[0] = cellView(row, m_columns.seat, &views.lengths[0]);
    // For a seat list the person and phone views stay empty, so judge() never takes the booking
    // branches.
    if (m_kind == Kind::Bookings) {
        views.fields[1] = cellView(row, m_columns.person, &views.lengths[1]);
        views.fields[2] = cellView(row, m_columns.phone, &views.lengths[2]);
    }
    return views;
}

// Copies the views into strings of their own, which apply() needs only for the rows it writes.
ImportPlan::Fields ImportPlan::fields(int row) const
{
    const Views views = viewsOf(row);
    return {views.fields[0].toString(), views.fields[1].toString(), views.fields[2].toString()};
}

QString ImportPlan::personAt(int position) const
{
    return Rows::SplitBookingRow(m_shown.at(position)).person;
}

QString ImportPlan::phoneAt(int position) const
{
    return Rows::SplitBookingRow(m_shown.at(position)).phone;
}

namespace {

// Whether the seat of the list's row at position is seat: exactly, or
// with letter case ignored.
bool seatMatches(const RowList& shown, int position, QStringView seat, bool ignoreCase, ImportPlan::Kind kind)
{
    const RowList::Row row = shown.rowAt(position);
    const auto cut = [kind](auto view) {
        return kind == ImportPlan::Kind::Bookings
                   ? view.first(std::min<qsizetype>(view.size(), Rows::SeatWidth))
                   : view;
    };
    if (row.exact) {
        const QStringView name = trimmed(cut(QStringView(*row.exact)));
        return ignoreCase ? sameText(name, seat) : name == seat;
    }
    const QByteArrayView name = Text::TrimBytes(cut(row.bytes));
    // One byte is one character, so different sizes settle the matter without decoding.
    if (name.size() != seat.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = Cp1252::CharOf(static_cast<unsigned char>(name[i]));
        if (c != seat[i].unicode() && (!ignoreCase || fold(c) != fold(seat[i].unicode())))
            return false;
    }
    return true;
}

bool isBookedAt(const RowList& shown, int position)
{
    const RowList::Row row = shown.rowAt(position);
    return row.exact ? Rows::IsBooked(*row.exact) : Rows::IsBooked(row.bytes);
}

} // namespace

// Rules on one sheet row: bad fields are refused first, then the seat is looked up in the list,
// then among the new seats of earlier rows. It records the seat as met, so it must run once for
// each row and in order.
ImportPlan::Outcome ImportPlan::judge(int row, const Views& views, bool replaceTaken)
{
    const QStringView seat = views.fields[0];
    const QStringView person = views.fields[1];
    const QStringView phone = views.fields[2];
    const std::array<qsizetype, 3>& lengths = views.lengths;
    Outcome outcome;
    const auto refuse = [&outcome](Refusal why, qsizetype length) {
        outcome.verdict = Verdict::Refused;
        outcome.refusal = why;
        outcome.detail = length;
        return outcome;
    };
    if (seat.isEmpty() && person.isEmpty() && phone.isEmpty())
        return outcome; // Empty
    // Comes before the test for a missing seat, so a row with both troubles is reported for its
    // control character.
    if (hasControl(seat) || hasControl(person) || hasControl(phone))
        return refuse(Refusal::ControlCharacter, 0);
    if (seat.isEmpty())
        return refuse(Refusal::NoSeat, 0);
    if (lengths[0] > SeatLength)
        return refuse(Refusal::SeatTooLong, lengths[0]);
    if (lengths[1] > PersonLength)
        return refuse(Refusal::PersonTooLong, lengths[1]);
    if (lengths[2] > PhoneLength)
        return refuse(Refusal::PhoneTooLong, lengths[2]);

    // The list's rows of this seat: exactly so named, else so named but for
    // letter case; the first free one is booked.
    const quint64 hash = foldedHash(seat);
    std::vector<int>& exact = m_index->exact;
    std::vector<int>& folded = m_index->folded;
    exact.clear();
    folded.clear();
    // The hash ignores letter case, so one search brings both groups; returning true makes it
    // visit every row of that name.
    m_index->seats.find(hash, [&](int position) {
        if (seatMatches(m_shown, position, seat, false, m_kind))
            exact.push_back(position);
        else if (seatMatches(m_shown, position, seat, true, m_kind))
            folded.push_back(position);
        return true;
    });
    // An exact name shuts out the others: if the list has "a1" and "A1", the sheet's "A1"
    // considers only the second.
    std::vector<int>& found = exact.empty() ? folded : exact;
    // The table yields ids in probe order; sorting makes front() the topmost row of the list.
    std::sort(found.begin(), found.end());
    const auto repeated = [&outcome](int earlier) {
        outcome.verdict = Verdict::Repeated;
        outcome.detail = earlier;
        return outcome;
    };
    if (found.empty()) {
        int earlier = -1;
        m_index->newSeats.find(hash, [&](int id) {
            // Reads the earlier row's seat again from the sheet, because an equal hash does not
            // prove an equal name.
            if (!sameText(viewsOf(id).fields[0], seat))
                return true;
            earlier = id;
            return false;
        });
        if (earlier >= 0)
            return repeated(earlier);
        // Reached only by rows that passed the checks above, so a refused row does not turn a
        // later good one into a repeat.
        m_index->newSeats.insert(hash, row);
        outcome.verdict = m_kind == Kind::Bookings && !person.isEmpty() ? Verdict::AddBooked : Verdict::Add;
        return outcome;
    }
    std::vector<int>& metBy = m_index->metBy;
    // Looking at one position is enough, because all rows of that name are marked together below.
    // Even if the list holds a seat twice, a second sheet row for it is a repeat.
    if (metBy[size_t(found.front())] >= 0)
        return repeated(metBy[size_t(found.front())]);
    // Every row of the list so named, in either letter case, is met now.
    for (int position : exact)
        metBy[size_t(position)] = row;
    for (int position : folded)
        metBy[size_t(position)] = row;
    // Without a person there is nothing to book; a phone on its own changes nothing.
    if (m_kind == Kind::SeatNames || person.isEmpty()) {
        outcome.verdict = Verdict::Present;
        outcome.position = found.front();
        return outcome;
    }
    // If the seat stands at positions 4 and 9 and only 4 is booked, position 9 is booked.
    const auto free =
        std::find_if(found.begin(), found.end(), [&](int p) { return !isBookedAt(m_shown, p); });
    if (free != found.end()) {
        outcome.verdict = Verdict::Book;
        outcome.position = *free;
        return outcome;
    }
    // All rows of this name are booked, so the topmost one is compared with the sheet.
    outcome.position = found.front();
    if (sameText(personAt(outcome.position), person)) {
        // An empty phone in the sheet counts as the same, so it never erases the one in the list.
        const bool samePhone = phone.isEmpty() || sameText(phoneAt(outcome.position), phone);
        outcome.verdict = samePhone ? Verdict::Unchanged : Verdict::UpdatePhone;
        return outcome;
    }
    outcome.verdict = replaceTaken ? Verdict::Replace : Verdict::Taken;
    return outcome;
}

// Can be called again with other choices: the outcomes, metBy and newSeats start afresh, while the
// index of the list's seats is kept.
void ImportPlan::plan(const ColumnChoice& columns, bool replaceTaken)
{
    m_columns = columns;
    const int rows = m_sheet.rowCount();
    m_outcomes.assign(size_t(rows), Outcome{});
    m_index->metBy.assign(size_t(m_shown.count()), -1);
    m_index->newSeats.reset(0);
    for (int row = 0; row < rows; ++row) {
        if (row == 0 && columns.header) {
            m_outcomes[0].verdict = Verdict::Header;
            continue;
        }
        m_outcomes[size_t(row)] = judge(row, viewsOf(row), replaceTaken);
    }
}

// Header and empty rows are counted nowhere, so the sum can be less than the sheet's rows. A new
// seat that comes with a person counts as added, not as booked.
ImportPlan::Counts ImportPlan::counts() const
{
    Counts counts;
    for (const Outcome& outcome : m_outcomes) {
        switch (outcome.verdict) {
        case Verdict::Book:
        case Verdict::Replace:
        case Verdict::UpdatePhone:
            ++counts.booked;
            break;
        case Verdict::Add:
        case Verdict::AddBooked:
            ++counts.added;
            break;
        case Verdict::Unchanged:
        case Verdict::Present:
            ++counts.unchanged;
            break;
        case Verdict::Taken:
        case Verdict::Repeated:
            ++counts.skipped;
            break;
        case Verdict::Refused:
            ++counts.refused;
            break;
        case Verdict::Header:
        case Verdict::Empty:
            break;
        }
    }
    return counts;
}

bool ImportPlan::hasChanges() const
{
    const Counts c = counts();
    return c.booked + c.added > 0;
}

// Works on a copy and leaves m_shown as it is. The stored positions were found in m_shown, so this
// relies on replacing and appending rows without moving the earlier ones.
RowList ImportPlan::apply() const
{
    RowList next = m_shown;
    for (int row = 0; row < int(m_outcomes.size()); ++row) {
        const Outcome& o = m_outcomes[size_t(row)];
        switch (o.verdict) {
        case Verdict::Book:
        case Verdict::Replace:
        case Verdict::UpdatePhone: {
            const Fields f = fields(row);
            // The seat field stays as the list holds it: an import never renames a seat.
            next.select(o.position);
            // Reading the old row from m_shown is enough, since metBy lets one plan change a
            // position at most once.
            next.replaceSelected(Rows::MakeBookingRowOnSeatOf(m_shown.at(o.position), f.person, f.phone));
            break;
        }
        case Verdict::Add:
            // Only the seat is written, so a phone given without a person is dropped.
            next.append(Rows::MakeSeatRow(fields(row).seat));
            break;
        case Verdict::AddBooked: {
            const Fields f = fields(row);
            next.append(Rows::MakeBookingRow(f.seat, f.person, f.phone));
            break;
        }
        default:
            break;
        }
    }
    // The loop uses the selection as its cursor; clearing it keeps the last changed row from
    // coming back selected.
    next.select(-1);
    return next;
}
