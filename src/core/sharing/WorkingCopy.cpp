#include "WorkingCopy.h"

#include "core/files/FileStore.h"
#include "core/sharing/Presence.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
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
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char Suffix[] = ".w";
constexpr quint32 Magic = 0x564C4D57; // "VLMW"
constexpr quint32 Version = 1;
// A file of versions appended one after another, each a frame: its length,
// a checksum and the bytes of one copy as Serialize makes them. The last
// whole frame is the copy; a frame cut short by a crash is not read.
constexpr quint32 FramesMagic = 0x564C4D46; // "VLMF"
constexpr qsizetype FrameHead = 12;
// A frame may instead carry a version as it differs from an earlier whole
// one in the same file, its base: the new header, then each seat record
// either the base's record at an index or the record's own bytes. With many
// seats changed on screen, a change then writes one record, not all of them.
constexpr quint32 DeltaMagic = 0x564C4D44; // "VLMD"
constexpr qint32 OwnBytes = -1;
// The file is made anew, holding the newest version alone, once appending
// would take it past 1 MB, or past twice that version's size for a larger
// one: other desks read it whole before each booking.
constexpr qsizetype FramesPerFile = 2;
constexpr qsizetype SmallFile = 1024 * 1024;
// A working copy holds the changes of one screen; anything larger is not one.
constexpr qint64 MaxBytes = 256 * 1024 * 1024;
constexpr qint64 DayMilliseconds = 24LL * 60 * 60 * 1000;

using RowMerge::Changes;
using RowMerge::Key;

void writeKey(QDataStream& out, const Key& key)
{
    out << key.seat << qint32(key.occurrence);
}

bool readKey(QDataStream& in, Key& key)
{
    qint32 occurrence = -1;
    in >> key.seat >> occurrence;
    key.occurrence = occurrence < 0 ? -1 : occurrence;
    return in.status() == QDataStream::Ok;
}

// A row of a seat record: its bytes (and exact text), where it stood and
// the seats around it.
void writeRow(QDataStream& out, const RowList& rows, const Changes::Row& row)
{
    const RowList::Row r = rows.rowAt(row.row);
    out << QByteArray(r.bytes.data(), r.bytes.size()) << bool(r.exact);
    if (r.exact)
        out << *r.exact;
    out << qint32(row.position);
    writeKey(out, row.follows);
    writeKey(out, row.precedes);
}

bool readRows(QDataStream& in, Changes& changes, std::vector<Changes::Row>& rows)
{
    quint32 count = 0;
    in >> count;
    // Each row takes at least 21 bytes: a count beyond what is left is a lie.
    if (in.status() != QDataStream::Ok || qint64(count) * 21 > in.device()->bytesAvailable())
        return false;
    rows.resize(count);
    for (Changes::Row& row : rows) {
        QByteArray bytes;
        bool hasExact = false;
        QString exact;
        qint32 position = -1;
        in >> bytes >> hasExact;
        if (hasExact)
            in >> exact;
        in >> position;
        // Rows are lines: a line end or a NUL in one would split it on saving.
        if (in.status() != QDataStream::Ok || bytes.contains('\r') || bytes.contains('\n') || bytes.contains('\0') ||
            exact.contains(QLatin1Char('\r')) || exact.contains(QLatin1Char('\n')) || exact.contains(QChar(0)) ||
            !readKey(in, row.follows) || !readKey(in, row.precedes))
            return false;
        row.row = changes.addRow(bytes, hasExact ? &exact : nullptr);
        row.position = position;
    }
    return true;
}

QByteArray header(const QString& host, qint64 pid, const QDateTime& written, const QByteArray& loadedVersion,
                  RowMerge::Identity identity, int changedRows, int seats)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << Magic << Version << host << pid << written.toMSecsSinceEpoch() << loadedVersion
        << quint8(identity == RowMerge::Identity::WholeRow ? 1 : 0) << qint32(changedRows) << quint32(seats);
    return bytes;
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

