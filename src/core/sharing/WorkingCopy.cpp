#include "WorkingCopy.h"

#include "core/files/Clock.h"
#include "core/files/FileStore.h"
#include "core/files/Workstation.h"
#include "core/sharing/Presence.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char Suffix[] = ".w";
constexpr quint32 Magic = 0x564C4D57; // "VLMW"
// Version 2: a record per change, naming the loaded rows it stands by.
constexpr quint32 Version = 2;
// A file of versions appended one after another, each a frame: its length,
// a checksum and the bytes of one copy as Serialize makes them. The last
// whole frame is the copy; a frame cut short by a crash is not read.
constexpr quint32 FramesMagic = 0x564C4D46; // "VLMF"
constexpr qsizetype FrameHead = 12;
// A frame may instead carry a version as it differs from an earlier whole
// one in the same file, its base: the new header, then each record either
// the base's record at an index or the record's own bytes. With many rows
// changed on screen, a change then writes one record, not all of them.
constexpr quint32 DeltaMagic = 0x564C4D44; // "VLMD"
constexpr qint32 OwnBytes = -1;
// A version is written whole again after this many written against one
// base, so a damaged base costs at most the versions since the one before.
constexpr int DeltasPerBase = 16;
// The file is made anew, holding the newest version alone, once appending
// would take it past 1 MB, or past twice that version's size for a larger one.
constexpr qsizetype FramesPerFile = 2;
constexpr qsizetype SmallFile = 1024 * 1024;
// A working copy holds the changes of one screen; anything larger is not one.
constexpr qint64 MaxBytes = 256 * 1024 * 1024;
constexpr qint64 DayMilliseconds = 24LL * 60 * 60 * 1000;

constexpr quint8 EditKind = 1;
constexpr quint8 AdditionKind = 2;

using RowMerge::Changes;

// --- rows and records ------------------------------------------------------

void writeRow(QDataStream& out, const RowList& rows, int row)
{
    const RowList::Row r = rows.rowAt(row);
    out << QByteArray(r.bytes.data(), r.bytes.size()) << bool(r.exact);
    if (r.exact)
        out << *r.exact;
}

struct Row {
    QByteArray bytes;
    bool hasExact = false;
    QString exact;
};

// Rows are lines: a line end or a NUL in one would split it on saving.
bool readRow(QDataStream& in, Row& row)
{
    in >> row.bytes >> row.hasExact;
    if (row.hasExact)
        in >> row.exact;
    return in.status() == QDataStream::Ok && !row.bytes.contains('\r') && !row.bytes.contains('\n') &&
           !row.bytes.contains('\0') && !row.exact.contains(QLatin1Char('\r')) &&
           !row.exact.contains(QLatin1Char('\n')) && !row.exact.contains(QChar(0));
}

void startRecord(quint8 kind, const RowList& rows, const std::vector<std::pair<int, int>>& named,
                 QDataStream& out)
{
    out << kind << quint32(named.size());
    for (const auto& [position, row] : named) {
        out << qint32(position);
        writeRow(out, rows, row);
    }
}

QByteArray editRecord(const Changes& changes, const Changes::Edit& edit)
{
    std::vector<std::pair<int, int>> named;
    for (int k = edit.position - 1; k <= edit.position + 1; ++k)
        if (const int row = changes.loadedRow(k); row >= 0)
            named.emplace_back(k, row);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    startRecord(EditKind, changes.rows(), named, out);
    out << qint32(edit.position) << bool(edit.after < 0);
    if (edit.after >= 0)
        writeRow(out, changes.rows(), edit.after);
    return bytes;
}

QByteArray additionRecord(const Changes& changes, const Changes::Addition& addition)
{
    std::vector<std::pair<int, int>> named;
    for (const int k : {addition.follows, addition.precedes})
        if (const int row = k < 0 ? -1 : changes.loadedRow(k); row >= 0)
            named.emplace_back(k, row);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    startRecord(AdditionKind, changes.rows(), named, out);
    out << qint32(addition.follows) << qint32(addition.precedes);
    writeRow(out, changes.rows(), addition.row);
    return bytes;
}

// One record read back: the loaded rows it names and its change.
struct Record {
    quint8 kind = 0;
    std::vector<std::pair<qint32, Row>> named;
    qint32 position = -1; // an edit's row; an addition's follows
    qint32 precedes = -1;
    bool deleted = false;
    Row row; // what the edit made, or the row added

    const Row* namedAt(qint32 at) const
    {
        for (const auto& [p, r] : named)
            if (p == at)
                return &r;
        return nullptr;
    }
};

