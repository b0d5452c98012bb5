/*
 * Turns a list of rows into a table for a spreadsheet writer without copying the cells up front.
 * Bookings and Seats walk the list once to choose rows and find the widest cells, then store two
 * closures that share one source object and work out a row's cells on request. bytesOf hands out
 * the row's raw bytes when they can stand as they are; when it returns false, cellsOf builds the
 * same cells as text, with control characters replaced. Rows that carry an exact text go by the
 * text path alone. The remaining functions clean cell text, measure widths and make a valid sheet
 * name.
 */
#include "ExportTable.h"

#include "core/files/Cp1252.h"
#include "core/files/Text.h"
#include "core/rows/Rows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace {

// Where the fields of a row stand: a byte is a character of the row.
constexpr qsizetype PersonStart = 52;
constexpr qsizetype PhoneStart = 89;

// Copes with rows cut short: a row of 60 bytes gives at most the 8 bytes from 52 to 59 as its
// person and nothing as its phone, because 60 <= 89.
QByteArrayView fieldBytes(QByteArrayView row, qsizetype start, qsizetype width)
{
    if (row.size() <= start)
        return {};
    return Text::TrimBytes(row.sliced(start, std::min(width, row.size() - start)));
}

QString decoded(QByteArrayView bytes)
{
    return ExportTables::Cell(Cp1252::Decode(bytes.data(), bytes.size()));
}

// Held through a shared_ptr by both closures of a table, so the source lives as long as either
// closure or any copy of it.
struct BookingCells {
    RowList rows;
    // A filter that matches no row leaves this empty too; rowCount is then 0, so no row is asked
    // for.
    std::vector<int> positions; // empty: every row
};

int positionOf(const BookingCells& source, qsizetype row);

// The cells are views and own no bytes. They may already be filled in when the result is false, so
// the caller must go by the result and not by the cells.
bool bookingBytes(const BookingCells& source, qsizetype row, QByteArrayView* cells)
{
    const RowList::Row held = source.rows.rowAt(positionOf(source, row));
    if (held.exact)
        return false;
    cells[0] = fieldBytes(held.bytes, 0, Rows::SeatWidth);
    cells[1] = fieldBytes(held.bytes, PersonStart, Rows::PersonWidth);
    cells[2] = fieldBytes(held.bytes, PhoneStart, Rows::PhoneWidth);
    // The text path would turn a control byte into a space, so raw bytes holding one are not the
    // cell as it should be written.
    return !ExportTables::HasControlByte(cells[0]) && !ExportTables::HasControlByte(cells[1]) &&
           !ExportTables::HasControlByte(cells[2]);
}

int positionOf(const BookingCells& source, qsizetype row)
{
    return source.positions.empty() ? int(row) : source.positions[size_t(row)];
}

// Gives the same three cells as bookingBytes, for any row: the exact text is split when there is
// one, otherwise the fixed-width bytes are decoded.
void bookingCells(const BookingCells& source, qsizetype row, QString* cells)
{
    const RowList::Row held = source.rows.rowAt(positionOf(source, row));
    if (held.exact) {
        const Rows::BookingFields fields = Rows::SplitBookingRow(*held.exact);
        cells[0] = ExportTables::Cell(fields.seat);
        cells[1] = ExportTables::Cell(fields.person);
        cells[2] = ExportTables::Cell(fields.phone);
        return;
    }
    cells[0] = decoded(fieldBytes(held.bytes, 0, Rows::SeatWidth));
    cells[1] = decoded(fieldBytes(held.bytes, PersonStart, Rows::PersonWidth));
    cells[2] = decoded(fieldBytes(held.bytes, PhoneStart, Rows::PhoneWidth));
}