std::optional<WorkingCopy::Copy> parseOne(QByteArrayView bytes, std::vector<qsizetype>* recordEnds = nullptr);
std::optional<WorkingCopy::Copy> parseDelta(QByteArrayView file, QByteArrayView frame);

// The newest sound version of a file of frames. The frames are found by
// their lengths alone and checked from the last one back: only the last one
// written can be cut short or damaged, and a damaged length may make a few
// of what follows look like frames. A frame of no bytes ends them (a file
// zeroed by a power cut): no version is empty. Only so many frames back are
// looked at, so a hostile file of tiny frames costs no memory.
std::optional<WorkingCopy::Copy> parseFrames(QByteArrayView bytes)
{
    constexpr size_t Kept = 16;
    std::array<QByteArrayView, Kept> recent; // a ring of the last frames found
    size_t found = 0;
    qsizetype at = 4;
    while (bytes.size() - at >= FrameHead) {
        const quint32 length = qFromBigEndian<quint32>(bytes.data() + at);
        if (length == 0 || qint64(length) > bytes.size() - at - FrameHead)
            break;
        recent[found++ % Kept] = bytes.sliced(at, FrameHead + length);
        at += FrameHead + length;
    }
    for (size_t back = 1; back <= std::min(found, Kept); ++back) {
        const QByteArrayView frame = recent[(found - back) % Kept];
        const QByteArrayView copy = frame.sliced(FrameHead);
        if (checksum(copy) != qFromBigEndian<quint64>(frame.data() + 4))
            continue;
        const bool delta = copy.size() >= 4 && qFromBigEndian<quint32>(copy.data()) == DeltaMagic;
        if (std::optional<WorkingCopy::Copy> parsed = delta ? parseDelta(bytes, frame) : parseOne(copy))
            return parsed;
    }
    return std::nullopt;
}

