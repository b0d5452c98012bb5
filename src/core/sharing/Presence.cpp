/*
 * Keeps a small mark file beside a list file and reads the marks that other processes left there.
 * Mark::enter writes host, process id, time, boot and start value as lines to the path from
 * MarkPath and keeps the descriptor open until leave. Others finds files by the same name pattern,
 * parses them with read and drops stale ones. The tag in the file name and the instance number are
 * each drawn once per process id, under a mutex, so all threads see one value.
 */
#include "Presence.h"

#include "core/files/Clock.h"
#include "core/files/FileStore.h"
#include "core/files/Workstation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace {

constexpr char Suffix[] = ".p";
constexpr qint64 MarkLifetimeSeconds = 24 * 60 * 60;
constexpr qint64 MaxMarkBytes = 4096;

struct Content {
    QString host;
    Workstation::Process process;
    QDateTime since;
};

std::optional<Content> read(const QString& path)
{
    const std::optional<QByteArray> bytes = FileStore::ReadAll(path, MaxMarkBytes);
    if (!bytes)
        return std::nullopt;
    const QList<QByteArray> lines = bytes->split('\n');
    if (lines.size() < 3)
        return std::nullopt;
    Content content;
    content.host = QString::fromUtf8(lines[0]);
    content.process.pid = lines[1].toLongLong();
    content.since = QDateTime::fromString(QString::fromLatin1(lines[2]), Qt::ISODate);
    // Boot and start value come as a pair or keep their defaults. The text enter writes ends in a
    // newline, so it splits into six parts, the last one empty.
    if (lines.size() > 4) {
        content.process.boot = lines[3];
        content.process.started = lines[4].toLongLong();
    }
    if (content.host.isEmpty() || !content.since.isValid())
        return std::nullopt;
    return content;
}

} // namespace

namespace Presence {

QString OwnTag()
{
    // Drawn again in a forked child, which is another program.
    static std::mutex mutex;
    static qint64 drawnFor = 0;
    static QString tag;
    const std::lock_guard lock(mutex);
    const qint64 pid = QCoreApplication::applicationPid();
    if (drawnFor != pid || tag.isEmpty()) {
        // The draw stays below 16777216, so six hex digits hold it, padded with zeros: 255 becomes
        // 0000ff.
        tag =
            QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1u << 24), 6, 16, QLatin1Char('0'));
        drawnFor = pid;
    }
    return tag;
}

qint64 Instance()
{
    static std::mutex mutex;
    static qint64 drawnFor = 0;
    static qint64 instance = 0;
    const std::lock_guard lock(mutex);
    const qint64 pid = QCoreApplication::applicationPid();
    if (drawnFor != pid || instance == 0) {
        // The shift leaves at most 2^62 - 1, so adding 1 cannot overflow and never gives 0, which
        // stands for not yet drawn.
        instance = qint64(QRandomGenerator::system()->generate64() >> 2) + 1;
        drawnFor = pid;
    }
    return instance;
}

QString MarkPath(const QString& dataPath)
{
    return FileStore::SideFilePath(dataPath, QStringLiteral("-%1%2").arg(OwnTag(), QLatin1String(Suffix)));
}

bool Mark::enter(const QString& dataPath)
{
    // Comes first, so a failed write below leaves this object with no mark at all, not the
    // previous one.
    leave();
    const QString file = MarkPath(dataPath);
    const Workstation::Process self = Workstation::Self();
    const QByteArray content = Workstation::HostName().toUtf8() + '\n' + QByteArray::number(self.pid) + '\n' +
                               Clock::Now().toString(Qt::ISODate).toLatin1() + '\n' +
                               self.boot + '\n' + QByteArray::number(self.started) + '\n';
    const int fd = FileStore::ReplaceHeld(file, content, FileStore::HeldSync::Never);
    if (fd < 0)
        return false;
    m_file = file;
    m_fd = fd;
    return true;
}

void Mark::leave()
{
    // An empty path means no mark is held, which makes repeated calls and the destructor's call
    // harmless.
    if (m_file.isEmpty())
        return;
    // Gone before it is let go: nobody finds it unheld meanwhile.
    QFile::remove(m_file);
    ::close(m_fd);
    m_fd = -1;
    m_file.clear();
}

QList<Visitor> Others(const QString& dataPath)
{
    const QString own = QFileInfo(MarkPath(dataPath)).fileName();
    const QFileInfo pattern(FileStore::SideFilePath(dataPath, u"-"));
    const QDateTime now = Clock::Now();
    QList<Visitor> visitors;
    const QStringList names =
        QDir(pattern.path())
            .entryList({pattern.fileName() + QStringLiteral("*") + QLatin1String(Suffix)},
                       QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (name == own)
            continue;
        const QString path = pattern.path() + QLatin1Char('/') + name;
        const std::optional<Content> content = read(path);
        // A mark exactly 86400 seconds old still counts. A time ahead of this clock gives a
        // negative age and counts too.
        if (!content || content->since.secsTo(now) > MarkLifetimeSeconds)
            continue;
        const bool here = content->host == Workstation::HostName();
        if (here) {
            const std::optional<bool> held = FileStore::HeldByWriter(path);
            // A known hold state decides alone; the recorded process is consulted only when that
            // state cannot be told.
            if (held ? !*held : Workstation::Gone(content->process))
                continue;
        }
        visitors.append({content->host, content->since, here});
    }
    return visitors;
}

} // namespace Presence
