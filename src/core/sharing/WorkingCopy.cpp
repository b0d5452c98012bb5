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

void writeRows(QDataStream& out, const std::vector<Changes::Row>& rows)
{
    out << quint32(rows.size());
    for (const Changes::Row& row : rows) {
        out << qint32(row.row) << qint32(row.position);
        writeKey(out, row.follows);
        writeKey(out, row.precedes);
    }
}

bool readRows(QDataStream& in, int rowCount, std::vector<Changes::Row>& rows)
{
    quint32 count = 0;
    in >> count;
    // Each row takes at least 16 bytes: a count beyond what is left is a lie.
    if (in.status() != QDataStream::Ok || qint64(count) * 16 > in.device()->bytesAvailable())
        return false;
    rows.resize(count);
    for (Changes::Row& row : rows) {
        qint32 index = -1;
        qint32 position = -1;
        in >> index >> position;
        if (in.status() != QDataStream::Ok || index < 0 || index >= rowCount || !readKey(in, row.follows) ||
            !readKey(in, row.precedes))
            return false;
        row.row = index;
        row.position = position;
    }
    return true;
}

QString folderOf(const QString& dataPath)
{
    return QFileInfo(dataPath).path();
}

// Every working copy beside dataPath, this process's included.
QList<WorkingCopy::Copy> all(const QString& dataPath)
{
    const QFileInfo pattern(FileStore::SideFilePath(dataPath, u"-"));
    const QStringList names =
        QDir(pattern.path())
            .entryList({pattern.fileName() + QStringLiteral("*") + QLatin1String(Suffix)},
                       QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QList<WorkingCopy::Copy> copies;
    for (const QString& name : names) {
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

QByteArray Serialize(const Copy& copy)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    const Changes& changes = copy.changes;
    out << Magic << Version << copy.host << qint64(copy.pid) << copy.written.toMSecsSinceEpoch()
        << quint8(changes.identity() == RowMerge::Identity::WholeRow ? 1 : 0) << qint32(changes.count());
    const RowList& rows = changes.rows();
    out << quint32(rows.count());
    for (int i = 0; i < rows.count(); ++i) {
        const RowList::Row row = rows.rowAt(i);
        out << QByteArray(row.bytes.data(), row.bytes.size()) << bool(row.exact);
        if (row.exact)
            out << *row.exact;
    }
    out << quint32(changes.seats().size());
    for (const Changes::Seat& seat : changes.seats()) {
        out << seat.name;
        writeRows(out, seat.loaded);
        writeRows(out, seat.shown);
    }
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
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || magic != Magic || version != Version)
        return std::nullopt;
    in >> copy.host >> pid >> written >> identity >> changed;
    if (in.status() != QDataStream::Ok || identity > 1 || changed < 0)
        return std::nullopt;
    copy.pid = pid;
    copy.written = QDateTime::fromMSecsSinceEpoch(written);
    copy.changes = Changes(identity == 1 ? RowMerge::Identity::WholeRow : RowMerge::Identity::SeatField);
    quint32 rowCount = 0;
    in >> rowCount;
    if (in.status() != QDataStream::Ok || qint64(rowCount) * 5 > in.device()->bytesAvailable())
        return std::nullopt;
    for (quint32 i = 0; i < rowCount; ++i) {
        QByteArray rowBytes;
        bool hasExact = false;
        QString exact;
        in >> rowBytes >> hasExact;
        if (hasExact)
            in >> exact;
        // Rows are lines: a line end or a NUL in one would split it on saving.
        if (in.status() != QDataStream::Ok || rowBytes.contains('\r') || rowBytes.contains('\n') ||
            rowBytes.contains('\0') || exact.contains(QLatin1Char('\r')) || exact.contains(QLatin1Char('\n')) ||
            exact.contains(QChar(0)))
            return std::nullopt;
        copy.changes.addRow(rowBytes, hasExact ? &exact : nullptr);
    }
    quint32 seatCount = 0;
    in >> seatCount;
    if (in.status() != QDataStream::Ok || qint64(seatCount) * 12 > in.device()->bytesAvailable())
        return std::nullopt;
    for (quint32 k = 0; k < seatCount; ++k) {
        Changes::Seat seat;
        in >> seat.name;
        if (in.status() != QDataStream::Ok || !readRows(in, int(rowCount), seat.loaded) ||
            !readRows(in, int(rowCount), seat.shown))
            return std::nullopt;
        copy.changes.addSeat(std::move(seat), 0);
    }
    if (!in.atEnd())
        return std::nullopt;
    copy.changes.setCount(changed);
    return copy;
}

bool Write(const QString& dataPath, const RowMerge::Changes& changes, QString* error)
{
    Copy copy;
    copy.host = Presence::HostName();
    copy.pid = QCoreApplication::applicationPid();
    copy.written = QDateTime::currentDateTime();
    copy.changes = changes;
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
    const std::optional<qint64> now = FileStore::FileSystemNow(folderOf(dataPath));
    QList<Copy> found;
    for (Copy& copy : all(dataPath)) {
        if (ownProcess(copy) || goneHere(copy))
            continue;
        const std::optional<qint64> modified = FileStore::ModifiedAt(copy.path);
        if (now && modified && *now - *modified > DayMilliseconds)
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
