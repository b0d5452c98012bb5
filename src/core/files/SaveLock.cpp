#include "SaveLock.h"

#include "core/files/Clock.h"
#include "core/files/FileStore.h"
#include "core/files/Workstation.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A holder fills its lock right after creating it, so one seen still empty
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
constexpr qint64 NanosecondsPerMillisecond = 1000000;

using FileStore::Retry;

// This machine's monotonic clock, in nanoseconds: the only clock a lock is
// judged by, since wall clocks of a network (and file times, which the file
// server sets) may disagree by minutes.
qint64 monotonicNow()
{
    return Clock::MonotonicNanoseconds();
}

qint64 millisecondsBetween(qint64 since, qint64 now)
{
    return qMax<qint64>(0, now - since) / NanosecondsPerMillisecond;
}

// What this process has seen at each lock and helper path, and since when:
// shared by every SaveLock of the process, so that a screen retrying a save
// keeps counting from its first look.
struct Sighting {
    QByteArray identity;
    qint64 since = 0;
};

std::mutex s_sightingsMutex;

QHash<QByteArray, Sighting>& sightings()
{
    static QHash<QByteArray, Sighting> table;
    return table;
}

// Since when the file at path has been seen exactly as identity says.
qint64 seenSince(const QByteArray& path, const QByteArray& identity, qint64 now)
{
    const std::lock_guard<std::mutex> guard(s_sightingsMutex);
    Sighting& sighting = sightings()[path];
    if (sighting.identity != identity || sighting.since == 0) {
        sighting.identity = identity;
        sighting.since = now;
    }
    return sighting.since;
}

void forget(const QByteArray& path)
{
    const std::lock_guard<std::mutex> guard(s_sightingsMutex);
    sightings().remove(path);
}

// Everything that changes when a file is replaced, rewritten or touched:
// a holder that removes its lock and makes a new one, which may get the
// same inode and the same line, still differs in its times.
QByteArray identityOf(const struct stat& info, const QByteArray& content)
{
    QByteArray identity;
    for (const qint64 part :
         {qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size), qint64(info.st_mtim.tv_sec),
          qint64(info.st_mtim.tv_nsec), qint64(info.st_ctim.tv_sec), qint64(info.st_ctim.tv_nsec)})
        identity += QByteArray::number(part) + ' ';
    return identity + content;
}

bool createExclusive(const QByteArray& path, int* fd)
{
    *fd = Retry(
        [&] { return ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644); });
    return *fd >= 0;
}

bool writeFully(int fd, const QByteArray& bytes, off_t offset)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t done = Retry([&] { return ::pwrite(fd, data, size_t(left), offset); });
        if (done <= 0)
            return false;
        data += done;
        left -= done;
        offset += done;
    }
    return true;
}

QByteArray readUpTo(int fd, int max)
{
    QByteArray bytes(max, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < max) {
        const ssize_t got =
            Retry([&] { return ::pread(fd, bytes.data() + filled, size_t(max - filled), off_t(filled)); });
        if (got <= 0)
            break;
        filled += got;
    }
    bytes.truncate(filled);
    return bytes;
}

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

struct Found {
    enum State { Missing, Refused, Present } state = Missing;
    SaveLock::Obstacle obstacle = SaveLock::Obstacle::None;
    ino_t inode = 0;
    QByteArray content;
    QByteArray identity;
};

// Reads the lock at path without following a link or waiting on a FIFO.
Found read(const QByteArray& path)
{
    Found result;
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) {
        result.state = errno == ENOENT ? Found::Missing : Found::Refused;
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.state = Found::Refused;
        result.obstacle = S_ISDIR(info.st_mode)   ? SaveLock::Obstacle::Folder
                          : S_ISLNK(info.st_mode) ? SaveLock::Obstacle::Link
                                                  : SaveLock::Obstacle::Special;
        return result;
    }
    const int fd =
        Retry([&] { return ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0) {
        result.state = errno == ENOENT ? Found::Missing : Found::Refused;
        return result;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        result.state = Found::Refused;
        return result;
    }
    result.state = Found::Present;
    result.inode = info.st_ino;
    result.content = readUpTo(fd, MaxLockBytes);
    ::close(fd);
    result.identity = identityOf(info, result.content);
    return result;
}