// This process's working copies, each kept open to append the next version
// to: one write where replacing the file would make and rename one, which
// on a busy folder costs ten times as much.
struct OpenCopy {
    int fd = -1;
    qint64 end = 0;
    // The last whole version in the file, which later ones are written
    // against: where its frame starts, its checksum and its seat records.
    qint64 baseAt = 0;
    quint64 baseSum = 0;
    QList<QByteArray> baseRecords;
    QHash<QByteArray, qint32> baseIndex;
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

void closeCopy(OpenCopy& open)
{
    if (open.fd >= 0)
        ::close(open.fd);
    open = OpenCopy();
}

bool writeAt(int fd, QByteArrayView bytes, qint64 at)
{
    while (!bytes.isEmpty()) {
        const ssize_t done = FileStore::Retry([&] { return ::pwrite(fd, bytes.data(), size_t(bytes.size()), at); });
        if (done <= 0)
            return false;
        bytes = bytes.sliced(done);
        at += done;
    }
    return true;
}

// One version of a working copy: its header and its seat records, whose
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
// would not save at least half of writing it whole.
std::optional<QByteArray> deltaOf(const OpenCopy& open, const CopyParts& version, qsizetype wholeSize)
{
    if (open.baseRecords.isEmpty())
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
            out << OwnBytes << record;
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
}

// Appends version to this process's file at path, or makes the file anew
// with it alone: when there is none yet, when it was removed or replaced
// behind this process's back, or when it has grown enough.
bool keep(const QString& path, const CopyParts& version, QString* error)
{
    const qsizetype wholeSize = version.size();
    std::lock_guard lock(openCopiesMutex());
    OpenCopy& open = openCopies()[path];
    bool replacingOurs = false;
    if (open.fd >= 0) {
        struct stat byDescriptor {};
        struct stat byName {};
        const QByteArray name = QFile::encodeName(path);
        const bool same = ::fstat(open.fd, &byDescriptor) == 0 && ::lstat(name.constData(), &byName) == 0 &&
                          byDescriptor.st_nlink > 0 && byDescriptor.st_dev == byName.st_dev &&
                          byDescriptor.st_ino == byName.st_ino;
        const std::optional<QByteArray> delta = same ? deltaOf(open, version, wholeSize) : std::nullopt;
        const QByteArray frame = frameOf(delta ? *delta : version.whole());
        const bool roomLeft =
            open.end + frame.size() <= std::max(SmallFile, FramesPerFile * (FrameHead + wholeSize));
        if (same && roomLeft) {
            if (writeAt(open.fd, frame, open.end)) {
                if (!delta)
                    takeAsBase(open, version, open.end, qFromBigEndian<quint64>(frame.constData() + 4));
                open.end += frame.size();
                FileStore::SyncLater(path);
                return true;
            }
            // Nothing half-written stays behind for the next version to follow.
            (void)::ftruncate(open.fd, open.end);
        }
        replacingOurs = same;
        closeCopy(open);
    }
    const QByteArray frame = frameOf(version.whole());
    QByteArray whole(4, Qt::Uninitialized);
    qToBigEndian(FramesMagic, whole.data());
    whole += frame;
    // A file that holds earlier versions is replaced synced, so that a power
    // cut leaves it or its successor, never neither; a first one need not
    // keep the screen waiting.
    if (!(replacingOurs ? FileStore::Replace(path, whole, error)
                        : FileStore::ReplaceSyncedLater(path, whole, error)))
        return false;
    // Kept open to append to; a file that cannot be is made anew each time.
    const QByteArray name = QFile::encodeName(path);
    const int fd = FileStore::Retry(
        [&] { return ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == whole.size()) {
        open.fd = fd;
        open.end = whole.size();
        takeAsBase(open, version, 4, qFromBigEndian<quint64>(frame.constData() + 4));
    } else if (fd >= 0) {
        ::close(fd);
    }
    return true;
}

void forget(const QString& path)
{
    std::lock_guard lock(openCopiesMutex());
    const auto found = openCopies().find(path);
    if (found != openCopies().end()) {
        closeCopy(found->second);
        openCopies().erase(found);
    }
}

QString folderOf(const QString& dataPath)
{
    return QFileInfo(dataPath).path();
}

// Every working copy beside dataPath (this process's included) but the one
// named skipped. The folder is read entry by entry, names compared as bytes
// and without regard to letter case (a share may have changed it): a desk
// looks here before every booking.
QList<WorkingCopy::Copy> all(const QString& dataPath, const QString& skipped = QString())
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
    QList<WorkingCopy::Copy> copies;
    for (const QByteArray& rawName : names) {
        const QString name = QFile::decodeName(rawName);
        if (name == skipped)
            continue;
        const QString path = pattern.path() + QLatin1Char('/') + name;
        const std::optional<QByteArray> bytes = FileStore::ReadAll(path, MaxBytes);
        if (!bytes)
            continue;
        std::optional<WorkingCopy::Copy> copy = WorkingCopy::Parse(*bytes);
        if (!copy)
            continue;
        copy->path = path;
        copies.append(std::move(*copy));
    }
    return copies;
}

bool ownProcess(const WorkingCopy::Copy& copy)
{
    return copy.host == Presence::HostName() && copy.pid == QCoreApplication::applicationPid();
}

bool goneHere(const WorkingCopy::Copy& copy)
{
    return copy.host == Presence::HostName() && Presence::ProcessGone(copy.pid);
}

} // namespace

namespace WorkingCopy {

QString OwnPath(const QString& dataPath)
{
    // Asked for at every change on screen, always of the same list; the
    // name tells the process, so a forked one works its own out again.
    thread_local QString lastData;
    thread_local QString lastOwn;
    thread_local qint64 lastPid = 0;
    const qint64 pid = QCoreApplication::applicationPid();
    if (dataPath != lastData || pid != lastPid || lastOwn.isEmpty()) {
        lastOwn = FileStore::SideFilePath(dataPath,
                                          QStringLiteral("-%1%2").arg(Presence::OwnTag(), QLatin1String(Suffix)));
        lastData = dataPath;
        lastPid = pid;
    }
    return lastOwn;
}

QByteArray SeatRecord(const RowMerge::Changes& changes, size_t seat)
{
    const Changes::Seat& rows = changes.seats()[seat];
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << rows.name << quint32(rows.loaded.size());
    for (const Changes::Row& row : rows.loaded)
        writeRow(out, changes.rows(), row);
    out << quint32(rows.shown.size());
    for (const Changes::Row& row : rows.shown)
        writeRow(out, changes.rows(), row);
    return bytes;
}

} // namespace WorkingCopy

