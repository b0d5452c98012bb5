/*
 * Writes a save as a run of frames and reads the heads of frames and bodies back. The save's stamp
 * comes first, then every entry, followed by its parts when its seats are too many for one body.
 * Entries and parts repeat the place of their save and the entry's ordinal, which ties them
 * together on reading. BodyLength has to accept a head before BodySound is asked about the body,
 * and both come before reading what the body says.
 */
#include "HistoryFrames.h"

#include "core/history/HistoryRecords.h"

#include <QtEndian>

namespace History::Frames {

namespace {

using namespace Records;

quint32 headSum(QByteArrayView head)
{
    return quint32(Checksum(head.first(12)));
}

// The bytes of seats [from, to), and where the next part should end.
size_t partEnd(const std::vector<Seat>& seats, size_t from)
{
    qsizetype size = 0;
    size_t to = from;
    // At least one seat is taken, or the loop in SaveFrames would never move on. The size is an
    // estimate, with rows counted at half their length: a seat with 100 bytes before and after
    // counts 2 * (50 + 8) + 9 = 125, so a part closes after 2098 such seats.
    while (to < seats.size() && (to == from || size < PartBytes)) {
        for (const std::optional<Row>* row : {&seats[to].before, &seats[to].after})
            if (*row)
                size += (*row)->bytes.size() / 2 + 8;
        size += 9;
        ++to;
    }
    return to;
}

} // namespace

QByteArray Frame(const QByteArray& body)
{
    QByteArray frame;
    frame.reserve(FrameHead + body.size());
    PutU32(frame, Sync);
    PutU32(frame, quint32(body.size()));
    PutU32(frame, quint32(Checksum(body)));
    PutU32(frame, headSum(frame));
    frame += body;
    return frame;
}

std::optional<quint32> BodyLength(QByteArrayView head)
{
    // The size check keeps the reads inside head, and the head's own sum is compared before the
    // length is used, so a damaged length does not decide how much is read.
    if (head.size() < FrameHead || qFromLittleEndian<quint32>(head.data()) != Sync ||
        qFromLittleEndian<quint32>(head.data() + 12) != headSum(head))
        return std::nullopt;
    const quint32 length = qFromLittleEndian<quint32>(head.data() + 4);
    if (length == 0 || length > MaxBody)
        return std::nullopt;
    return length;
}

bool BodySound(QByteArrayView head, QByteArrayView body)
{
    return quint32(Checksum(body)) == qFromLittleEndian<quint32>(head.data() + 8);
}

QByteArray SaveFrames(const SaveStamp& stamp, const std::vector<Entry>& entries, qint64 atFileEnd)
{
    QByteArray saveBody;
    PutU8(saveBody, quint8(Type::Save));
    saveBody += Stamp(stamp, quint32(entries.size()));
    QByteArray out = Frame(saveBody);
    quint32 ordinal = 0;
    for (const Entry& entry : entries) {
        // Where the parts of a large entry end; a small one has its seats inline.
        std::vector<size_t> ends;
        for (size_t from = 0; from < entry.seats.size();) {
            from = partEnd(entry.seats, from);
            ends.push_back(from);
        }
        const bool inParts = ends.size() > 1;
        QByteArray body;
        PutU8(body, quint8(Type::Entry));
        // The place fits 32 bits because a file stops at MaxFileBytes, 2^32 - 1. It is the start
        // of the stamp's frame, not of this entry's.
        PutVarint(body, quint32(atFileEnd));
        PutVarint(body, ordinal);
        PutU8(body, quint8(entry.kind));
        PutVarint(body, quint32(entry.seats.size()));
        PutVarint(body, inParts ? quint32(ends.size()) : 0);
        if (!inParts)
            AppendSeats(body, entry.seats, 0, entry.seats.size());
        out += Frame(body);
        size_t from = 0;
        // With ends {2098, 3000} part 0 carries 2098 seats and part 1 the other 902.
        for (quint32 part = 0; inParts && part < ends.size(); ++part) {
            QByteArray partBody;
            PutU8(partBody, quint8(Type::Part));
            PutVarint(partBody, quint32(atFileEnd));
            PutVarint(partBody, ordinal);
            PutVarint(partBody, part);
            PutVarint(partBody, quint32(ends[part] - from));
            AppendSeats(partBody, entry.seats, from, ends[part]);
            out += Frame(partBody);
            from = ends[part];
        }
        ++ordinal;
    }
    return out;
}

namespace {

// A varint at at of bytes, moving at past it; false when it runs past the end.
bool varintAt(QByteArrayView bytes, qsizetype& at, quint32* value)
{
    // Seven bits a byte, lowest first: AC 02 is 0x2C + (2 << 7) = 300.
    quint32 read = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (at >= bytes.size())
            return false;
        const quint8 byte = quint8(bytes[at++]);
        // The fifth byte has room for 4 bits only, as 28 are filled already; a larger one would
        // overflow or ask for a sixth.
        if (shift == 28 && byte > 0x0F)
            return false;
        read |= quint32(byte & 0x7F) << shift;
        if (!(byte & 0x80)) {
            *value = read;
            return true;
        }
    }
    return false;
}

} // namespace

// Read for every entry of a history as it is listed: by hand, not by Cursor.
std::optional<EntryHead> ReadEntryHead(QByteArrayView body)
{
    if (body.size() < 6 || quint8(body[0]) != quint8(Type::Entry))
        return std::nullopt;
    EntryHead head;
    qsizetype at = 1;
    quint32 saveAt = 0;
    if (!varintAt(body, at, &saveAt) || !varintAt(body, at, &head.ordinal) || at >= body.size())
        return std::nullopt;
    const quint8 kind = quint8(body[at++]);
    if (!varintAt(body, at, &head.seats) || !varintAt(body, at, &head.parts))
        return std::nullopt;
    head.saveAt = qint64(saveAt);
    head.seatsAt = at;
    // A save cannot start inside the file's magic, an entry in parts ends with its head, and a
    // part holds at least one seat, so there are no more parts than seats.
    if (kind < 1 || kind > LastKind || head.saveAt < FileMagicSize || head.seats == 0 ||
        (head.parts > 0 && at != body.size()) ||
        (!IsWholeList(Kind(kind)) && (head.seats != 1 || head.parts != 0)) || head.parts > head.seats)
        return std::nullopt;
    head.kind = Kind(kind);
    return head;
}

std::optional<PartHead> ReadPartHead(QByteArrayView body)
{
    Cursor in(body);
    if (in.u8() != quint8(Type::Part))
        return std::nullopt;
    PartHead head;
    head.saveAt = qint64(in.varint());
    head.ordinal = in.varint();
    head.part = in.varint();
    head.seats = in.varint();
    head.seatsAt = in.at();
    // Asked once for all the reads above; which entry the part belongs to is told by its place and
    // ordinal, not checked here.
    if (!in.ok() || head.seats == 0)
        return std::nullopt;
    return head;
}

} // namespace History::Frames
