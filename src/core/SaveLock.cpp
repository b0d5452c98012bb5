#include "SaveLock.h"

#include "core/FileStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A holder fills its lock right after creating it, so one still empty after
// this long was left by a process that stopped in between. The same goes for
// the helper file, held only for the moment a stale lock is taken over.
constexpr qint64 LeftOverMilliseconds = 1000;
// Short steps: another workstation's save is over in a moment.
constexpr int WaitStepMilliseconds = 10;
// A lock holds one short line; anything longer is read only this far.
constexpr int MaxLockBytes = 512;
// Bounds the rounds of one attempt when other processes keep taking and
// releasing the lock between our looks at it.
constexpr int MaxRounds = 100;

using FileStore::Retry;

QString ownHost()
{
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("?") : host;
}

qint64 ageMilliseconds(const struct stat& info)
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return (qint64(now.tv_sec) - qint64(info.st_mtim.tv_sec)) * 1000 +
           (qint64(now.tv_nsec) - qint64(info.st_mtim.tv_nsec)) / 1000000;
}

bool createExclusive(const QByteArray& path, int* fd)
{
    *fd = Retry(
        [&] { return ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644); });
    return *fd >= 0;
}

bool writeFully(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t done = Retry([&] { return ::write(fd, data, size_t(left)); });
        if (done <= 0)
            return false;
        data += done;
        left -= done;
    }
    return true;
}

struct Look {
    enum State { Missing, Refused, Live, Stale } state = Missing;
    ino_t inode = 0;
    QByteArray content;
    QString host;
};

struct Line {
    qint64 pid = 0;
    QString host;
};

Line parse(const QByteArray& content)
{
    const qsizetype end = content.indexOf('\n');
    const QList<QByteArray> fields = (end < 0 ? content : content.left(end)).split(' ');
    Line line;
    if (fields.size() >= 2) {
        bool ok = false;
        line.pid = fields.at(0).toLongLong(&ok);
        if (!ok)
            line.pid = 0;
        line.host = QString::fromUtf8(fields.at(1));
    }
    return line;
}

bool processGone(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Reads the lock at path without following a link or waiting on a FIFO, and
// judges whether it is stale.
Look look(const QByteArray& path, int staleMilliseconds)
{
    Look result;
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) {
        result.state = errno == ENOENT ? Look::Missing : Look::Refused;
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.state = Look::Refused;
        return result;
    }
    const int fd =
        Retry([&] { return ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0) {
        result.state = errno == ENOENT ? Look::Missing : Look::Refused;
        return result;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        result.state = Look::Refused;
        return result;
    }
    result.inode = info.st_ino;
    char buffer[MaxLockBytes];
    qsizetype filled = 0;
    for (;;) {
        const ssize_t got =
            Retry([&] { return ::read(fd, buffer + filled, sizeof buffer - size_t(filled)); });
        if (got <= 0)
            break;
        filled += got;
        if (filled == qsizetype(sizeof buffer))
            break;
    }
    ::close(fd);
    result.content = QByteArray(buffer, filled);
    const Line line = parse(result.content);
    result.host = line.host;
    const qint64 age = ageMilliseconds(info);
    const bool stale = age > staleMilliseconds || (result.content.isEmpty() && age >= LeftOverMilliseconds) ||
                       (!line.host.isEmpty() && line.host == ownHost() && processGone(line.pid));
    result.state = stale ? Look::Stale : Look::Live;
    return result;
}

} // namespace

SaveLock::SaveLock(const QString& lockPath, int staleMilliseconds)
    : m_path(lockPath), m_native(QFile::encodeName(lockPath)), m_staleMilliseconds(staleMilliseconds)
{
}

SaveLock::~SaveLock()
{
    unlock();
}

QString SaveLock::HelperPath(const QString& lockPath)
{
    // Short, so that beside a side file's lock it keeps within the side-file length.
    return lockPath + QStringLiteral(".tk");
}

