/*
 * Turns a table into CSV bytes and hands them to the file layer block by block. Write sends the
 * header line first, then lets worker threads each fill a Block of rows through makeRows, and
 * takes the finished blocks oldest first, so the rows keep their order. Each field passes through
 * Block::appendField, which settles quotes, guard and encoding together. The templates do the same
 * work on Windows-1252 bytes and on QString text, and the public guard functions share those rules
 * with the writer.
 */
#include "Csv.h"

#include "core/exchange/Utf8Bytes.h"
#include "core/files/Cp1252.h"
#include "core/files/FileStore.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <future>
#include <thread>
#include <vector>

namespace {

// Excel shows eleven digits of a number in a cell of its usual width.
constexpr int MostDigitsShown = 11;

template <class Char> int unit(Char c)
{
    // The cast keeps bytes from 0x80 up positive where char is signed, so both kinds of field
    // compare alike.
    if constexpr (std::is_same_v<Char, QChar>)
        return c.unicode();
    else
        return static_cast<unsigned char>(c);
}

// One pass counts digits and notes separators; any other character ends it with false. "12" and
// "0" are not number-like, "007", "12.5" and a run of twelve digits are.
template <class View> bool numberLike(View field)
{
    if (field.isEmpty())
        return false;
    int digits = 0;
    bool separated = false;
    for (const auto c : field) {
        const int u = unit(c);
        if (u >= '0' && u <= '9')
            ++digits;
        else if (u == '.' || u == ',' || u == '/' || u == '-' || u == ':')
            separated = true;
        else
            return false;
    }
    // Separators alone, such as "..", make no number.
    if (digits == 0)
        return false;
    return separated || (unit(field.front()) == '0' && field.size() > 1) || digits > MostDigitsShown;
}

template <class View> bool needsGuard(View field)
{
    // front() may not be called on an empty view.
    if (field.isEmpty())
        return false;
    switch (unit(field.front())) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return numberLike(field);
    }
}

// The bytes that make a field quoted: ';', '"', CR and LF.
constexpr std::array<bool, 256> quotedBytes = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : {';', '"', '\r', '\n'})
        table[c] = true;
    return table;
}();

bool needsQuotes(QByteArrayView field)
{
    return std::any_of(field.begin(), field.end(),
                       [](char c) { return quotedBytes[static_cast<unsigned char>(c)]; });
}

bool needsQuotes(QStringView field)
{
    // The range check comes first, as the table has only 256 entries.
    return std::any_of(field.begin(), field.end(),
                       [](QChar c) { return c.unicode() < 256 && quotedBytes[c.unicode()]; });
}

// A block of lines made in memory; the bytes are put in place by hand,
// since a million rows make ten million appends.
class Block {
public:
    explicit Block(Csv::Encoding encoding, size_t expected = 4096) : m_encoding(encoding)
    {
        // Resized, not reserved, because room() hands out pointers into the vector; m_used tells
        // how much of it is really filled.
        m_bytes.resize(expected);
    }

    const char* data() const { return m_bytes.data(); }
    qsizetype size() const { return qsizetype(m_used); }

    template <class View> void appendField(View field)
    {
        // Both decisions look at the field as given. The guard goes inside the quotes: =A;"b" is
        // written as "'=A;""b""".
        const bool quoted = needsQuotes(field);
        if (quoted)
            put('"');
        if (needsGuard(field))
            put('\'');
        if (!quoted) {
            append(field);
        } else {
            // Each piece is copied up to and including its quote, then the quote is put once more;
            // from marks where the next piece starts.
            qsizetype from = 0;
            for (qsizetype i = 0; i < field.size(); ++i) {
                if (unit(field[i]) == '"') {
                    append(field.sliced(from, i + 1 - from));
                    put('"');
                    from = i + 1;
                }
            }
            append(field.sliced(from));
            put('"');
        }
    }

    void separator() { put(';'); }
    void endLine() { put(QByteArrayView("\r\n")); }
    void put(QByteArrayView bytes)
    {
        if (!bytes.isEmpty()) // an empty view may hold no pointer at all
            std::memcpy(room(size_t(bytes.size())), bytes.data(), size_t(bytes.size()));
    }

private:
    // Claims n bytes at the end and returns where they start. The pointer holds only until the
    // next call, which may move the vector's storage.
    char* room(size_t n)
    {
        if (m_used + n > m_bytes.size())
            m_bytes.resize(std::max(m_bytes.size() * 2, m_used + n));
        char* at = m_bytes.data() + m_used;
        m_used += n;
        return at;
    }
    void put(char c) { *room(1) = c; }