struct Verdict {
    bool stale = false;
    bool gone = false;
    bool liveHere = false; // a process of this workstation that is still running
    qint64 since = 0;
    qint64 limitMilliseconds = 0;
};

Verdict judge(const QByteArray& path, const Found& found, const Line& line, int staleMilliseconds, qint64 now)
{
    Verdict verdict;
    const bool here = !line.host.isEmpty() && line.host == Workstation::HostName();
    // A lock its holder holds open is live, whatever its process id names
    // here; one not held is judged by its process, as one of an older build.
    verdict.gone =
        here && !FileStore::HeldByWriter(QFile::decodeName(path)).value_or(false) && Workstation::Gone({line.pid, {}, 0});
    verdict.liveHere = here && !verdict.gone;
    verdict.limitMilliseconds =
        found.content.isEmpty() ? qMin<qint64>(LeftOverMilliseconds, staleMilliseconds) : staleMilliseconds;
    verdict.since = seenSince(path, found.identity, now);
    verdict.stale = verdict.gone || millisecondsBetween(verdict.since, now) >= verdict.limitMilliseconds;
    return verdict;
}

} // namespace

QString SaveLock::PathFor(const QString& dataPath)
{
    // Short enough that the lock's helper file, held while a stale lock is
    // taken over, still keeps within the side-file length.
    return FileStore::SideFilePath(dataPath, u".lk");
}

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
    QByteArray line = QByteArray::number(qint64(::getpid())) + ' ' + Workstation::HostName().toUtf8();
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
    m_obstacle = Obstacle::None;
    m_holder.clear();
    m_abandoned = false;
    m_freedInMilliseconds = 0;
    if (FileStore::Faults::Hit(FileStore::Faults::Operation::Lock)) {
        m_error = Error::Failed;
        return false;
    }
    m_line = OwnLine();
    m_sequence = 0;
    const qint64 deadline = Clock::MonotonicMilliseconds() + qMax(0, waitMilliseconds);
    m_firstLook = 0;
    for (;;) {
        Attempt result = Attempt::Again;
        for (int round = 0; round < MaxRounds && result == Attempt::Again; ++round) {
            const qint64 now = monotonicNow();
            if (m_firstLook == 0)
                m_firstLook = now;
            result = attempt(now);
        }
        switch (result) {
        case Attempt::Taken:
            m_locked = true;
            m_error = Error::None;
            m_holder.clear();
            m_abandoned = false;
            m_freedInMilliseconds = 0;
            m_refreshedAt = Clock::MonotonicMilliseconds();
            return true;
        case Attempt::Failed:
            m_error = Error::Failed;
            m_holder.clear();
            m_abandoned = false;
            m_freedInMilliseconds = 0;
            return false;
        case Attempt::Held:
        case Attempt::Again:
            m_error = Error::Held;
            break;
        }
        if (Clock::MonotonicMilliseconds() >= deadline)
            return false;
        Clock::Sleep(WaitStepMilliseconds);
    }
}

void SaveLock::noteHeld(qint64 since, qint64 now, qint64 limitMilliseconds, bool gone, bool liveHere)
{
    // Unchanged since this tryLock first looked, or since an earlier one; a
    // running process of this workstation has abandoned nothing.
    m_abandoned = gone || (!liveHere && since <= m_firstLook && now > since);
    const qint64 left = gone ? 0 : limitMilliseconds - millisecondsBetween(since, now);
    m_freedInMilliseconds = int(qBound<qint64>(0, left, limitMilliseconds));
}

