/*
 * Turns save stamps and history entries into compact bytes and back, and reckons the checksums and
 * fingerprints of rows. The writers append values in a fixed order and the readers take them in
 * the same order through a Cursor, so a change to one side needs the same change to the other. A
 * Cursor stays failed after its first bad value, which lets a reader take several values and ask
 * ok() once. A stamp, entry or row that does not fit comes back as nothing.
 */
#include "HistoryRecords.h"

#include "core/files/Text.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace History::Records {

namespace {

constexpr quint8 FormatVersion = 1;
// A stamp names no more saves before its parent than this: enough to go on
// past a desk's file lost for a few saves in a row.
constexpr quint32 StampEarlier = 4;
// A row of a list is a line of its file; none is longer than this.
constexpr quint32 MaxRowBytes = 64 * 1024 * 1024;
// The flags of a seat's first byte: which rows follow and how the after row is written. They fill
// the low six bits, so ReadSeats refuses more than 63.
constexpr quint8 HasBefore = 1;
constexpr quint8 HasAfter = 2;
constexpr quint8 HasPrevious = 4;
constexpr quint8 HasNext = 8;
constexpr quint8 AfterShares = 16;
constexpr quint8 SamePlace = 32;
// A seat takes at least its flags, a place and a row.
constexpr qsizetype SmallestSeat = 4;
// The fewest spaces written as a run: a NUL and their count.
constexpr int ShortestRun = 4;

// For a given word each step can be undone (the multiplier is odd), so two different sums never
// become equal by taking in the same word.
inline quint64 mix(quint64 sum, quint64 word)
{
    sum = (sum ^ word) * 0x9E3779B97F4A7C15ull;
    return sum ^ (sum >> 29);
}

} // namespace

quint64 Checksum(QByteArrayView bytes)
{
    // Two lanes, so the multiplications of one do not wait for the other's.
    quint64 a = 0x56454C4D4F524148ull ^ quint64(bytes.size());
    quint64 b = 0x484953544F525931ull;
    const char* data = bytes.data();
    qsizetype at = 0;
    for (; at + 16 <= bytes.size(); at += 16) {
        a = mix(a, qFromLittleEndian<quint64>(data + at));
        b = mix(b, qFromLittleEndian<quint64>(data + at + 8));
    }
    // The last bytes, fewer than sixteen, are padded with zeros: of 20 bytes, four land in tail.
    // The size in the first lane's start tells padding from real zeros.
    quint64 tail = 0;
    quint64 tail2 = 0;
    for (qsizetype k = 0; at + k < bytes.size(); ++k) {
        const quint64 byte = quint8(data[at + k]);
        if (k < 8)
            tail |= byte << (8 * k);
        else
            tail2 |= byte << (8 * (k - 8));
    }
    a = mix(a, tail);
    b = mix(b, tail2);
    return mix(a, b ^ 0x2545F4914F6CDD1Dull);
}

namespace {

// One row at its place.
quint64 rowDigest(const RowList& rows, int position)
{
    // The place is part of the digest, so that two rows changing places shows in the sum.
    return mix(Checksum(Text::TrimBytes(rows.bytesAt(position))), 0x5EA7ull + quint64(position));
}

} // namespace

quint64 RowSum::fingerprint() const
{
    return mix(mix(0x4C495354ull, quint64(count)), sum);
}

RowSum SumOf(const RowList& rows)
{
    RowSum sum;
    sum.count = rows.count();
    for (int i = 0; i < rows.count(); ++i)
        sum.sum += rowDigest(rows, i);
    return sum;
}

// Costs two digests per rewritten row instead of one for each row: with 3 of 2000 rows written
// over, 6.
std::optional<RowSum> SumOver(const RowList& rows, const RowList& pristine, const RowSum& pristineSum)
{
    const std::optional<std::vector<int>> rewritten = rows.rewrittenFrom(pristine);
    if (!rewritten || pristineSum.count != pristine.count())
        return std::nullopt;
    RowSum sum = pristineSum;
    for (const int position : *rewritten) {
        // Unsigned arithmetic wraps, so the sum comes out right even when this passes below zero.
        sum.sum -= rowDigest(pristine, position);
        sum.sum += rowDigest(rows, position);
    }
    return sum;
}

quint64 Fingerprint(const RowList& rows)
{
    return SumOf(rows).fingerprint();
}

// --- writing ---------------------------------------------------------------

void PutU8(QByteArray& out, quint8 value)
{
    out.append(char(value));
}

void PutU32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void PutU64(QByteArray& out, quint64 value)
{
    char bytes[8];
    qToLittleEndian(value, bytes);
    out.append(bytes, 8);
}

