#include "Rows.h"

#include "core/files/Cp1252.h"
#include "core/files/FileStore.h"
#include "core/files/LineEnds.h"
#include "core/rows/LineScan.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include <cstring>
#include <limits>
#include <vector>

namespace {

bool isBlank(char16_t c)
{
    return c <= 0x20;
}

bool checkPathLength(const QString& path, FileStore::WriteFailure* failure)
{
    if (path.size() <= Rows::MaxPathLength)
        return true;
    if (failure) {
        *failure = {};
        failure->cause = FileStore::WriteFailure::Cause::PathTooLong;
        failure->limit = Rows::MaxPathLength;
    }
    return false;
}

// Only zero bytes may follow a NUL: files padded with them after a crash
// are fine, but rows after a NUL would vanish on the next save.
bool onlyNuls(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() != 0)
            return false;
    }
    return true;
}

// Splits already decoded text (the byte-order-mark case) into trimmed rows.
std::optional<QStringList> splitText(QStringView text)
{
    const char16_t* data = text.utf16();
    QStringList rows;
    const qsizetype end =
        LineEnds::Split<true>(data, text.size(), [&](qsizetype begin, qsizetype textEnd, qsizetype) {
            rows.append(Rows::Trim(text.sliced(begin, textEnd - begin)));
        });
    if (!onlyNuls(text.sliced(end)))
        return std::nullopt;
    return rows;
}

// Rows are found in pieces of this size as they are read, each while it is
// still in the cache (a fraction of the second-level cache of any machine).
constexpr qsizetype ReadPiece = 512 * 1024;

// Room for as many rows as the first ones promise, so that a million rows
// are rarely copied to a larger index, nor held twice meanwhile.
void reserveLike(std::vector<RowList::Span>& index, qsizetype scanned, qsizetype total)
{
    if (scanned <= 0 || total <= scanned)
        return;
    const double rows = double(index.size() + 1) * double(total) / double(scanned);
    index.reserve(size_t(rows * 1.02) + 16);
}

// Finds the rows of bytes held whole in memory.
bool scanWhole(const QByteArray& bytes, std::vector<RowList::Span>& index)
{
    LineScan scan(index);
    const qsizetype first = qMin<qsizetype>(bytes.size(), ReadPiece);
    scan.feed(bytes.constData(), first);
    reserveLike(index, first, bytes.size());
    return scan.finish(bytes.constData(), bytes.size());
}

// A file that begins with these bytes is read as UTF-8 or UTF-16.
bool startsLikeMark(QByteArrayView bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
}

// Hands a list's rows to a file writer as their own bytes, each followed by
// CR LF: loaded rows already joined by CR LF go out as the block they lie in,
// the others are gathered into pieces of a megabyte.
class RowWriter {
public:
    explicit RowWriter(const FileStore::Sink& sink) : m_sink(sink), m_buffer(PieceSize) {}

    bool write(const RowList& rows)
    {
        const int count = rows.count();
        int position = 0;
        if (count > 0) {
            // The loader would take the row's first bytes for a byte-order
            // mark; a space keeps the file Windows-1252 and is trimmed on load.
            const QByteArrayView first = rows.bytesAt(0);
            if (startsLikeMark(first) && !put(" ", 1))
                return false;
            if (!putRow(first.data(), first.size()))
                return false;
            position = 1;
        }
        while (position < count) {
            const RowList::Stretch stretch = rows.stretchAt(position, count);
            if (stretch.count == 0) {
                const QByteArrayView row = rows.bytesAt(position);
                if (!putRow(row.data(), row.size()))
                    return false;
                ++position;
                continue;
            }
            if (!writeStretch(stretch))
                return false;
            position += stretch.count;
        }
        return flush();
    }

private:
    static constexpr size_t PieceSize = 1024 * 1024;
    // A block shorter than this is cheaper gathered than handed over alone.
    static constexpr int BlockRows = 16;
    static constexpr int Ahead = 8;

    bool writeStretch(const RowList::Stretch& stretch)
    {
        const auto begin = [&](int k) { return stretch.data + (stretch.spans[k].start - stretch.base); };
        const char* const stretchEnd = stretch.data + stretch.size;
        int k = 0;
        while (k < stretch.count) {
            int last = k; // rows k..last are joined by CR LF
            while (last + 1 < stretch.count) {
                const char* end = begin(last) + stretch.spans[last].length;
                if (begin(last + 1) != end + 2 || end[0] != '\r' || end[1] != '\n')
                    break;
                ++last;
            }
            if (last - k + 1 >= BlockRows) {
                const qsizetype size = begin(last) + stretch.spans[last].length - begin(k);
                if (!flush() || !m_sink(begin(k), size) || !put("\r\n", 2))
                    return false;
            } else {
                for (int m = k; m <= last; ++m) {
                    // Rows padded in the file lie apart in memory: the next
                    // ones are fetched while this one is copied.
                    if (m + Ahead < stretch.count)
                        __builtin_prefetch(begin(m + Ahead));
                    if (!gatherRow(begin(m), stretch.spans[m].length, stretchEnd))
                        return false;
                }
            }
            k = last + 1;
        }
        return true;
    }