// The three fields' lengths of a row, read off its bytes where they are the truth.
std::array<int, 3> fieldLengths(const RowList::Row& held)
{
    if (held.exact) {
        const Rows::BookingFields fields = Rows::SplitBookingRow(*held.exact);
        return {int(fields.seat.size()), int(fields.person.size()), int(fields.phone.size())};
    }
    // Windows-1252 has one byte for each character, so byte counts serve as character counts and
    // nothing needs decoding.
    return {int(fieldBytes(held.bytes, 0, Rows::SeatWidth).size()),
            int(fieldBytes(held.bytes, PersonStart, Rows::PersonWidth).size()),
            int(fieldBytes(held.bytes, PhoneStart, Rows::PhoneWidth).size())};
}

bool isWanted(RowChoice choice, QByteArrayView bytes, const QString* exact)
{
    if (choice == RowChoice::All)
        return true;
    const bool booked = exact ? Rows::IsBooked(*exact) : Rows::IsBooked(bytes);
    // Free wants the rows where booked is false: false == false gives true.
    return booked == (choice == RowChoice::Booked);
}

// The header sets the least width of a column: "Posto" starts at 5, and longer cells only raise
// it.
std::vector<int> headerWidths(const QStringList& columns)
{
    std::vector<int> widths;
    for (const QString& column : columns)
        widths.push_back(int(column.size()));
    return widths;
}

} // namespace

namespace ExportTables {

// Replaces one character with one space, so the length stays the same and widths measured on the
// uncleaned text still hold: "A\tB" becomes "A B".
QString Cell(QStringView text)
{
    QString cell = text.toString();
    for (QChar& c : cell) {
        // The control characters, C0, DEL and C1: what Unicode calls Cc.
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            c = QLatin1Char(' ');
    }
    return cell;
}

ExportTable Bookings(const RowList& rows, RowChoice choice, const QString& title, const QString& sheetName)
{
    auto source = std::make_shared<BookingCells>();
    source->rows = rows;
    ExportTable table;
    table.title = title;
    table.sheetName = sheetName;
    table.columns = {QStringLiteral("Posto"), QStringLiteral("Persona"), QStringLiteral("Telefono")};
    table.widths = headerWidths(table.columns);
    // One pass finds the rows that go out and the widest cells.
    for (int position = 0; position < rows.count(); ++position) {
        const RowList::Row held = rows.rowAt(position);
        if (!isWanted(choice, held.bytes, held.exact))
            continue;
        // Maps table rows to list positions. If only positions 1 and 3 are booked, positions is
        // {1, 3}, rowCount is 2 and table row 1 reads list position 3.
        if (choice != RowChoice::All)
            source->positions.push_back(position);
        const std::array<int, 3> lengths = fieldLengths(held);
        for (size_t i = 0; i < lengths.size(); ++i)
            table.widths[i] = std::max(table.widths[i], lengths[i]);
    }
    table.rowCount = choice == RowChoice::All ? rows.count() : qsizetype(source->positions.size());
    table.cellsOf = [source](qsizetype row, QString* cells) { bookingCells(*source, row, cells); };
    table.bytesOf = [source](qsizetype row, QByteArrayView* cells) {
        return bookingBytes(*source, row, cells);
    };
    return table;
}

// The whole trimmed row is the cell here; no field is cut out of it.
ExportTable Seats(const RowList& rows, const QString& title, const QString& sheetName)
{
    auto source = std::make_shared<RowList>(rows);
    ExportTable table;
    table.title = title;
    table.sheetName = sheetName;
    table.columns = {QStringLiteral("Posto")};
    table.widths = headerWidths(table.columns);
    for (int position = 0; position < rows.count(); ++position) {
        const RowList::Row held = rows.rowAt(position);
        const qsizetype length =
            held.exact ? Rows::Trim(*held.exact).size() : Text::TrimBytes(held.bytes).size();
        // A seat row has no field width to bound it, so the length is capped at 1048576 before it
        // is narrowed to int.
        table.widths[0] = std::max(table.widths[0], int(std::min<qsizetype>(length, 1 << 20)));
    }
    table.rowCount = rows.count();
    table.cellsOf = [source](qsizetype row, QString* cells) {
        const RowList::Row held = source->rowAt(int(row));
        cells[0] = held.exact ? Cell(Rows::Trim(*held.exact)) : decoded(Text::TrimBytes(held.bytes));
    };
    table.bytesOf = [source](qsizetype row, QByteArrayView* cells) {
        const RowList::Row held = source->rowAt(int(row));
        cells[0] = Text::TrimBytes(held.bytes);
        return !held.exact && !HasControlByte(cells[0]);
    };
    return table;
}

bool HasControlByte(QByteArrayView bytes)
{
    // Eight bytes at a time while all of them are printable ASCII, the
    // common case: none below 0x20, none from 0x7F up.
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    qsizetype i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        quint64 word;
        // memcpy reads the word whatever the alignment of the bytes.
        std::memcpy(&word, bytes.data() + i, 8);
        // A byte under 0x20 borrows: 0x1F - 0x20 leaves 0xFF, whose high bit survives ~word, while
        // 0x41 leaves 0x21 and no mark. A borrow can also mark the next byte wrongly, but only
        // beside a real hit, and the loop below decides byte by byte.
        const quint64 below = (word - ones * 0x20) & ~word & highs;  // a byte under 0x20
        // 0x7E + 1 is 0x7F and stays unmarked, 0x7F + 1 is 0x80 and is marked. The "| word"
        // catches bytes that already have the high bit, such as 0xFF, which the addition wraps to
        // 0.
        const quint64 above = ((word + ones * 0x01) | word) & highs; // a byte of 0x7F or more
        // Not yet an answer: an accented letter stops here as well. i stays at the start of this
        // word, and the table checks everything from there on.
        if (below | above)
            break;
    }
    static constexpr std::array<bool, 256> control = [] {
        std::array<bool, 256> table{};
        for (int b = 0; b < 0x20; ++b)
            table[size_t(b)] = true;
        // Most bytes from 0x80 to 0x9F are printable in this code page, so the range Cell tests in
        // Unicode cannot be used on bytes.
        for (const int b : {0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D})
            table[size_t(b)] = true;
        return table;
    }();
    for (; i < bytes.size(); ++i) {
        if (control[static_cast<unsigned char>(bytes[i])])
            return true;
    }
    return false;
}