namespace {

CopyParts versionOf(const WorkingCopy::Copy& copy)
{
    const Changes& changes = copy.changes;
    CopyParts version;
    version.header = header(copy.host, copy.pid, copy.written, copy.loadedVersion, changes.identity(),
                            changes.count(), int(changes.seats().size()));
    version.records.reserve(qsizetype(changes.seats().size()));
    for (size_t seat = 0; seat < changes.seats().size(); ++seat)
        version.records.append(WorkingCopy::SeatRecord(changes, seat));
    return version;
}

} // namespace

namespace WorkingCopy {

QByteArray Serialize(const Copy& copy)
{
    return versionOf(copy).whole();
}

std::optional<Copy> Parse(const QByteArray& bytes)
{
    if (bytes.size() >= 4 && qFromBigEndian<quint32>(bytes.constData()) == FramesMagic)
        return parseFrames(bytes);
    return parseOne(bytes);
}

} // namespace WorkingCopy

namespace {

std::optional<WorkingCopy::Copy> parseOne(QByteArrayView view, std::vector<qsizetype>* recordEnds)
{
    using WorkingCopy::Copy;
    const QByteArray bytes = QByteArray::fromRawData(view.data(), view.size());
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint32 version = 0;
    Copy copy;
    qint64 pid = 0;
    qint64 written = 0;
    quint8 identity = 0;
    qint32 changed = 0;
    quint32 seatCount = 0;
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || magic != Magic || version != Version)
        return std::nullopt;
    in >> copy.host >> pid >> written >> copy.loadedVersion >> identity >> changed >> seatCount;
    // Each seat takes at least 12 bytes.
    if (in.status() != QDataStream::Ok || identity > 1 || changed < 0 ||
        qint64(seatCount) * 12 > in.device()->bytesAvailable())
        return std::nullopt;
    copy.pid = pid;
    copy.written = QDateTime::fromMSecsSinceEpoch(written);
    copy.changes = Changes(identity == 1 ? RowMerge::Identity::WholeRow : RowMerge::Identity::SeatField);
    if (recordEnds)
        recordEnds->push_back(in.device()->pos()); // the header's end
    for (quint32 k = 0; k < seatCount; ++k) {
        Changes::Seat seat;
        in >> seat.name;
        if (in.status() != QDataStream::Ok || !readRows(in, copy.changes, seat.loaded) ||
            !readRows(in, copy.changes, seat.shown))
            return std::nullopt;
        copy.changes.addSeat(std::move(seat), 0);
        if (recordEnds)
            recordEnds->push_back(in.device()->pos());
    }
    if (!in.atEnd())
        return std::nullopt;
    copy.changes.setCount(changed);
    return copy;
}

// A version written against a whole one earlier in the file: the base must
// stand where the frame says, sound and with the checksum it was written
// against, and each of its records is taken at most once (so a hostile file
// cannot make a copy larger than the two frames).
std::optional<WorkingCopy::Copy> parseDelta(QByteArrayView file, QByteArrayView frame)
{
    const qint64 frameAt = frame.data() - file.data();
    const QByteArray bytes = QByteArray::fromRawData(frame.data() + FrameHead, frame.size() - FrameHead);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint32 version = 0;
    qint64 baseAt = 0;
    quint64 baseSum = 0;
    QByteArray head;
    quint32 count = 0;
    in >> magic >> version >> baseAt >> baseSum >> head >> count;
    // Each record takes at least 4 bytes.
    if (in.status() != QDataStream::Ok || magic != DeltaMagic || version != Version || baseAt < 4 ||
        baseAt > frameAt - FrameHead || qint64(count) * 4 > in.device()->bytesAvailable())
        return std::nullopt;
    const quint32 baseLength = qFromBigEndian<quint32>(file.data() + baseAt);
    if (baseLength == 0 || qint64(baseLength) > frameAt - baseAt - FrameHead ||
        qFromBigEndian<quint64>(file.data() + baseAt + 4) != baseSum)
        return std::nullopt;
    const QByteArrayView base = file.sliced(baseAt + FrameHead, baseLength);
    std::vector<qsizetype> ends;
    if (checksum(base) != baseSum || !parseOne(base, &ends))
        return std::nullopt;
    const size_t records = ends.size() - 1;
    std::vector<bool> used(records, false);
    QByteArray whole = head;
    for (quint32 k = 0; k < count; ++k) {
        qint32 index = OwnBytes;
        in >> index;
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        if (index == OwnBytes) {
            QByteArray record;
            in >> record;
            if (in.status() != QDataStream::Ok)
                return std::nullopt;
            whole += record;
            continue;
        }
        if (index < 0 || size_t(index) >= records || used[size_t(index)])
            return std::nullopt;
        used[size_t(index)] = true;
        whole += base.sliced(ends[size_t(index)], ends[size_t(index) + 1] - ends[size_t(index)]);
    }
    if (!in.atEnd())
        return std::nullopt;
    return parseOne(whole);
}

} // namespace