// Seven bits a byte, low ones first, the high bit set while more follow: 300 becomes AC 02, as its
// low seven bits are 2C and 300 >> 7 is 2.
void PutVarint(QByteArray& out, quint32 value)
{
    while (value >= 0x80) {
        out.append(char(quint8(value) | 0x80));
        value >>= 7;
    }
    out.append(char(value));
}

void PutText(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    PutVarint(out, quint32(utf8.size()));
    out.append(utf8);
}

// A row's bytes with each run of spaces of ShortestRun or more as a NUL and
// its length (a NUL of the row itself as two NULs): an event's rows are
// mostly padding.
void packRow(QByteArray& out, QByteArrayView bytes, bool exact)
{
    // Two letters, ten spaces and a letter pack to five bytes: the letters, a NUL, a 10, the last
    // letter. Before them go 13 * 2 = 26 and 5.
    QByteArray packed;
    packed.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (c == '\0') {
            packed.append('\0').append('\0');
            ++i;
            continue;
        }
        if (c != ' ') {
            const qsizetype from = i;
            while (i < bytes.size() && bytes[i] != ' ' && bytes[i] != '\0')
                ++i;
            packed.append(bytes.sliced(from, i - from));
            continue;
        }
        // The count has to fit one byte, so 300 spaces are written as runs of 255 and 45.
        qsizetype run = 0;
        while (i + run < bytes.size() && bytes[i + run] == ' ' && run < 255)
            ++run;
        if (run >= ShortestRun) {
            packed.append('\0').append(char(quint8(run)));
        } else {
            packed.append(bytes.sliced(i, run));
        }
        i += run;
    }
    // The low bit of the doubled size tells Cursor::row whether an exact text follows.
    PutVarint(out, quint32(bytes.size()) * 2 + (exact ? 1 : 0));
    PutVarint(out, quint32(packed.size()));
    out.append(packed);
}

void PutRow(QByteArray& out, const Row& row)
{
    packRow(out, row.bytes, row.exact.has_value());
    if (row.exact)
        PutText(out, *row.exact);
}

// The fields up to the entry count have fixed offsets that ReadStampKeys relies on; what varies in
// length comes after them.
QByteArray Stamp(const SaveStamp& stamp, quint32 entries)
{
    QByteArray out;
    PutU8(out, FormatVersion);
    PutU64(out, stamp.id);
    PutU64(out, stamp.parent);
    PutU64(out, stamp.replaced);
    PutU64(out, stamp.produced);
    PutU64(out, quint64(stamp.utcMilliseconds));
    PutU32(out, quint32(stamp.utcOffsetSeconds));
    PutU32(out, entries);
    PutText(out, stamp.host);
    PutText(out, stamp.user);
    PutText(out, stamp.list);
    // ReadStamp refuses a stamp that names more, so the rest are dropped here.
    const size_t earlier = std::min(stamp.earlier.size(), size_t(StampEarlier));
    PutVarint(out, quint32(earlier));
    for (size_t k = 0; k < earlier; ++k)
        PutU64(out, stamp.earlier[k]);
    return out;
}

// How much of after's bytes it shares with before's start, when it is worth
// writing after as that and the rest (a booking keeps the seat's name).
qsizetype sharedStart(const Seat& seat)
{
    if (!seat.before || !seat.after || seat.before->exact || seat.after->exact)
        return 0;
    const QByteArray& a = seat.before->bytes;
    const QByteArray& b = seat.after->bytes;
    qsizetype n = 0;
    const qsizetype limit = std::min(a.size(), b.size());
    while (n < limit && a[n] == b[n])
        ++n;
    // The shared length itself takes at least a byte, so one byte in common saves nothing.
    return n >= 2 ? n : 0;
}

void AppendSeats(QByteArray& out, const std::vector<Seat>& seats, size_t from, size_t to)
{
    for (size_t k = from; k < to; ++k) {
        const Seat& seat = seats[k];
        const qsizetype shared = sharedStart(seat);
        const bool samePlace = seat.position >= 0 && seat.afterPosition == seat.position;
        const quint8 flags = (seat.before ? HasBefore : 0) | (seat.after ? HasAfter : 0) |
                             (seat.previous ? HasPrevious : 0) | (seat.next ? HasNext : 0) |
                             (shared > 0 ? AfterShares : 0) | (samePlace ? SamePlace : 0);
        PutU8(out, flags);
        // One up, so that -1, no place, fits an unsigned varint as 0.
        PutVarint(out, quint32(seat.position + 1));
        if (!samePlace)
            PutVarint(out, quint32(seat.afterPosition + 1));
        if (seat.before)
            PutRow(out, *seat.before);
        // With "A1 free" before and "A1 sold" after, a 3 and the row "sold" are written. The
        // before row has to come first, as the reader cuts the shared start from it.
        if (seat.after && shared > 0) {
            PutVarint(out, quint32(shared));
            PutRow(out, Row{seat.after->bytes.sliced(shared), std::nullopt});
        } else if (seat.after) {
            PutRow(out, *seat.after);
        }
        if (seat.previous)
            PutRow(out, *seat.previous);
        if (seat.next)
            PutRow(out, *seat.next);
    }
}