QByteArray SaveLock::OwnLine()
{
    QByteArray line = QByteArray::number(qint64(::getpid())) + ' ' + ownHost().toUtf8();
    const QString application = QCoreApplication::applicationName();
    if (!application.isEmpty())
        line += ' ' + application.toUtf8().replace('\n', ' ').replace('\r', ' ');
    return line + '\n';
}

bool SaveLock::tryLock(int waitMilliseconds)
{
    if (m_locked)
        return true;
    m_error = Error::None;
    m_holder.clear();
    if (FileStore::Faults::Hit(FileStore::Faults::Operation::Lock)) {
        m_error = Error::Failed;
        return false;
    }
    m_line = OwnLine();
    QDeadlineTimer deadline(waitMilliseconds);
    for (;;) {
        Attempt result = Attempt::Again;
        for (int round = 0; round < MaxRounds && result == Attempt::Again; ++round)
            result = attempt();
        switch (result) {
        case Attempt::Taken:
            m_locked = true;
            m_error = Error::None;
            m_holder.clear();
            return true;
        case Attempt::Failed:
            m_error = Error::Failed;
            m_holder.clear();
            return false;
        case Attempt::Held:
        case Attempt::Again:
            m_error = Error::Held;
            break;
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(WaitStepMilliseconds);
    }
}

SaveLock::Attempt SaveLock::attempt()
{
    int fd = -1;
    if (createExclusive(m_native, &fd)) {
        struct stat info {};
        const bool written = ::fstat(fd, &info) == 0 && writeFully(fd, m_line);
        if (::close(fd) != 0 || !written) {
            ::unlink(m_native.constData());
            return Attempt::Failed;
        }
        m_inode = info.st_ino;
        return Attempt::Taken;
    }
    if (errno != EEXIST)
        return Attempt::Failed;
    const Look found = look(m_native, m_staleMilliseconds);
    switch (found.state) {
    case Look::Missing:
        return Attempt::Again;
    case Look::Refused:
        return Attempt::Failed;
    case Look::Live:
        m_holder = found.host;
        return Attempt::Held;
    case Look::Stale:
        m_holder = found.host;
        return takeOver(found.content, found.inode);
    }
    return Attempt::Failed;
}

SaveLock::Attempt SaveLock::takeOver(const QByteArray& staleContent, ino_t staleInode)
{
    const QByteArray helper = QFile::encodeName(HelperPath(m_path));
    int fd = -1;
    if (!createExclusive(helper, &fd)) {
        if (errno != EEXIST)
            return Attempt::Failed;
        struct stat info {};
        if (::lstat(helper.constData(), &info) != 0)
            return errno == ENOENT ? Attempt::Again : Attempt::Failed;
        if (!S_ISREG(info.st_mode))
            return Attempt::Failed;
        // Another process is taking the lock over right now, unless it
        // stopped while doing so.
        if (ageMilliseconds(info) < LeftOverMilliseconds)
            return Attempt::Held;
        ::unlink(helper.constData());
        return Attempt::Again;
    }
    ::close(fd);
    // Under the helper nobody else removes the lock: judge it again, and
    // remove it only if it is still the one found stale, not a lock taken
    // meanwhile by a process that got in first.
    Attempt result = Attempt::Again;
    const Look again = look(m_native, m_staleMilliseconds);
    switch (again.state) {
    case Look::Missing:
        break;
    case Look::Refused:
        result = Attempt::Failed;
        break;
    case Look::Live:
        m_holder = again.host;
        result = Attempt::Held;
        break;
    case Look::Stale:
        if (again.inode != staleInode || again.content != staleContent)
            break;
        if (::unlink(m_native.constData()) != 0 && errno != ENOENT)
            result = Attempt::Failed;
        break;
    }
    ::unlink(helper.constData());
    return result;
}

void SaveLock::unlock()
{
    if (!m_locked)
        return;
    m_locked = false;
    // A lock held past the stale time may have been taken over: leave the
    // new holder's lock alone.
    const Look found = look(m_native, m_staleMilliseconds);
    if (found.state != Look::Refused && found.state != Look::Missing && found.inode == m_inode &&
        found.content == m_line)
        ::unlink(m_native.constData());
}