SaveLock::Attempt SaveLock::attempt(qint64 now)
{
    int fd = -1;
    if (createExclusive(m_native, &fd)) {
        struct stat info {};
        const bool written = ::fstat(fd, &info) == 0 && writeFully(fd, m_line, 0);
        if (!written) {
            ::unlink(m_native.constData());
            ::close(fd);
            return Attempt::Failed;
        }
        (void)FileStore::Hold(fd);
        m_held = fd;
        m_inode = info.st_ino;
        forget(m_native);
        return Attempt::Taken;
    }
    if (errno != EEXIST)
        return Attempt::Failed;
    const Found found = read(m_native);
    switch (found.state) {
    case Found::Missing:
        forget(m_native);
        return Attempt::Again;
    case Found::Refused:
        m_obstacle = found.obstacle;
        return Attempt::Failed;
    case Found::Present:
        break;
    }
    const Line line = parse(found.content);
    m_holder = line.host;
    const Verdict verdict = judge(m_native, found, line, m_staleMilliseconds, now);
    noteHeld(verdict.since, now, verdict.limitMilliseconds, verdict.gone, verdict.liveHere);
    if (!verdict.stale)
        return Attempt::Held;
    return takeOver(found.identity, now);
}

SaveLock::Attempt SaveLock::takeOver(const QByteArray& staleIdentity, qint64 now)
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
        // stopped while doing so and left the helper as it was.
        const qint64 since = seenSince(helper, identityOf(info, QByteArray()), now);
        if (millisecondsBetween(since, now) < LeftOverMilliseconds)
            return Attempt::Held;
        forget(helper);
        ::unlink(helper.constData());
        return Attempt::Again;
    }
    ::close(fd);
    forget(helper);
    // Under the helper nobody else removes the lock: judge it again, and
    // remove it only if it is still the one found stale, not a lock taken
    // meanwhile by a process that got in first.
    Attempt result = Attempt::Again;
    const Found again = read(m_native);
    switch (again.state) {
    case Found::Missing:
        break;
    case Found::Refused:
        result = Attempt::Failed;
        break;
    case Found::Present: {
        const Line line = parse(again.content);
        const Verdict verdict = judge(m_native, again, line, m_staleMilliseconds, now);
        if (!verdict.stale) {
            m_holder = line.host;
            noteHeld(verdict.since, now, verdict.limitMilliseconds, verdict.gone, verdict.liveHere);
            result = Attempt::Held;
        } else if (again.identity == staleIdentity) {
            if (::unlink(m_native.constData()) != 0 && errno != ENOENT)
                result = Attempt::Failed;
            forget(m_native);
        }
        break;
    }
    }
    ::unlink(helper.constData());
    return result;
}

bool SaveLock::refresh()
{
    if (!m_locked)
        return false;
    const int fd =
        Retry([&] { return ::open(m_native.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0)
        // Gone or replaced by something else: lost. Any other failure tells
        // nothing, and the next refresh tries again.
        return errno != ENOENT && errno != ELOOP;
    struct stat info {};
    const bool ours = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_ino == m_inode &&
                      readUpTo(fd, MaxLockBytes) == m_line;
    if (ours) {
        // Written over the line before, so never shorter than it.
        QByteArray line = OwnLine();
        line.insert(line.size() - 1, ' ' + QByteArray::number(++m_sequence));
        if (line.size() < m_line.size())
            line.insert(line.size() - 1, QByteArray(m_line.size() - line.size(), ' '));
        if (writeFully(fd, line, 0))
            m_line = line;
        m_refreshedAt = Clock::MonotonicMilliseconds();
    }
    ::close(fd);
    return ours;
}

bool SaveLock::refreshIfDue()
{
    if (!m_locked)
        return false;
    if (m_refreshedAt != 0 && Clock::MonotonicMilliseconds() - m_refreshedAt < m_staleMilliseconds / 3)
        return true;
    return refresh();
}

void SaveLock::unlock()
{
    if (!m_locked)
        return;
    m_locked = false;
    // A lock held past the stale time may have been taken over: leave the
    // new holder's lock alone.
    const Found found = read(m_native);
    if (found.state == Found::Present && found.inode == m_inode && found.content == m_line)
        ::unlink(m_native.constData());
    // Let go only once gone, so nobody finds it unheld meanwhile.
    if (m_held >= 0)
        ::close(m_held);
    m_held = -1;
}