QByteArray EntryBytes(const Entry& entry)
{
    QByteArray out;
    PutU8(out, quint8(entry.kind));
    PutVarint(out, quint32(entry.seats.size()));
    AppendSeats(out, entry.seats, 0, entry.seats.size());
    return out;
}

// --- reading ---------------------------------------------------------------

quint8 Cursor::u8()
{
    const QByteArrayView bytes = take(1);
    return m_ok ? quint8(bytes[0]) : 0;
}

quint32 Cursor::u32()
{
    const QByteArrayView bytes = take(4);
    return m_ok ? qFromLittleEndian<quint32>(bytes.data()) : 0;
}

quint64 Cursor::u64()
{
    const QByteArrayView bytes = take(8);
    return m_ok ? qFromLittleEndian<quint64>(bytes.data()) : 0;
}

// A zero can also mean failure, so ok() has to be asked.
quint32 Cursor::varint()
{
    quint32 value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        const quint8 byte = u8();
        if (!m_ok)
            return 0;
        // The fifth byte has room for only the top four of 32 bits; a larger one would overflow or
        // ask for a sixth.
        if (shift == 28 && byte > 0x0F) {
            m_ok = false;
            return 0;
        }
        value |= quint32(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return value;
    }
    m_ok = false;
    return 0;
}

// Each read ends up here, so the bounds are checked in one place. It gives size bytes or fails
// without moving. The view points into the bytes the Cursor was made with, which have to outlive
// it.
QByteArrayView Cursor::take(qsizetype size)
{
    if (!m_ok || size < 0 || size > left()) {
        m_ok = false;
        return {};
    }
    const QByteArrayView bytes = m_bytes.sliced(m_at, size);
    m_at += size;
    return bytes;
}

QString Cursor::text()
{
    const quint32 size = varint();
    const QByteArrayView bytes = take(qsizetype(size));
    return m_ok ? QString::fromUtf8(bytes) : QString();
}

// Undoes packRow. A row counts only when it unpacks to exactly the size announced; anything else
// fails the cursor for good.
std::optional<Row> Cursor::row()
{
    const quint32 sized = varint();
    const quint32 size = sized / 2;
    const bool exact = sized & 1;
    const quint32 packedSize = varint();
    // A byte packs to two at most (a NUL), which bounds the packed size. The row's size is checked
    // first, so doubling it cannot overflow.
    if (!m_ok || size > MaxRowBytes || packedSize > size * 2 + 2) {
        m_ok = false;
        return std::nullopt;
    }
    const QByteArrayView packed = take(qsizetype(packedSize));
    if (!m_ok)
        return std::nullopt;
    Row row;
    row.bytes.reserve(size);
    for (qsizetype i = 0; i < packed.size(); ++i) {
        if (packed[i] != '\0') {
            const qsizetype from = i;
            while (i + 1 < packed.size() && packed[i + 1] != '\0')
                ++i;
            row.bytes.append(packed.sliced(from, i - from + 1));
        } else if (i + 1 < packed.size()) {
            // Zero stands for a NUL of the row; 1 to 3 are refused, as packRow writes such short
            // runs as plain spaces.
            const quint8 run = quint8(packed[++i]);
            if (run == 0)
                row.bytes.append('\0');
            else if (run >= ShortestRun)
                row.bytes.append(QByteArray(run, ' '));
            else
                m_ok = false;
        } else {
            m_ok = false;
        }
        if (!m_ok || row.bytes.size() > qsizetype(size)) {
            m_ok = false;
            return std::nullopt;
        }
    }
    if (row.bytes.size() != qsizetype(size)) {
        m_ok = false;
        return std::nullopt;
    }
    if (exact) {
        row.exact = text();
        if (!m_ok)
            return std::nullopt;
    }
    return row;
}

// Looks at the fixed start alone, so a stamp with broken texts can still give its keys where
// ReadStamp gives nothing.
std::optional<StampKeys> ReadStampKeys(QByteArrayView bytes)
{
    // The version, the four identities and fingerprints, the clock, the count.
    constexpr qsizetype Fixed = 1 + 4 * 8 + 8 + 4 + 4;
    if (bytes.size() < Fixed || quint8(bytes[0]) != FormatVersion)
        return std::nullopt;
    StampKeys keys;
    keys.id = qFromLittleEndian<quint64>(bytes.data() + 1);
    keys.parent = qFromLittleEndian<quint64>(bytes.data() + 9);
    keys.replaced = qFromLittleEndian<quint64>(bytes.data() + 17);
    keys.produced = qFromLittleEndian<quint64>(bytes.data() + 25);
    keys.entries = qFromLittleEndian<quint32>(bytes.data() + 45);
    if (keys.id == 0)
        return std::nullopt;
    return keys;
}