bool readRecord(QDataStream& in, Record& record)
{
    quint32 count = 0;
    in >> record.kind >> count;
    // A record names at most the three rows about an edit.
    if (in.status() != QDataStream::Ok || (record.kind != EditKind && record.kind != AdditionKind) ||
        count > 3)
        return false;
    record.named.resize(count);
    for (auto& [position, row] : record.named) {
        in >> position;
        if (position < 0 || !readRow(in, row))
            return false;
    }
    if (record.kind == EditKind) {
        in >> record.position >> record.deleted;
        if (in.status() != QDataStream::Ok || record.namedAt(record.position) == nullptr)
            return false;
        return record.deleted || readRow(in, record.row);
    }
    in >> record.position >> record.precedes;
    if (in.status() != QDataStream::Ok || record.position < -1 || record.precedes < -1 ||
        (record.position >= 0 && record.namedAt(record.position) == nullptr) ||
        (record.precedes >= 0 && record.namedAt(record.precedes) == nullptr) ||
        (record.position >= 0 && record.precedes >= 0 && record.position >= record.precedes))
        return false;
    return readRow(in, record.row);
}

int addRow(Changes& changes, const Row& row)
{
    return changes.addRow(row.bytes, row.hasExact ? &row.exact : nullptr);
}

bool sameRow(const Changes& changes, int at, const Row& row)
{
    const RowList::Row known = changes.rows().rowAt(at);
    if (row.hasExact != (known.exact != nullptr))
        return false;
    return row.hasExact ? *known.exact == row.exact : known.bytes == QByteArrayView(row.bytes);
}

// Adds a record to changes; false when it disagrees with the records before
// it (a loaded row named with two contents, a row edited twice).
bool addRecord(Changes& changes, const Record& record)
{
    for (const auto& [position, row] : record.named) {
        const int known = changes.loadedRow(position);
        if (known >= 0) {
            if (!sameRow(changes, known, row))
                return false;
        } else {
            changes.addLoaded(position, addRow(changes, row));
        }
    }
    if (record.kind == EditKind) {
        for (const Changes::Edit& edit : changes.edits())
            if (edit.position == record.position)
                return false;
        changes.addEdit(record.position, record.deleted ? -1 : addRow(changes, record.row));
    } else {
        changes.addAddition(record.position, record.precedes, addRow(changes, record.row));
    }
    return true;
}

// --- versions and frames ---------------------------------------------------

struct Header {
    QString host;
    Workstation::Process process;
    qint64 written = 0;
    QByteArray loadedVersion;
    quint8 identity = 0;
    quint32 records = 0;
};

QByteArray headerBytes(const QString& host, const Workstation::Process& process, const QDateTime& written,
                       const QByteArray& loadedVersion, RowMerge::Identity identity, int records)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << Magic << Version << host << process.pid << process.boot << process.started
        << written.toMSecsSinceEpoch() << loadedVersion
        << quint8(identity == RowMerge::Identity::WholeRow ? 1 : 0) << quint32(records);
    return bytes;
}

// room: the records follow in the same bytes (a delta's header stands alone).
bool readHeader(QDataStream& in, Header& header, bool room = true)
{
    quint32 magic = 0;
    quint32 version = 0;
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || magic != Magic || version != Version)
        return false;
    in >> header.host >> header.process.pid >> header.process.boot >> header.process.started >>
        header.written >> header.loadedVersion >> header.identity >> header.records;
    // Each record takes at least 5 bytes.
    return in.status() == QDataStream::Ok && header.identity <= 1 &&
           (!room || qint64(header.records) * 5 <= in.device()->bytesAvailable());
}

// Tells a frame cut short or left half-written from a whole one: a 64-bit
// multiply-and-fold over the bytes, eight at a time (a working copy of a
// thousand bookings is rewritten at every change).
quint64 checksum(QByteArrayView bytes)
{
    constexpr quint64 Multiplier = 0x9E3779B97F4A7C15ull;
    quint64 sum = 0x56454C4D4F524121ull ^ quint64(bytes.size());
    const auto mix = [&sum](quint64 word) {
        sum = (sum ^ word) * Multiplier;
        sum ^= sum >> 29;
    };
    qsizetype at = 0;
    for (; at + 8 <= bytes.size(); at += 8)
        mix(qFromLittleEndian<quint64>(bytes.data() + at));
    quint64 tail = 0;
    for (qsizetype k = 0; at + k < bytes.size(); ++k)
        tail |= quint64(quint8(bytes[at + k])) << (8 * k);
    mix(tail);
    return sum;
}

QByteArray frameOf(const QByteArray& copy)
{
    QByteArray frame(FrameHead, Qt::Uninitialized);
    qToBigEndian(quint32(copy.size()), frame.data());
    qToBigEndian(checksum(copy), frame.data() + 4);
    return frame + copy;
}

bool soundFrame(QByteArrayView frame)
{
    return checksum(frame.sliced(FrameHead)) == qFromBigEndian<quint64>(frame.data() + 4);
}

bool isDelta(QByteArrayView frame)
{
    return frame.size() >= FrameHead + 4 && qFromBigEndian<quint32>(frame.data() + FrameHead) == DeltaMagic;
}

// A whole version: its header, then its records, each kept as its bytes (for
// a delta to take) and read.
struct Whole {
    Header header;
    std::vector<QByteArrayView> records;
};

