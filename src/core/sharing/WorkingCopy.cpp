#include "WorkingCopy.h"

#include "core/files/FileStore.h"
#include "core/sharing/Presence.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr char Suffix[] = ".w";
constexpr quint32 Magic = 0x564C4D57; // "VLMW"
constexpr quint32 Version = 1;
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

QString folderOf(const QString& dataPath)
{
    return QFileInfo(dataPath).path();
}

// Every working copy beside dataPath (this process's included) but the one
// named skipped.
QList<WorkingCopy::Copy> all(const QString& dataPath, const QString& skipped = QString())
{
    const QFileInfo pattern(FileStore::SideFilePath(dataPath, u"-"));
    const QStringList names =
        QDir(pattern.path())
            .entryList({pattern.fileName() + QStringLiteral("*") + QLatin1String(Suffix)},
                       QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QList<WorkingCopy::Copy> copies;
    for (const QString& name : names) {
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
    return FileStore::SideFilePath(dataPath, QStringLiteral("-%1%2").arg(Presence::OwnTag(), QLatin1String(Suffix)));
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

QByteArray Serialize(const Copy& copy)
{
    const Changes& changes = copy.changes;
    QByteArray bytes = header(copy.host, copy.pid, copy.written, copy.loadedVersion, changes.identity(),
                              changes.count(),
                              int(changes.seats().size()));
    for (size_t seat = 0; seat < changes.seats().size(); ++seat)
        bytes += SeatRecord(changes, seat);
    return bytes;
}

std::optional<Copy> Parse(const QByteArray& bytes)
{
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
    for (quint32 k = 0; k < seatCount; ++k) {
        Changes::Seat seat;
        in >> seat.name;
        if (in.status() != QDataStream::Ok || !readRows(in, copy.changes, seat.loaded) ||
            !readRows(in, copy.changes, seat.shown))
            return std::nullopt;
        copy.changes.addSeat(std::move(seat), 0);
    }
    if (!in.atEnd())
        return std::nullopt;
    copy.changes.setCount(changed);
    return copy;
}

QByteArray SerializeRecords(RowMerge::Identity identity, int changedRows, const QList<QByteArray>& records,
                            const QByteArray& loadedVersion)
{
    QByteArray bytes = header(Presence::HostName(), QCoreApplication::applicationPid(), QDateTime::currentDateTime(),
                              loadedVersion, identity, changedRows, int(records.size()));
    qsizetype size = bytes.size();
    for (const QByteArray& record : records)
        size += record.size();
    bytes.reserve(size);
    for (const QByteArray& record : records)
        bytes += record;
    return bytes;
}

bool WriteRecords(const QString& dataPath, RowMerge::Identity identity, int changedRows,
                  const QList<QByteArray>& records, const QByteArray& loadedVersion, QString* error)
{
    // One write of the whole, as the other way of writing it does.
    return FileStore::Replace(OwnPath(dataPath), SerializeRecords(identity, changedRows, records, loadedVersion),
                              error);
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
    return FileStore::Replace(OwnPath(dataPath), Serialize(copy), error);
}

void Remove(const QString& dataPath)
{
    QFile::remove(OwnPath(dataPath));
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
