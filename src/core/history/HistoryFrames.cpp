#include "HistoryFrames.h"

#include "core/history/HistoryRecords.h"

#include <QtEndian>

namespace History::Frames {

namespace {

using namespace Records;

quint32 headSum(QByteArrayView head)
{
    return quint32(Checksum(head.first(16)));
}

// The bytes of seats [from, to), and where the next part should end.
size_t partEnd(const std::vector<Seat>& seats, size_t from)
{
    qsizetype size = 0;
    size_t to = from;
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
    PutU64(frame, Checksum(body));
    PutU32(frame, headSum(frame));
    frame += body;
    return frame;
}

std::optional<quint32> BodyLength(QByteArrayView head)
{
    if (head.size() < FrameHead || qFromLittleEndian<quint32>(head.data()) != Sync ||
        qFromLittleEndian<quint32>(head.data() + 16) != headSum(head))
        return std::nullopt;
    const quint32 length = qFromLittleEndian<quint32>(head.data() + 4);
    if (length == 0 || length > MaxBody)
        return std::nullopt;
    return length;
}

bool BodySound(QByteArrayView head, QByteArrayView body)
{
    return Checksum(body) == qFromLittleEndian<quint64>(head.data() + 8);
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
        PutU64(body, stamp.id);
        PutU64(body, quint64(atFileEnd));
        PutU32(body, ordinal);
        PutU8(body, quint8(entry.kind));
        PutU32(body, quint32(entry.seats.size()));
        PutU32(body, inParts ? quint32(ends.size()) : 0);
        if (!inParts)
            AppendSeats(body, entry.seats, 0, entry.seats.size());
        out += Frame(body);
        size_t from = 0;
        for (quint32 part = 0; inParts && part < ends.size(); ++part) {
            QByteArray partBody;
            PutU8(partBody, quint8(Type::Part));
            PutU64(partBody, stamp.id);
            PutU32(partBody, ordinal);
            PutU32(partBody, part);
            PutU32(partBody, quint32(ends[part] - from));
            AppendSeats(partBody, entry.seats, from, ends[part]);
            out += Frame(partBody);
            from = ends[part];
        }
        ++ordinal;
    }
    saveBody[0] = char(quint8(Type::SaveEnd));
    out += Frame(saveBody);
    return out;
}

std::optional<EntryHead> ReadEntryHead(QByteArrayView body)
{
    Cursor in(body);
    if (in.u8() != quint8(Type::Entry))
        return std::nullopt;
    EntryHead head;
    head.save = in.u64();
    head.saveAt = in.i64();
    head.ordinal = in.u32();
    const quint8 kind = in.u8();
    head.seats = in.u32();
    head.parts = in.u32();
    head.seatsAt = in.at();
    if (!in.ok() || kind < 1 || kind > LastKind || head.saveAt < FileMagicSize || head.seats == 0 ||
        (head.parts > 0 && !in.atEnd()) ||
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
    head.save = in.u64();
    head.ordinal = in.u32();
    head.part = in.u32();
    head.seats = in.u32();
    head.seatsAt = in.at();
    if (!in.ok() || head.seats == 0)
        return std::nullopt;
    return head;
}

} // namespace History::Frames