namespace WorkingCopy {

} // namespace WorkingCopy

namespace {

// This process's version made of seat records.
CopyParts versionOfRecords(RowMerge::Identity identity, int changedRows, const QList<QByteArray>& records,
                           const QByteArray& loadedVersion)
{
    CopyParts version;
    version.header = header(Presence::HostName(), QCoreApplication::applicationPid(), QDateTime::currentDateTimeUtc(),
                            loadedVersion, identity, changedRows, int(records.size()));
    version.records = records;
    return version;
}

} // namespace

namespace WorkingCopy {

QByteArray SerializeRecords(RowMerge::Identity identity, int changedRows, const QList<QByteArray>& records,
                            const QByteArray& loadedVersion)
{
    return versionOfRecords(identity, changedRows, records, loadedVersion).whole();
}

bool WriteRecords(const QString& dataPath, RowMerge::Identity identity, int changedRows,
                  const QList<QByteArray>& records, const QByteArray& loadedVersion, QString* error)
{
    return keep(OwnPath(dataPath), versionOfRecords(identity, changedRows, records, loadedVersion), error);
}

bool Write(const QString& dataPath, const RowMerge::Changes& changes, const QByteArray& loadedVersion,
           QString* error)
{
    Copy copy;
    copy.host = Presence::HostName();
    copy.pid = QCoreApplication::applicationPid();
    copy.written = QDateTime::currentDateTime();
    copy.changes = changes;
    copy.loadedVersion = loadedVersion;
    return keep(OwnPath(dataPath), versionOf(copy), error);
}

void Remove(const QString& dataPath)
{
    const QString own = OwnPath(dataPath);
    forget(own);
    QFile::remove(own);
}

QList<Copy> Abandoned(const QString& dataPath)
{
    QList<Copy> found;
    for (Copy& copy : all(dataPath))
        if (goneHere(copy))
            found.append(std::move(copy));
    std::stable_sort(found.begin(), found.end(),
                     [](const Copy& a, const Copy& b) { return a.written > b.written; });
    return found;
}

QList<Copy> Others(const QString& dataPath)
{
    QList<Copy> found;
    // The file system's time is read off a file made for the moment: only
    // when there is a copy to judge by it.
    std::optional<std::optional<qint64>> now;
    // This process's own copy, which grows with every change on screen, is
    // not read at all: its name says whose it is.
    for (Copy& copy : all(dataPath, QFileInfo(OwnPath(dataPath)).fileName())) {
        if (ownProcess(copy) || goneHere(copy))
            continue;
        if (!now)
            now = FileStore::FileSystemNow(folderOf(dataPath));
        const std::optional<qint64> modified = FileStore::ModifiedAt(copy.path);
        if (*now && modified && **now - *modified > DayMilliseconds)
            continue;
        found.append(std::move(copy));
    }
    return found;
}

void Discard(const Copy& copy)
{
    QFile::remove(copy.path);
}

} // namespace WorkingCopy