std::optional<Whole> splitWhole(QByteArrayView view)
{
    const QByteArray bytes = QByteArray::fromRawData(view.data(), view.size());
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    Whole whole;
    if (!readHeader(in, whole.header))
        return std::nullopt;
    for (quint32 k = 0; k < whole.header.records; ++k) {
        const qint64 start = in.device()->pos();
        Record record;
        if (!readRecord(in, record))
            return std::nullopt;
        whole.records.push_back(view.sliced(start, in.device()->pos() - start));
    }
    if (!in.atEnd())
        return std::nullopt;
    return whole;
}

// A delta frame's header and its records: each an index into its base, or
// its own bytes.
struct Delta {
    qint64 baseAt = 0;
    quint64 baseSum = 0;
    QByteArray header;
    std::vector<std::pair<qint32, QByteArrayView>> records; // index, or OwnBytes and the bytes
};

std::optional<Delta> splitDelta(QByteArrayView frame, qint64 frameAt)
{
    const QByteArray bytes = QByteArray::fromRawData(frame.data() + FrameHead, frame.size() - FrameHead);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint32 version = 0;
    quint32 count = 0;
    Delta delta;
    in >> magic >> version >> delta.baseAt >> delta.baseSum >> delta.header >> count;
    // Each record takes at least 4 bytes; the base stands before the frame.
    if (in.status() != QDataStream::Ok || magic != DeltaMagic || version != Version || delta.baseAt < 4 ||
        delta.baseAt > frameAt - FrameHead || qint64(count) * 4 > in.device()->bytesAvailable())
        return std::nullopt;
    for (quint32 k = 0; k < count; ++k) {
        qint32 index = OwnBytes;
        in >> index;
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        if (index != OwnBytes) {
            delta.records.emplace_back(index, QByteArrayView());
            continue;
        }
        quint32 length = 0;
        in >> length;
        const qint64 start = in.device()->pos();
        if (in.status() != QDataStream::Ok || qint64(length) > bytes.size() - start)
            return std::nullopt;
        in.skipRawData(int(length));
        delta.records.emplace_back(OwnBytes, QByteArrayView(bytes.constData() + start, length));
    }
    if (!in.atEnd())
        return std::nullopt;
    return delta;
}

// The records of a delta over its base: each base record taken at most
// once, so a hostile file cannot make a copy larger than the two frames.
std::optional<std::vector<QByteArrayView>> recordsOver(const Delta& delta,
                                                       const std::vector<QByteArrayView>& base)
{
    std::vector<bool> used(base.size(), false);
    std::vector<QByteArrayView> records;
    records.reserve(delta.records.size());
    for (const auto& [index, own] : delta.records) {
        if (index == OwnBytes) {
            records.push_back(own);
            continue;
        }
        if (index < 0 || size_t(index) >= base.size() || used[size_t(index)])
            return std::nullopt;
        used[size_t(index)] = true;
        records.push_back(base[size_t(index)]);
    }
    return records;
}

std::optional<WorkingCopy::Copy> copyOf(const Header& header, const std::vector<QByteArrayView>& records)
{
    WorkingCopy::Copy copy;
    copy.host = header.host;
    copy.process = header.process;
    copy.written = QDateTime::fromMSecsSinceEpoch(header.written);
    copy.loadedVersion = header.loadedVersion;
    copy.changes =
        Changes(header.identity == 1 ? RowMerge::Identity::WholeRow : RowMerge::Identity::SeatField);
    for (const QByteArrayView bytes : records) {
        const QByteArray raw = QByteArray::fromRawData(bytes.data(), bytes.size());
        QDataStream in(raw);
        in.setVersion(QDataStream::Qt_6_4);
        Record record;
        if (!readRecord(in, record) || !in.atEnd() || !addRecord(copy.changes, record))
            return std::nullopt;
    }
    return copy;
}

std::optional<Header> headerOf(const QByteArray& bytes, quint32 records)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    Header header;
    if (!readHeader(in, header, false) || !in.atEnd() || header.records != records)
        return std::nullopt;
    return header;
}

// The frames of a file of versions, found by their lengths alone from
// offset on: where each starts and its bytes. A frame of no bytes ends them
// (a file zeroed by a power cut): no version is empty.
std::vector<std::pair<qint64, QByteArrayView>> framesOf(QByteArrayView bytes, qint64 offset, qint64* end)
{
    std::vector<std::pair<qint64, QByteArrayView>> frames;
    qint64 at = offset;
    while (bytes.size() - (at - offset) >= FrameHead) {
        const quint32 length = qFromBigEndian<quint32>(bytes.data() + (at - offset));
        if (length == 0 || qint64(length) > bytes.size() - (at - offset) - FrameHead)
            break;
        frames.emplace_back(at, bytes.sliced(at - offset, FrameHead + length));
        at += FrameHead + length;
    }
    *end = at;
    return frames;
}