// Fetches every row through cellsOf, reusing one set of strings, and does not look at
// table.widths.
std::vector<int> MeasureWidths(const ExportTable& table)
{
    std::vector<int> widths = headerWidths(table.columns);
    std::vector<QString> cells(size_t(table.columns.size()));
    for (qsizetype row = 0; row < table.rowCount; ++row) {
        table.cellsOf(row, cells.data());
        for (size_t i = 0; i < cells.size(); ++i)
            widths[i] = std::max(widths[i], int(std::min<qsizetype>(cells[i].size(), 1 << 20)));
    }
    return widths;
}

QString SheetName(const QString& wanted)
{
    constexpr qsizetype MaxLength = 31;
    QString name = Cell(wanted);
    for (QChar& c : name) {
        if (QStringView(u"[]:*?/\\").contains(c))
            c = QLatin1Char(' ');
    }
    name = Rows::Trim(name);
    // Each cut can bare another apostrophe or blank, so the checks repeat until none applies;
    // every pass removes at least one character, which ends the loop. "' 'Sala'" becomes "'Sala'",
    // then "Sala'", then "Sala". A name over 31 is cut to 31, or to 30 when character 31 is the
    // first half of a surrogate pair.
    while (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')) ||
           name.size() > MaxLength) {
        if (name.startsWith(QLatin1Char('\'')))
            name.remove(0, 1);
        else if (name.endsWith(QLatin1Char('\'')))
            name.chop(1);
        else
            name.truncate(name.at(MaxLength - 1).isHighSurrogate() ? MaxLength - 1 : MaxLength);
        name = Rows::Trim(name);
    }
    // "History" is kept by Excel for itself.
    if (name.isEmpty() || name.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Elenco posti");
    return name;
}

} // namespace ExportTables