// The values are judged together at the end, and bytes left over refuse the stamp too. entries is
// written only on success.
std::optional<SaveStamp> ReadStamp(QByteArrayView bytes, quint32* entries)
{
    Cursor in(bytes);
    if (in.u8() != FormatVersion)
        return std::nullopt;
    SaveStamp stamp;
    stamp.id = in.u64();
    stamp.parent = in.u64();
    stamp.replaced = in.u64();
    stamp.produced = in.u64();
    stamp.utcMilliseconds = in.i64();
    stamp.utcOffsetSeconds = in.i32();
    const quint32 count = in.u32();
    stamp.host = in.text();
    stamp.user = in.text();
    stamp.list = in.text();
    const quint32 earlier = in.varint();
    if (earlier > StampEarlier)
        return std::nullopt;
    for (quint32 k = 0; k < earlier && in.ok(); ++k)
        stamp.earlier.push_back(in.u64());
    // A clock's offset from UTC is within a day.
    if (!in.ok() || !in.atEnd() || stamp.id == 0 || stamp.utcOffsetSeconds <= -86400 ||
        stamp.utcOffsetSeconds >= 86400)
        return std::nullopt;
    if (entries)
        *entries = count;
    return stamp;
}

std::optional<std::vector<Seat>> ReadSeats(QByteArrayView bytes, quint32 count)
{
    // Asked before the vector is made, so that a huge count cannot claim memory: 40 bytes hold at
    // most 10 seats.
    if (qint64(count) * SmallestSeat > bytes.size())
        return std::nullopt;
    Cursor in(bytes);
    std::vector<Seat> seats(count);
    for (Seat& seat : seats) {
        const quint8 flags = in.u8();
        seat.position = qint32(in.varint()) - 1;
        seat.afterPosition = (flags & SamePlace) ? seat.position : qint32(in.varint()) - 1;
        // A seat needs a row before or after, and a shared start needs both.
        if (!in.ok() || flags > 63 || !(flags & (HasBefore | HasAfter)) || seat.position < -1 ||
            seat.afterPosition < -1 || ((flags & AfterShares) && (flags & 3) != 3))
            return std::nullopt;
        if (flags & HasBefore) {
            seat.before = in.row();
            if (!seat.before)
                return std::nullopt;
        }
        if (flags & AfterShares) {
            const quint32 shared = in.varint();
            std::optional<Row> rest = in.row();
            // sharedStart never splits a row with an exact text, so one here is refused.
            if (!in.ok() || !rest || rest->exact || shared > quint32(seat.before->bytes.size()) ||
                seat.before->exact)
                return std::nullopt;
            seat.after = Row{seat.before->bytes.first(shared) + rest->bytes, std::nullopt};
        } else if (flags & HasAfter) {
            seat.after = in.row();
            if (!seat.after)
                return std::nullopt;
        }
        for (const std::pair<quint8, std::optional<Row>*>& row :
             {std::pair(HasPrevious, &seat.previous), std::pair(HasNext, &seat.next)}) {
            if (!(flags & row.first))
                continue;
            *row.second = in.row();
            if (!*row.second)
                return std::nullopt;
        }
    }
    if (!in.ok() || !in.atEnd())
        return std::nullopt;
    return seats;
}

// A whole-list kind passes with whatever seats it has, none included. The default case is for the
// remaining kinds of one seat, which need the row both before and after.
bool Sound(const Entry& entry)
{
    if (IsWholeList(entry.kind))
        return true;
    if (entry.seats.size() != 1)
        return false;
    const Seat& seat = entry.seats.front();
    switch (entry.kind) {
    case Kind::Added:
        return !seat.before && seat.after;
    case Kind::Deleted:
        return seat.before && !seat.after;
    default:
        return seat.before && seat.after;
    }
}

// The kind is checked against its range before the cast to Kind, since the byte could hold any
// value.
std::optional<Entry> ReadEntry(QByteArrayView bytes)
{
    Cursor in(bytes);
    const quint8 kind = in.u8();
    const quint32 count = in.varint();
    if (!in.ok() || kind < 1 || kind > LastKind)
        return std::nullopt;
    // ReadSeats wants the rest of the bytes used up, so anything after the last seat refuses the
    // entry.
    std::optional<std::vector<Seat>> seats = ReadSeats(bytes.sliced(in.at()), count);
    if (!seats)
        return std::nullopt;
    Entry entry{Kind(kind), std::move(*seats)};
    return Sound(entry) ? std::optional<Entry>(std::move(entry)) : std::nullopt;
}

} // namespace History::Records