// The newest sound version of a file of frames, checked from the last frame
// back: only the last ones written can be cut short or damaged. Only so many
// frames back are looked at, so a hostile file of tiny frames costs no time.
std::optional<WorkingCopy::Copy> parseFrames(QByteArrayView bytes)
{
    constexpr size_t Looked = 2 * DeltasPerBase + 4;
    qint64 end = 0;
    const auto frames = framesOf(bytes.sliced(4), 4, &end);
    for (size_t back = 1; back <= std::min(frames.size(), Looked); ++back) {
        const auto& [at, frame] = frames[frames.size() - back];
        if (!soundFrame(frame))
            continue;
        if (!isDelta(frame)) {
            if (const std::optional<Whole> whole = splitWhole(frame.sliced(FrameHead)))
                if (std::optional<WorkingCopy::Copy> copy = copyOf(whole->header, whole->records))
                    return copy;
            continue;
        }
        const std::optional<Delta> delta = splitDelta(frame, at);
        if (!delta || delta->baseAt + FrameHead > at)
            continue;
        const QByteArrayView rest = bytes.sliced(delta->baseAt);
        const quint32 baseLength = qFromBigEndian<quint32>(rest.data());
        if (baseLength == 0 || qint64(baseLength) + FrameHead > at - delta->baseAt)
            continue;
        const QByteArrayView baseFrame = rest.first(FrameHead + baseLength);
        if (qFromBigEndian<quint64>(baseFrame.data() + 4) != delta->baseSum || !soundFrame(baseFrame) ||
            isDelta(baseFrame))
            continue;
        const std::optional<Whole> base = splitWhole(baseFrame.sliced(FrameHead));
        if (!base)
            continue;
        const std::optional<std::vector<QByteArrayView>> records = recordsOver(*delta, base->records);
        if (!records)
            continue;
        const std::optional<Header> header = headerOf(delta->header, quint32(records->size()));
        if (!header)
            continue;
        if (std::optional<WorkingCopy::Copy> copy = copyOf(*header, *records))
            return copy;
    }
    return std::nullopt;
}

// --- this program's own copies ----------------------------------------------

// This program's working copies, each kept open (and held) to append the
// next version to: one write where replacing the file would make and rename
// one, which on a busy folder costs ten times as much.
struct OpenCopy {
    int fd = -1;
    qint64 end = 0;
    // The last whole version in the file, which later ones are written
    // against: where its frame starts, its checksum and its records.
    qint64 baseAt = 0;
    quint64 baseSum = 0;
    QList<QByteArray> baseRecords;
    QHash<QByteArray, qint32> baseIndex;
    int deltas = 0;
};

std::mutex& openCopiesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<QString, OpenCopy>& openCopies()
{
    static std::map<QString, OpenCopy> copies;
    return copies;
}

bool writeAt(int fd, QByteArrayView bytes, qint64 at)
{
    while (!bytes.isEmpty()) {
        const ssize_t done =
            FileStore::Retry([&] { return ::pwrite(fd, bytes.data(), size_t(bytes.size()), at); });
        if (done <= 0)
            return false;
        bytes = bytes.sliced(done);
        at += done;
    }
    return true;
}

// One version of a working copy: its header and its records, whose
// concatenation is the copy as Serialize makes it.
struct CopyParts {
    QByteArray header;
    QList<QByteArray> records;

    qsizetype size() const
    {
        qsizetype total = header.size();
        for (const QByteArray& record : records)
            total += record.size();
        return total;
    }
    QByteArray whole() const
    {
        QByteArray bytes;
        bytes.reserve(size());
        bytes += header;
        for (const QByteArray& record : records)
            bytes += record;
        return bytes;
    }
};

// version as it differs from the open file's base, or nothing when that
// would not save at least half of writing it whole, or the base has had
// its share of deltas.
std::optional<QByteArray> deltaOf(const OpenCopy& open, const CopyParts& version, qsizetype wholeSize)
{
    if (open.baseRecords.isEmpty() || open.deltas >= DeltasPerBase)
        return std::nullopt;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << DeltaMagic << Version << qint64(open.baseAt) << open.baseSum << version.header
        << quint32(version.records.size());
    std::vector<bool> used(size_t(open.baseRecords.size()), false);
    for (const QByteArray& record : version.records) {
        const qint32 index = open.baseIndex.value(record, OwnBytes);
        if (index != OwnBytes && !used[size_t(index)]) {
            used[size_t(index)] = true;
            out << index;
        } else {
            out << OwnBytes << quint32(record.size());
            out.writeRawData(record.constData(), int(record.size()));
        }
        if (bytes.size() > wholeSize / 2)
            return std::nullopt;
    }
    return bytes;
}

void takeAsBase(OpenCopy& open, const CopyParts& version, qint64 at, quint64 sum)
{
    open.baseAt = at;
    open.baseSum = sum;
    open.baseRecords = version.records;
    open.baseIndex.clear();
    open.baseIndex.reserve(version.records.size());
    for (qsizetype k = 0; k < version.records.size(); ++k)
        open.baseIndex.insert(version.records[k], qint32(k));
    open.deltas = 0;
}