    // A row and its CR LF gathered into the piece under way: most rows are a
    // few dozen bytes, copied 16 at a time rather than by a call each. The
    // copy may read up to 15 bytes past the row, never past readable.
    bool gatherRow(const char* data, qsizetype size, const char* readable)
    {
        constexpr qsizetype Step = 16;
        if (m_used + size_t(size) + 2 + Step > m_buffer.size() || data + size + Step > readable)
            return putRow(data, size);
        char* out = m_buffer.data() + m_used;
        for (qsizetype at = 0; at < size; at += Step)
            std::memcpy(out + at, data + at, Step);
        out[size] = '\r';
        out[size + 1] = '\n';
        m_used += size_t(size) + 2;
        return true;
    }

    bool putRow(const char* data, qsizetype size)
    {
        if (m_used + size_t(size) + 2 <= m_buffer.size()) {
            std::memcpy(m_buffer.data() + m_used, data, size_t(size));
            m_buffer[m_used + size_t(size)] = '\r';
            m_buffer[m_used + size_t(size) + 1] = '\n';
            m_used += size_t(size) + 2;
            return true;
        }
        return put(data, size) && put("\r\n", 2);
    }

    bool put(const char* data, qsizetype size)
    {
        if (m_used + size_t(size) > m_buffer.size()) {
            if (!flush())
                return false;
            if (size_t(size) > m_buffer.size())
                return m_sink(data, size);
        }
        std::memcpy(m_buffer.data() + m_used, data, size_t(size));
        m_used += size_t(size);
        return true;
    }

    bool flush()
    {
        const bool written = m_used == 0 || m_sink(m_buffer.data(), qsizetype(m_used));
        m_used = 0;
        return written;
    }

    const FileStore::Sink& m_sink;
    std::vector<char> m_buffer;
    size_t m_used = 0;
};

} // namespace