    // Windows-1252 bytes the writer already knows to be clean.
    void append(QByteArrayView bytes)
    {
        if (m_encoding == Csv::Encoding::Windows1252) {
            put(bytes);
            return;
        }
        // A Windows-1252 character takes at most three bytes in UTF-8, so the worst case is
        // claimed and the unused tail given back: ten bytes claim 30, and if they come to 11,
        // m_used drops by 19.
        char* start = room(size_t(bytes.size()) * 3);
        char* end = Utf8Bytes::WriteCp1252(bytes, start);
        m_used -= size_t(start + bytes.size() * 3 - end);
    }

    void append(QStringView text)
    {
        put(m_encoding == Csv::Encoding::Windows1252 ? Cp1252::Encode(text) : text.toUtf8());
    }

    Csv::Encoding m_encoding;
    std::vector<char> m_bytes;
    size_t m_used = 0;
};

// The lines of rows [first, end).
Block makeRows(const ExportTable& table, qsizetype first, qsizetype end, Csv::Encoding encoding)
{
    const qsizetype columns = table.columns.size();
    // 48 bytes a row is only a starting size; longer rows make the block grow.
    Block block(encoding, size_t(end - first) * 48);
    std::vector<QByteArrayView> bytes(static_cast<size_t>(columns));
    std::vector<QString> cells(static_cast<size_t>(columns));
    for (qsizetype row = first; row < end; ++row) {
        // The choice is made anew for each row: without bytesOf, or when it returns false, the row
        // is fetched as strings. Several threads run this at once on the same table, so both
        // callbacks must bear concurrent calls.
        const bool clean = table.bytesOf && table.bytesOf(row, bytes.data());
        if (!clean)
            table.cellsOf(row, cells.data());
        for (qsizetype i = 0; i < columns; ++i) {
            if (i > 0)
                block.separator();
            if (clean)
                block.appendField(bytes[size_t(i)]);
            else
                block.appendField(QStringView(cells[size_t(i)]));
        }
        block.endLine();
    }
    return block;
}

// Rows go out in blocks; a few threads make the next blocks while one is
// written, so a long list takes little longer than the writing of its bytes.
constexpr qsizetype BlockRows = 16384;
constexpr unsigned MostThreads = 4;

} // namespace

namespace Csv {

bool IsNumberLike(QStringView field)
{
    return numberLike(field);
}

bool NeedsGuard(QStringView field)
{
    return needsGuard(field);
}

QString Guard(QStringView field)
{
    return needsGuard(field) ? QLatin1Char('\'') + field.toString() : field.toString();
}

QString Unguard(QStringView field)
{
    // The apostrophe goes only if what follows would need the guard: "'007" becomes "007", while
    // "'hello" and a lone apostrophe stay.
    if (field.size() > 1 && field.front() == QLatin1Char('\'') && needsGuard(field.sliced(1)))
        return field.sliced(1).toString();
    return field.toString();
}

bool Write(const ExportTable& table, const QString& path, Encoding encoding, SheetWriteFailure* failure)
{
    // hardware_concurrency() may return 0 when the number is unknown, hence the lower bound.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, MostThreads);
    FileStore::WriteFailure refused;
    const bool written = FileStore::ReplaceChosen(
        path,
        [&](const FileStore::Sink& sink) {
            Block head(encoding);
            // The mark goes in raw, ahead of the first field, since it has to be the first thing
            // in the file.
            if (encoding == Encoding::Utf8WithMark)
                head.put(QByteArrayView("\xEF\xBB\xBF"));
            for (qsizetype i = 0; i < table.columns.size(); ++i) {
                if (i > 0)
                    head.separator();
                head.appendField(QStringView(ExportTables::Cell(table.columns.at(i))));
            }
            head.endLine();
            if (!sink(head.data(), head.size()))
                return false;
            std::deque<std::future<Block>> made;
            qsizetype next = 0;
            const auto start = [&] {
                const qsizetype first = next;
                next = std::min(table.rowCount, next + BlockRows);
                // The row range is captured by value because next moves on while the task runs;
                // the table is only referenced, and outlives the tasks because their futures wait
                // on destruction.
                made.push_back(std::async(std::launch::async, [&table, first, end = next, encoding] {
                    return makeRows(table, first, end, encoding);
                }));
            };
            // No more than threads blocks are queued at a time, which bounds the memory however
            // long the table is. With 40000 rows the blocks start at 0, 16384 and 32768, the last
            // holding 7232 rows.
            while (made.size() < threads && next < table.rowCount)
                start();
            while (!made.empty()) {
                const Block block = made.front().get();
                made.pop_front();
                // The next block is started before this one is written, so the workers stay busy
                // during the write.
                if (next < table.rowCount)
                    start();
                if (!sink(block.data(), block.size()))
                    return false; // the blocks still being made are waited for
            }
            return true;
        },
        &refused);
    // The caller's failure is set only when the file layer recorded one; otherwise it keeps its
    // earlier value.
    if (!written && failure && refused.failed())
        *failure = SheetWriteFailure::OfFile(refused);
    return written;
}

} // namespace Csv