// The file at path is still the one this program holds open.
bool stillOurs(const OpenCopy& open, const QString& path)
{
    struct stat byDescriptor {};
    struct stat byName {};
    const QByteArray name = QFile::encodeName(path);
    return ::fstat(open.fd, &byDescriptor) == 0 && ::lstat(name.constData(), &byName) == 0 &&
           byDescriptor.st_nlink > 0 && byDescriptor.st_dev == byName.st_dev &&
           byDescriptor.st_ino == byName.st_ino;
}

// Appends version to this program's file at path, or makes the file anew
// with it alone: when there is none yet, when it was removed or replaced
// behind this program's back, or when it has grown enough.
bool keep(const QString& path, const CopyParts& version, FileStore::WriteFailure* failure)
{
    const qsizetype wholeSize = version.size();
    std::lock_guard lock(openCopiesMutex());
    OpenCopy& open = openCopies()[path];
    bool replacingOurs = false;
    if (open.fd >= 0) {
        const bool same = stillOurs(open, path);
        const std::optional<QByteArray> delta = same ? deltaOf(open, version, wholeSize) : std::nullopt;
        const QByteArray frame = frameOf(delta ? *delta : version.whole());
        const bool roomLeft =
            open.end + frame.size() <= std::max(SmallFile, FramesPerFile * (FrameHead + wholeSize));
        if (same && roomLeft) {
            if (writeAt(open.fd, frame, open.end)) {
                if (delta)
                    ++open.deltas;
                else
                    takeAsBase(open, version, open.end, qFromBigEndian<quint64>(frame.constData() + 4));
                open.end += frame.size();
                FileStore::SyncLater(path);
                return true;
            }
            // Nothing half-written stays behind for the next version to follow.
            (void)::ftruncate(open.fd, open.end);
        }
        replacingOurs = same;
    } else if (FileStore::Exists(path)) {
        // A file of this name that this program did not make is another
        // program's: never written over.
        if (failure) {
            *failure = {};
            failure->cause = FileStore::WriteFailure::Cause::System;
            failure->code = EEXIST;
        }
        return false;
    }
    const QByteArray frame = frameOf(version.whole());
    QByteArray whole(4, Qt::Uninitialized);
    qToBigEndian(FramesMagic, whole.data());
    whole += frame;
    // A file that holds earlier versions is replaced synced, so that a power
    // cut leaves it or its successor, never neither; a first one need not
    // keep the screen waiting. The old file stays held until the new one is
    // in its place.
    const int fd = FileStore::ReplaceHeld(
        path, whole, replacingOurs ? FileStore::HeldSync::Now : FileStore::HeldSync::Later, failure);
    if (fd < 0)
        return false;
    if (open.fd >= 0)
        ::close(open.fd);
    open = OpenCopy();
    open.fd = fd;
    open.end = whole.size();
    takeAsBase(open, version, 4, qFromBigEndian<quint64>(frame.constData() + 4));
    return true;
}

// This program's version made of records.
CopyParts versionOfRecords(RowMerge::Identity identity, const QList<QByteArray>& records,
                           const QByteArray& loadedVersion)
{
    CopyParts version;
    version.header = headerBytes(Workstation::HostName(), Workstation::Self(), Clock::NowUtc(),
                                 loadedVersion, identity, int(records.size()));
    version.records = records;
    return version;
}

// --- others' copies ------------------------------------------------------

QString folderOf(const QString& dataPath)
{
    return QFileInfo(dataPath).path();
}

// Every working copy's file beside dataPath but the one named skipped. The
// folder is read entry by entry, names compared as bytes and without regard
// to letter case (a share may have changed it): a desk looks here before
// every booking.
QStringList copyFiles(const QString& dataPath, const QString& skipped = QString())
{
    const QFileInfo pattern(FileStore::SideFilePath(dataPath, u"-"));
    const QByteArray prefix = QFile::encodeName(pattern.fileName());
    const size_t suffixLength = std::strlen(Suffix);
    QList<QByteArray> names;
    if (DIR* folder = ::opendir(QFile::encodeName(pattern.path()).constData())) {
        while (const dirent* entry = ::readdir(folder)) {
            const size_t length = std::strlen(entry->d_name);
            if (length > size_t(prefix.size()) + suffixLength &&
                ::strncasecmp(entry->d_name, prefix.constData(), size_t(prefix.size())) == 0 &&
                ::strcasecmp(entry->d_name + length - suffixLength, Suffix) == 0)
                names.append(QByteArray(entry->d_name, qsizetype(length)));
        }
        ::closedir(folder);
    }
    std::sort(names.begin(), names.end());
    QStringList paths;
    for (const QByteArray& rawName : names) {
        const QString name = QFile::decodeName(rawName);
        if (name != skipped)
            paths.append(pattern.path() + QLatin1Char('/') + name);
    }
    return paths;
}