namespace Rows {

QString Fit(QStringView text, int width)
{
    QString fitted = Trim(text);
    // A CR, LF or NUL pasted into a field would split the row or end the
    // file on the next load; every control character becomes a space, one
    // for one, so the widths stay exact. Trimmed again, so a control
    // character above U+0020 at an end cannot leave a leading blank that a
    // load would take off, shifting the fields.
    bool replaced = false;
    for (QChar& c : fitted) {
        if (c.category() == QChar::Other_Control) {
            c = QLatin1Char(' ');
            replaced = true;
        }
    }
    if (replaced)
        fitted = Trim(fitted);
    if (fitted.size() > width)
        fitted.truncate(width);
    else
        fitted.append(QString(width - fitted.size(), QLatin1Char(' ')));
    return fitted;
}

bool IsBlankSeat(const QString& typed)
{
    return Trim(Fit(typed, SeatWidth)).isEmpty();
}

QString MakeSeatRow(const QString& seat)
{
    return Fit(seat, SeatWidth);
}

namespace {

QString bookingRowOnSeatField(QString row, const QString& person, const QString& phone)
{
    row.reserve(BookingRowWidth);
    // Judged after fitting: a person made only of control characters is no
    // person once they have become spaces.
    const QString fittedPerson = Fit(person, PersonWidth);
    if (Trim(fittedPerson).isEmpty()) {
        row.append(QString(BookingRowWidth - SeatWidth, QLatin1Char(' ')));
        return row;
    }
    row += QLatin1String(BeforePerson) + fittedPerson + QLatin1String(BeforePhone) + Fit(phone, PhoneWidth);
    return row;
}

} // namespace

QString MakeBookingRow(const QString& seat, const QString& person, const QString& phone)
{
    return bookingRowOnSeatField(Fit(seat, SeatWidth), person, phone);
}

QString MakeBookingRowOnSeatOf(QStringView row, const QString& person, const QString& phone)
{
    QString seat = row.left(SeatWidth).toString();
    seat.append(QString(SeatWidth - seat.size(), QLatin1Char(' ')));
    return bookingRowOnSeatField(std::move(seat), person, phone);
}

BookingFields SplitBookingRow(QStringView row)
{
    const QString padded = row.toString() + QString(BookingRowWidth, QLatin1Char(' '));
    const QStringView view(padded);
    return {Trim(view.mid(0, SeatWidth)), Trim(view.mid(PersonOffset, PersonWidth)),
            Trim(view.mid(PhoneOffset, PhoneWidth))};
}

bool IsBooked(QStringView row)
{
    if (row.size() <= PersonOffset)
        return false;
    const QStringView person = row.mid(PersonOffset, PersonWidth);
    for (QChar c : person) {
        if (!isBlank(c.unicode()))
            return true;
    }
    return false;
}

namespace {

// Row positions are kept in signed 32 bits: two gigabytes are some thirty
// million rows, far beyond any list a screen can show.
constexpr qsizetype MaxBytes = std::numeric_limits<qint32>::max();

FileStore::ReadFailure tooLarge()
{
    FileStore::ReadFailure failure;
    failure.cause = FileStore::ReadFailure::Cause::TooLarge;
    failure.limit = MaxBytes - 1;
    return failure;
}

FileStore::ReadFailure textAfterNul()
{
    FileStore::ReadFailure failure;
    failure.cause = FileStore::ReadFailure::Cause::TextAfterNul;
    return failure;
}

std::optional<RowList> loadRows(const QString& path, FileStore::ReadFailure* failure)
{
    FileStore::Reader file;
    const auto failed = [&file, failure] {
        if (failure)
            *failure = file.failure();
        return std::nullopt;
    };
    if (!file.open(path))
        return failed();
    const auto tooBig = [failure] {
        if (failure)
            *failure = tooLarge();
        return std::nullopt;
    };
    const auto afterNul = [failure] {
        if (failure)
            *failure = textAfterNul();
        return std::nullopt;
    };
    if (file.size() >= MaxBytes)
        return tooBig();
    // Memory for the size the file has, and one more byte to see its end at
    // once; a file that grows meanwhile is read whole all the same.
    QByteArray bytes(qsizetype(file.size()) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    std::vector<RowList::Span> index;
    LineScan scan(index);
    // Decided by the first bytes: a byte-order mark is text to decode first.
    std::optional<bool> marked;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled >= MaxBytes)
                return tooBig();
            bytes.resize(filled + qMax<qsizetype>(filled / 2, 1024 * 1024));
        }
        const qsizetype want = qMin(bytes.size() - filled, ReadPiece);
        const qint64 got = file.read(bytes.data() + filled, want);
        if (got < 0)
            return failed();
        if (got == 0)
            break;
        const bool first = filled == 0;
        filled += got;
        if (!marked && filled >= 3)
            marked = startsLikeMark(QByteArrayView(bytes).first(3));
        if (marked == false) {
            scan.feed(bytes.constData(), filled);
            if (first)
                reserveLike(index, filled, file.size());
        }
    }
    bytes.truncate(filled);
    if (bytes.size() >= MaxBytes)
        return tooBig();
    std::optional<QStringConverter::Encoding> encoding;
    qsizetype skip = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding = QStringConverter::Utf8;
        skip = 3;
    } else if (bytes.startsWith("\xFF\xFE")) {
        encoding = QStringConverter::Utf16LE;
        skip = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
        skip = 2;
    }
    if (encoding) {
        QStringDecoder decoder(*encoding, QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(QByteArrayView(bytes).sliced(skip));
        bytes = QByteArray();
        std::optional<QStringList> rows = splitText(text);
        if (!rows)
            return afterNul();
        return RowList(*rows);
    }
    if (!scan.finish(bytes.constData(), bytes.size()))
        return afterNul();
    return RowList::FromBytes(std::move(bytes), std::move(index), true);
}

} // namespace

std::optional<RowList> LoadRows(const QString& path, FileStore::ReadFailure* failure)
{
    if (failure)
        *failure = {};
    return loadRows(path, failure);
}

qint64 MaxListBytes()
{
    return MaxBytes - 1;
}

FileStore::ReadFailure CheckListFile(const QString& path)
{
    FileStore::Reader file;
    if (!file.open(path))
        return file.failure();
    if (file.size() >= MaxBytes)
        return tooLarge();
    return {};
}

std::optional<RowList> LoadRowsFromBytes(QByteArray bytes, FileStore::ReadFailure* failure)
{
    if (failure)
        *failure = {};
    if (bytes.size() >= MaxBytes) {
        if (failure)
            *failure = tooLarge();
        return std::nullopt;
    }
    std::vector<RowList::Span> index;
    if (!scanWhole(bytes, index)) {
        if (failure)
            *failure = textAfterNul();
        return std::nullopt;
    }
    return RowList::FromBytes(std::move(bytes), std::move(index), false);
}

bool SaveRows(const QString& path, const RowList& rows, FileStore::WriteFailure* failure)
{
    if (!checkPathLength(path, failure))
        return false;
    return FileStore::Replace(
        path, [&rows](const FileStore::Sink& sink) { return RowWriter(sink).write(rows); }, failure);
}

bool CreateNewEmptyFile(const QString& path, FileStore::WriteFailure* failure)
{
    if (!checkPathLength(path, failure))
        return false;
    return FileStore::CreateNew(path, failure);
}

} // namespace Rows
