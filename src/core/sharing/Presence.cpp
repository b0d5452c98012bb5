/*
 * Keeps small mark files beside a data file so that processes on several machines can see who else
 * has it open. A mark's name carries a tag hashed from host name and process id, and its text
 * holds three lines: host, process id and the local time of writing. Mark writes one and remembers
 * its path until it is removed. Others finds marks by their common prefix and suffix, reads them
 * back and passes over its own, expired, unreadable and dead ones.
 */
#include "Presence.h"

#include "core/files/FileStore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <optional>

namespace {

constexpr char Suffix[] = ".p";
constexpr qint64 MarkLifetimeSeconds = 24 * 60 * 60;
constexpr qint64 MaxMarkBytes = 4096;

QString host()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("?") : name;
}

// Six hex digits for this workstation and process keep the name within the
// side-file length: prefix, 16 digits, '-', 6 digits, ".p".
QString ownTag()
{
    // The newline keeps the two parts distinct: without it host pc1 with id 23 and host pc12 with
    // id 3 would hash the same text.
    const QByteArray key = host().toUtf8() + '\n' + QByteArray::number(QCoreApplication::applicationPid());
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).left(3).toHex());
}

struct Content {
    QString host;
    qint64 pid = 0;
    QDateTime since;
};

std::optional<Content> read(const QString& path)
{
    const std::optional<QByteArray> bytes = FileStore::ReadAll(path, MaxMarkBytes);
    if (!bytes)
        return std::nullopt;
    const QList<QByteArray> lines = bytes->split('\n');
    // The text written by enter() ends in a newline, so a whole mark splits into four parts, the
    // last one empty; fewer than three means a cut-off file.
    if (lines.size() < 3)
        return std::nullopt;
    Content content;
    content.host = QString::fromUtf8(lines[0]);
    content.pid = lines[1].toLongLong();
    content.since = QDateTime::fromString(QString::fromLatin1(lines[2]), Qt::ISODate);
    if (content.host.isEmpty() || !content.since.isValid())
        return std::nullopt;
    return content;
}

bool processGone(qint64 pid)
{
    // Signal 0 delivers nothing and just tests for existence. Errors other than ESRCH, such as
    // EPERM for another user's process, mean it still runs. Ids of 0 or less would address process
    // groups.
    return pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH);
}

} // namespace

namespace Presence {

QString OwnTag()
{
    return ownTag();
}

QString HostName()
{
    return host();
}

bool ProcessGone(qint64 pid)
{
    return processGone(pid);
}

QString MarkPath(const QString& dataPath)
{
    return FileStore::SideFilePath(dataPath, QStringLiteral("-%1%2").arg(ownTag(), QLatin1String(Suffix)));
}

bool Mark::enter(const QString& dataPath)
{
    leave();
    const QString file = MarkPath(dataPath);
    const QByteArray content = host().toUtf8() + '\n' +
                               QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                               QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + '\n';
    if (!FileStore::ReplaceUnsynced(file, content))
        return false;
    // Remembered after a successful write only, so a failed enter() leaves nothing for leave() to
    // remove.
    m_file = file;
    return true;
}

void Mark::leave()
{
    if (m_file.isEmpty())
        return;
    QFile::remove(m_file);
    m_file.clear();
}

QList<Visitor> Others(const QString& dataPath)
{
    const QString own = QFileInfo(MarkPath(dataPath)).fileName();
    const QFileInfo pattern(FileStore::SideFilePath(dataPath, u"-"));
    const QDateTime now = QDateTime::currentDateTime();
    QList<Visitor> visitors;
    const QStringList names =
        QDir(pattern.path())
            .entryList({pattern.fileName() + QStringLiteral("*") + QLatin1String(Suffix)},
                       QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (name == own)
            continue;
        const std::optional<Content> content = read(pattern.path() + QLatin1Char('/') + name);
        if (!content || content->since.secsTo(now) > MarkLifetimeSeconds)
            continue;
        const bool here = content->host == host();
        // A process id has meaning on its own host only; marks from other hosts drop out by age
        // alone.
        if (here && processGone(content->pid))
            continue;
        visitors.append({content->host, content->since, here});
    }
    return visitors;
}

} // namespace Presence