// Whether a copy of this workstation's was left by a program that stopped:
// its file no longer held, or, on a file system that keeps no locks, its
// program gone.
bool abandonedHere(const QString& path, const WorkingCopy::Copy& copy)
{
    if (copy.host != Workstation::HostName())
        return false;
    const std::optional<bool> held = FileStore::HeldByWriter(path);
    return held ? !*held : Workstation::Gone(copy.process);
}

// What a version of another desk's copy holds, record by record: the edits'
// rows before and after, for a look by seat name (an addition holds nothing).
struct HoldRecord {
    QByteArray seat;
    QByteArray before;
    std::optional<QString> after;
};
using HoldRecords = std::vector<std::shared_ptr<const HoldRecord>>;

std::shared_ptr<const HoldRecord> holdOf(QByteArrayView bytes, RowMerge::Identity identity)
{
    const QByteArray raw = QByteArray::fromRawData(bytes.data(), bytes.size());
    QDataStream in(raw);
    in.setVersion(QDataStream::Qt_6_4);
    Record record;
    if (!readRecord(in, record) || record.kind != EditKind)
        return nullptr;
    const Row* before = record.namedAt(record.position);
    RowList rows;
    if (before->hasExact)
        rows.append(before->exact);
    else
        rows.appendBytes(before->bytes);
    auto hold = std::make_shared<HoldRecord>();
    hold->seat = RowMerge::SeatOf(rows, 0, identity);
    hold->before = before->bytes;
    if (!record.deleted) {
        RowList after;
        if (record.row.hasExact)
            after.append(record.row.exact);
        else
            after.appendBytes(record.row.bytes);
        hold->after = after.at(0);
    }
    return hold;
}

// Another desk's copy as last read: the file's status then, how far its
// frames were read, its newest sound version, and the whole versions a
// later delta may be written against.
struct Watched {
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = -1;
    struct timespec modified {};
    qint64 scanned = 0;
    std::optional<Header> header;
    HoldRecords holds;
    struct Base {
        quint64 sum = 0;
        std::vector<QByteArray> records; // their bytes, for a delta to take
        HoldRecords holds;
    };
    std::map<qint64, Base> bases; // by where their frame starts; the last two
};

class Watch {
public:
    static Watch& instance()
    {
        static Watch watch;
        return watch;
    }

    // The newest version of the copy at path, read as little as its change
    // allows; nothing for a file that holds no sound version.
    const Watched* refresh(const QString& path, RowMerge::Identity identity)
    {
        const QByteArray name = QFile::encodeName(path);
        const int fd = FileStore::Retry(
            [&] { return ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
        if (fd < 0) {
            m_files.erase(path);
            return nullptr;
        }
        struct stat info {};
        const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= MaxBytes;
        Watched& seen = m_files[path];
        if (!regular) {
            ::close(fd);
            m_files.erase(path);
            return nullptr;
        }
        const bool sameFile = seen.size >= 0 && seen.device == info.st_dev && seen.inode == info.st_ino;
        if (sameFile && seen.size == info.st_size && seen.modified.tv_sec == info.st_mtim.tv_sec &&
            seen.modified.tv_nsec == info.st_mtim.tv_nsec) {
            ::close(fd);
            return seen.header ? &seen : nullptr;
        }
        const bool grown =
            sameFile && info.st_size > seen.size && seen.scanned >= 4 && seen.scanned <= info.st_size;
        if (!(grown && readTail(fd, seen, info.st_size, identity)))
            readWhole(fd, seen, info.st_size, identity);
        seen.device = info.st_dev;
        seen.inode = info.st_ino;
        seen.size = info.st_size;
        seen.modified = info.st_mtim;
        ::close(fd);
        return seen.header ? &seen : nullptr;
    }

    void forgetAllBut(const QStringList& paths)
    {
        for (auto it = m_files.begin(); it != m_files.end();)
            it = paths.contains(it->first) ? std::next(it) : m_files.erase(it);
    }

private:
    static bool readAt(int fd, QByteArray& bytes, qint64 from, qint64 length)
    {
        bytes.resize(length);
        qint64 filled = 0;
        while (filled < length) {
            const ssize_t got = FileStore::Retry(
                [&] { return ::pread(fd, bytes.data() + filled, size_t(length - filled), from + filled); });
            if (got <= 0)
                return false;
            filled += got;
        }
        return true;
    }

    static std::optional<Watched::Base> baseOf(QByteArrayView frame, RowMerge::Identity identity,
                                               std::optional<Header>* header)
    {
        const std::optional<Whole> whole = splitWhole(frame.sliced(FrameHead));
        if (!whole || !copyOf(whole->header, whole->records))
            return std::nullopt;
        Watched::Base base;
        base.sum = qFromBigEndian<quint64>(frame.data() + 4);
        for (const QByteArrayView record : whole->records) {
            base.records.push_back(record.toByteArray());
            base.holds.push_back(holdOf(record, identity));
        }
        *header = whole->header;
        return base;
    }

    // A version from a frame, against the bases known; false when it is
    // not sound or its base is not known.
    static bool take(Watched& seen, qint64 at, QByteArrayView frame, RowMerge::Identity identity)
    {
        if (!soundFrame(frame))
            return false;
        if (!isDelta(frame)) {
            std::optional<Header> header;
            std::optional<Watched::Base> base = baseOf(frame, identity, &header);
            if (!base)
                return false;
            seen.header = header;
            seen.holds = base->holds;
            seen.bases[at] = std::move(*base);
            while (seen.bases.size() > 2)
                seen.bases.erase(seen.bases.begin());
            return true;
        }
        const std::optional<Delta> delta = splitDelta(frame, at);
        if (!delta)
            return false;
        const auto found = seen.bases.find(delta->baseAt);
        if (found == seen.bases.end() || found->second.sum != delta->baseSum)
            return false;
        std::vector<QByteArrayView> baseRecords(found->second.records.begin(), found->second.records.end());
        const std::optional<std::vector<QByteArrayView>> records = recordsOver(*delta, baseRecords);
        if (!records)
            return false;
        const std::optional<Header> header = headerOf(delta->header, quint32(records->size()));
        if (!header || !copyOf(*header, *records))
            return false;
        HoldRecords holds;
        holds.reserve(records->size());
        for (const auto& [index, own] : delta->records)
            holds.push_back(index == OwnBytes ? holdOf(own, identity) : found->second.holds[size_t(index)]);
        seen.header = header;
        seen.holds = std::move(holds);
        return true;
    }

    // Only the frames appended since the last look; false when they cannot
    // be read that way (then the file is read whole).
    static bool readTail(int fd, Watched& seen, qint64 size, RowMerge::Identity identity)
    {
        QByteArray tail;
        if (!readAt(fd, tail, seen.scanned, size - seen.scanned))
            return false;
        qint64 end = 0;
        const auto frames = framesOf(tail, seen.scanned, &end);
        if (frames.empty())
            return true; // a frame still being written: the version before stands
        Watched next = seen;
        bool taken = false;
        for (const auto& [at, frame] : frames)
            taken = take(next, at, frame, identity) || taken;
        if (!taken)
            return false;
        next.scanned = end;
        seen = std::move(next);
        return true;
    }

    static void readWhole(int fd, Watched& seen, qint64 size, RowMerge::Identity identity)
    {
        seen = Watched();
        QByteArray bytes;
        if (size < 4 || !readAt(fd, bytes, 0, size))
            return;
        // One version alone, not in frames: read whole each time it changes.
        if (qFromBigEndian<quint32>(bytes.constData()) != FramesMagic) {
            if (const std::optional<Whole> whole = splitWhole(bytes);
                whole && copyOf(whole->header, whole->records)) {
                seen.header = whole->header;
                for (const QByteArrayView record : whole->records)
                    seen.holds.push_back(holdOf(record, identity));
            }
            return;
        }
        qint64 end = 0;
        const auto frames = framesOf(QByteArrayView(bytes).sliced(4), 4, &end);
        seen.scanned = end;
        // From the newest frame back, until one reads: its base read first.
        constexpr size_t Looked = 2 * DeltasPerBase + 4;
        for (size_t back = 1; back <= std::min(frames.size(), Looked); ++back) {
            const auto& [at, frame] = frames[frames.size() - back];
            if (isDelta(frame) && soundFrame(frame)) {
                const std::optional<Delta> delta = splitDelta(frame, at);
                if (!delta)
                    continue;
                const auto baseFrame = std::find_if(frames.begin(), frames.end(),
                                                    [&](const auto& f) { return f.first == delta->baseAt; });
                if (baseFrame == frames.end() || !take(seen, baseFrame->first, baseFrame->second, identity))
                    continue;
            }
            if (take(seen, at, frame, identity))
                return;
            seen.header.reset();
        }
        seen.header.reset();
    }

    std::map<QString, Watched> m_files;
};

} // namespace

namespace WorkingCopy {

QString OwnPath(const QString& dataPath)
{
    // Asked for at every change on screen, always of the same list; the
    // name tells the program, so a forked one works its own out again.
    thread_local QString lastData;
    thread_local QString lastOwn;
    thread_local QString lastTag;
    const QString tag = Presence::OwnTag();
    if (dataPath != lastData || tag != lastTag || lastOwn.isEmpty()) {
        lastOwn = FileStore::SideFilePath(dataPath, QStringLiteral("-%1%2").arg(tag, QLatin1String(Suffix)));
        lastData = dataPath;
        lastTag = tag;
    }
    return lastOwn;
}

QList<QByteArray> Records(const RowMerge::Changes& changes)
{
    QList<QByteArray> records;
    records.reserve(qsizetype(changes.count()));
    for (const Changes::Edit& edit : changes.edits())
        records.append(editRecord(changes, edit));
    for (const Changes::Addition& addition : changes.additions())
        records.append(additionRecord(changes, addition));
    return records;
}

QByteArray EditRecord(const RowList& base, const RowList& mine, int position)
{
    return Records(RowMerge::DiffInPlace(base, mine, RowMerge::Identity::SeatField, {position})).value(0);
}

QByteArray SerializeRecords(RowMerge::Identity identity, const QList<QByteArray>& records,
                            const QByteArray& loadedVersion)
{
    return versionOfRecords(identity, records, loadedVersion).whole();
}

bool WriteRecords(const QString& dataPath, RowMerge::Identity identity, const QList<QByteArray>& records,
                  const QByteArray& loadedVersion, FileStore::WriteFailure* failure)
{
    return keep(OwnPath(dataPath), versionOfRecords(identity, records, loadedVersion), failure);
}

bool Write(const QString& dataPath, const RowMerge::Changes& changes, const QByteArray& loadedVersion,
           FileStore::WriteFailure* failure)
{
    return WriteRecords(dataPath, changes.identity(), Records(changes), loadedVersion, failure);
}

void Remove(const QString& dataPath)
{
    const QString own = OwnPath(dataPath);
    std::lock_guard lock(openCopiesMutex());
    const auto found = openCopies().find(own);
    // Gone from the folder before it is let go: nobody finds it unheld and
    // takes it for a stopped program's.
    if (found == openCopies().end()) {
        QFile::remove(own);
        return;
    }
    if (found->second.fd >= 0 && stillOurs(found->second, own))
        QFile::remove(own);
    if (found->second.fd >= 0)
        ::close(found->second.fd);
    openCopies().erase(found);
}

QList<Copy> Abandoned(const QString& dataPath)
{
    QList<Copy> found;
    for (const QString& path : copyFiles(dataPath, QFileInfo(OwnPath(dataPath)).fileName())) {
        const std::optional<QByteArray> bytes = FileStore::ReadAll(path, MaxBytes);
        std::optional<Copy> copy = bytes ? Parse(*bytes) : std::nullopt;
        if (!copy || !abandonedHere(path, *copy))
            continue;
        copy->path = path;
        found.append(std::move(*copy));
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Copy& a, const Copy& b) { return a.written > b.written; });
    return found;
}

void Discard(const Copy& copy)
{
    QFile::remove(copy.path);
}

QList<Held> HeldOf(const QString& dataPath, QByteArrayView seat, RowMerge::Identity identity)
{
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    QList<Held> found;
    const QStringList paths = copyFiles(dataPath, QFileInfo(OwnPath(dataPath)).fileName());
    Watch& watch = Watch::instance();
    watch.forgetAllBut(paths);
    // The file system's time is read off a file made for the moment: only
    // when there is a copy to judge by it.
    std::optional<std::optional<qint64>> now;
    const QString here = Workstation::HostName();
    for (const QString& path : paths) {
        const Watched* copy = watch.refresh(path, identity);
        if (!copy)
            continue;
        const Header& header = *copy->header;
        if (header.host == here) {
            const std::optional<bool> held = FileStore::HeldByWriter(path);
            if (held ? !*held : Workstation::Gone(header.process))
                continue;
        }
        if (!now)
            now = FileStore::FileSystemNow(folderOf(dataPath));
        const qint64 modified = qint64(copy->modified.tv_sec) * 1000 + copy->modified.tv_nsec / 1000000;
        if (*now && **now - modified > DayMilliseconds)
            continue;
        for (const std::shared_ptr<const HoldRecord>& record : copy->holds)
            if (record && record->seat == seat)
                found.append({header.host, header.host == here, record->before, record->after});
    }
    return found;
}

std::optional<Held> HoldOn(const RowList& loaded, int origin, const QList<Held>& held,
                           RowMerge::Identity identity)
{
    if (held.isEmpty() || origin < 0 || origin >= loaded.count())
        return std::nullopt;
    RowList rows;
    for (const Held& hold : held)
        rows.appendBytes(hold.before);
    for (qsizetype k = 0; k < held.size(); ++k)
        if (RowMerge::SameRow(loaded, origin, rows, int(k)))
            return held[k];
    if (RowMerge::CountOfSeat(loaded, RowMerge::SeatOf(loaded, origin, identity), identity) == 1)
        return held.first();
    return std::nullopt;
}

QByteArray Serialize(const Copy& copy)
{
    CopyParts version;
    const QList<QByteArray> records = Records(copy.changes);
    version.header = headerBytes(copy.host, copy.process, copy.written, copy.loadedVersion,
                                 copy.changes.identity(), int(records.size()));
    version.records = records;
    return version.whole();
}

std::optional<Copy> Parse(const QByteArray& bytes)
{
    if (bytes.size() >= 4 && qFromBigEndian<quint32>(bytes.constData()) == FramesMagic)
        return parseFrames(bytes);
    const std::optional<Whole> whole = splitWhole(bytes);
    if (!whole)
        return std::nullopt;
    return copyOf(whole->header, whole->records);
}

} // namespace WorkingCopy
