#include "FileStore.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

std::atomic<int> s_failAt{0};
std::atomic<int> s_count{0};
thread_local bool t_recording = false;
thread_local std::vector<FileStore::Faults::Operation> t_recorded;

using WriteCause = FileStore::WriteFailure::Cause;

bool fail(FileStore::WriteFailure* failure, WriteCause cause, int code = 0)
{
    if (failure) {
        *failure = {};
        failure->cause = cause;
        failure->code = code;
    }
    return false;
}

bool failErrno(FileStore::WriteFailure* failure, int code)
{
    return fail(failure, WriteCause::System, code);
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

using FileStore::Retry;

bool writeFully(int fd, const char* data, qsizetype size, FileStore::WriteFailure* error)
{
    while (size > 0) {
        if (FileStore::Faults::Hit(FileStore::Faults::Operation::Write))
            return failErrno(error, ENOSPC);
        const ssize_t done = Retry([&] { return ::write(fd, data, size_t(size)); });
        if (done < 0)
            return failErrno(error, errno);
        if (done == 0)
            return failErrno(error, ENOSPC);
        data += done;
        size -= done;
    }
    return true;
}

// What a save must know of the file it replaces.
struct Existing {
    bool exists = false;
    struct stat info {};
};

std::optional<Existing> inspectTarget(const QByteArray& path, FileStore::WriteFailure* error)
{
    Existing target;
    if (::lstat(path.constData(), &target.info) != 0) {
        if (errno == ENOENT)
            return target;
        failErrno(error, errno);
        return std::nullopt;
    }
    target.exists = true;
    if (S_ISLNK(target.info.st_mode)) {
        fail(error, WriteCause::Link);
        return std::nullopt;
    }
    if (!S_ISREG(target.info.st_mode)) {
        fail(error, WriteCause::Special);
        return std::nullopt;
    }
    // Root may write anything: the write bits are the owner's wish.
    if ((target.info.st_mode & 0222) == 0 || ::access(path.constData(), W_OK) != 0) {
        fail(error, WriteCause::ReadOnly);
        return std::nullopt;
    }
    return target;
}

// The new file takes the old one's permissions (and owner, when we may
// choose it). File systems without them (FAT, SMB) refuse; that is fine.
void keepAttributes(int fd, const Existing& target)
{
    if (!target.exists)
        return;
    (void)::fchmod(fd, target.info.st_mode & 07777);
    if (::geteuid() == 0)
        (void)::fchown(fd, target.info.st_uid, target.info.st_gid);
}

// Makes the rename itself survive a power cut; not every file system can.
void syncFolderOf(const QByteArray& path)
{
    const QByteArray folder = native(QFileInfo(QFile::decodeName(path)).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

thread_local std::function<void(const QString&)> t_beforeRename;
thread_local const FileStore::LockedWrite* t_lockedWrites = nullptr;

// The lock is refreshed after about this much written, if it is due.
constexpr qsizetype KeepAliveBytes = 4 * 1024 * 1024;
// Random names hardly ever meet; a name that exists is drawn again.
constexpr int MaxNameDraws = 64;

QString temporaryPath(const QString& dataPath)
{
    const quint32 random = QRandomGenerator::system()->generate() & 0xFFFFFFu;
    return FileStore::SideFilePath(dataPath, QStringLiteral("-%1.t").arg(random, 6, 16, QLatin1Char('0')));
}

// Creates a temporary file no other writer uses: never opened if it exists.
int createTemporary(const QString& dataPath, QByteArray* temporary)
{
    for (int draw = 0; draw < MaxNameDraws; ++draw) {
        *temporary = native(temporaryPath(dataPath));
        const int fd = Retry([&] {
            return ::open(temporary->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        });
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool isHexDigits(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A temporary file of the data file whose side files start with stem: ours,
// or the one fixed name earlier versions used.
bool isTemporaryOf(QByteArrayView name, QByteArrayView stem)
{
    if (!name.startsWith(stem))
        return false;
    const QByteArrayView rest = name.sliced(stem.size());
    if (rest == ".tmp")
        return true;
    return rest.size() == 9 && rest.startsWith('-') && rest.endsWith(".t") && isHexDigits(rest.sliced(1, 6));
}

qint64 millisecondsBetween(const struct timespec& from, const struct timespec& to)
{
    return (qint64(to.tv_sec) - qint64(from.tv_sec)) * 1000 +
           (qint64(to.tv_nsec) - qint64(from.tv_nsec)) / 1000000;
}

// Removes the temporary files that killed writers of the data file left,
// once older than staleMilliseconds by the file system's clock: now is the
// time it gave our own new temporary file. Only regular files are removed.
void removeStaleTemporaries(const QString& dataPath, const QByteArray& own, const struct timespec& now,
                            int staleMilliseconds)
{
    const QFileInfo side(FileStore::SideFilePath(dataPath, u""));
    const QByteArray stem = native(side.fileName());
    const QByteArrayView ownName = QByteArrayView(own).sliced(own.lastIndexOf('/') + 1);
    DIR* folder = ::opendir(native(side.path()).constData());
    if (!folder)
        return;
    const int folderFd = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArrayView name(entry->d_name);
        if (name == ownName || !isTemporaryOf(name, stem))
            continue;
        struct stat info {};
        if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (millisecondsBetween(info.st_mtim, now) > staleMilliseconds)
            (void)::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(folder);
}

bool lockLost(FileStore::WriteFailure* error)
{
    return fail(error, WriteCause::LockLost);
}

// The temporary file's data reach the disk before the rename publishes its
// name: after a power cut the file is the old one or the new one, never a
// new name over lost data.
bool syncData(int fd, FileStore::WriteFailure* error)
{
    using FileStore::Faults::Hit;
    using FileStore::Faults::Operation;
    if (Hit(Operation::Flush))
        return failErrno(error, EIO);
    if (Retry([&] { return ::fdatasync(fd); }) != 0)
        return failErrno(error, errno);
    return true;
}

// Dirty pages are handed to the disk after about this much is written.
constexpr qsizetype WritebackBytes = 1024 * 1024;

// Starts writing a stretch of the file to the disk without waiting for it:
// a hint, which a file system may ignore (the sync before the rename is what
// makes the file durable).
void startWriteback(int fd, qsizetype from, qsizetype length)
{
#if defined(SYNC_FILE_RANGE_WRITE)
    (void)::sync_file_range(fd, from, length, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(fd);
    Q_UNUSED(from);
    Q_UNUSED(length);
#endif
}

// How a replacement reaches the disk.
enum class Durability {
    Synced,      // data synced before the rename, the folder after it
    Unsynced,    // left to the system's own write-back
    SyncedLater, // write-back started before the rename, synced by LaterSyncs
};

// The file layer's own thread, which syncs files already renamed into
// place, one after another, while their writers go on.
//
// The syncs start a moment after the first write handed over, once the
// writer (the screen's thread, as a booking is made) has done with what
// comes next: the disk work would slow its answer, and a burst of changes
// gets synced once. The hold is a kernel timer that wakes the thread when
// it ends: waking the thread at every write, only for it to wait out the
// hold, would cost the writer a switch of threads each time.
class LaterSyncs {
public:
    static LaterSyncs& instance()
    {
        static LaterSyncs syncs;
        return syncs;
    }

    void add(const QByteArray& path)
    {
        std::unique_lock lock(m_mutex);
        // A file already waiting is synced as it stands then: one sync does.
        if (std::find(m_queue.begin(), m_queue.end(), path) == m_queue.end())
            m_queue.push_back(path);
        if (!m_worker)
            start();
        if (!m_held) {
            m_held = true;
            m_heldSince = std::chrono::steady_clock::now();
            if (!armTimer(HeldAtMost))
                poke();
        }
    }

    void waitIdle()
    {
        std::unique_lock lock(m_mutex);
        m_held = false;
        poke();
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    }

    void setHook(std::function<void(const QString&)> hook)
    {
        std::unique_lock lock(m_mutex);
        m_hook = std::move(hook);
    }

    // A normal exit still syncs what was handed over.
    ~LaterSyncs()
    {
        {
            std::unique_lock lock(m_mutex);
            m_stopping = true;
            poke();
        }
        if (m_worker) {
            m_worker->join();
            delete m_worker;
        }
        closeSignals();
    }

private:
    LaterSyncs()
    {
        // A forked child has this object but not its thread, and perhaps a
        // mutex locked by it: the child starts afresh, with signals of its
        // own (the inherited ones would wake, or be drained by, the
        // parent's thread).
        ::pthread_atfork([] { instance().m_mutex.lock(); }, [] { instance().m_mutex.unlock(); },
                         [] {
                             LaterSyncs& syncs = instance();
                             syncs.m_worker = nullptr; // that thread is not in this process
                             syncs.m_queue.clear();    // the parent syncs these
                             syncs.m_busy = false;
                             syncs.m_held = false;
                             syncs.closeSignals();
                             syncs.m_mutex.unlock();
                         });
    }

    // Under m_mutex.
    void start()
    {
        // Without a timer and a wake-up of its own (descriptors exhausted)
        // the thread is woken through the condition, at every write.
        m_timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        m_poke = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_timer < 0 || m_poke < 0)
            closeSignals();
        m_worker = new std::thread([this] { run(); });
    }

    void closeSignals()
    {
        if (m_timer >= 0)
            ::close(m_timer);
        if (m_poke >= 0)
            ::close(m_poke);
        m_timer = -1;
        m_poke = -1;
    }

    // Has the thread woken once after, and no earlier; false without a timer.
    bool armTimer(std::chrono::nanoseconds after)
    {
        if (m_timer < 0)
            return false;
        after = std::max(after, std::chrono::nanoseconds(1)); // zero would disarm it
        itimerspec when{};
        when.it_value.tv_sec = time_t(std::chrono::duration_cast<std::chrono::seconds>(after).count());
        when.it_value.tv_nsec = long((after % std::chrono::seconds(1)).count());
        return ::timerfd_settime(m_timer, 0, &when, nullptr) == 0;
    }

    // Under m_mutex: wakes the thread at once.
    void poke()
    {
        if (m_poke >= 0) {
            const quint64 one = 1;
            (void)Retry([&] { return ::write(m_poke, &one, sizeof one); });
        } else {
            m_wake.notify_one();
        }
    }

    // Under m_mutex, released meanwhile: until poked, or the hold ends.
    void sleep(std::unique_lock<std::mutex>& lock)
    {
        if (m_poke < 0) {
            if (m_held)
                m_wake.wait_until(lock, m_heldSince + HeldAtMost);
            else
                m_wake.wait(lock);
            return;
        }
        const int poke = m_poke;
        const int timer = m_timer;
        lock.unlock();
        pollfd ready[2] = {{poke, POLLIN, 0}, {timer, POLLIN, 0}};
        (void)Retry([&] { return ::poll(ready, 2, -1); });
        quint64 count = 0;
        (void)Retry([&] { return ::read(poke, &count, sizeof count); });
        (void)Retry([&] { return ::read(timer, &count, sizeof count); });
        lock.lock();
    }

    bool holding() const
    {
        return m_held && !m_stopping && std::chrono::steady_clock::now() - m_heldSince < HeldAtMost;
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            while (!m_stopping && (m_queue.empty() || holding())) {
                // Woken before the hold ends (a timer's earlier round):
                // the rest of it is timed again.
                if (holding() && !m_queue.empty())
                    (void)armTimer(m_heldSince + HeldAtMost - std::chrono::steady_clock::now());
                sleep(lock);
            }
            m_held = false;
            if (m_queue.empty())
                return; // stopping, and nothing left
            const QByteArray path = m_queue.front();
            m_queue.pop_front();
            m_busy = true;
            const std::function<void(const QString&)> hook = m_hook;
            lock.unlock();
            sync(path);
            if (hook)
                hook(QFile::decodeName(path));
            lock.lock();
            m_busy = false;
            if (m_queue.empty())
                m_idle.notify_all();
        }
    }

    // Whatever stands at the path now: a newer version synced is as good.
    // Never a link followed out of the folder, never a wait on a FIFO.
    static void sync(const QByteArray& path)
    {
        const int fd =
            Retry([&] { return ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
        if (fd >= 0) {
            struct stat info {};
            if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
                (void)Retry([&] { return ::fdatasync(fd); });
            ::close(fd);
        }
        syncFolderOf(path);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<QByteArray> m_queue;
    std::function<void(const QString&)> m_hook;
    std::thread* m_worker = nullptr;
    int m_timer = -1; // ends the hold
    int m_poke = -1;  // wakes the thread at once
    bool m_busy = false;
    // Syncs held back, since when; a wait for them ends it.
    bool m_held = false;
    std::chrono::steady_clock::time_point m_heldSince;
    static constexpr std::chrono::milliseconds HeldAtMost{20};
    bool m_stopping = false;
};

// Writes the new content into a temporary file of its own and renames it
// over the target; the temporary file is removed on any failure.
// The byte a side file's writer keeps locked while it holds the file: far
// past the end, so that the lock never stands in a reader's way, even on a
// share that enforces byte-range locks.
constexpr off_t HeldByte = off_t(1) << 40;

bool holdOn(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = HeldByte;
    lock.l_len = 1;
    return Retry([&] { return ::fcntl(fd, F_OFD_SETLK, &lock); }) == 0;
}

bool writeAndRename(const QString& path, const QByteArray& target, const Existing& existing,
                    const std::function<bool(const FileStore::Sink&)>& produce,
                    FileStore::WriteFailure* error, Durability durability = Durability::Synced,
                    int* held = nullptr)
{
    const bool synced = durability == Durability::Synced;
    using FileStore::Faults::Hit;
    using FileStore::Faults::Operation;
    if (Hit(Operation::Open))
        return failErrno(error, EACCES);
    QByteArray temporary;
    const int fd = createTemporary(path, &temporary);
    if (fd < 0)
        return failErrno(error, errno);
    keepAttributes(fd, existing);
    const FileStore::LockedWrite* locked = FileStore::LockedWrite::Find(path);
    if (locked) {
        struct stat own {};
        if (::fstat(fd, &own) == 0)
            removeStaleTemporaries(path, temporary, own.st_mtim, locked->staleMilliseconds());
    }
    qsizetype sinceKeepAlive = 0;
    qsizetype written = 0;
    qsizetype handedOver = 0;
    bool complete = produce([&](const char* data, qsizetype size) {
        if (!writeFully(fd, data, size, error))
            return false;
        written += size;
        // The disk starts on what is written while the rest is made, so the
        // sync before the rename waits for the last stretch only.
        if (written - handedOver >= WritebackBytes) {
            startWriteback(fd, handedOver, written - handedOver);
            handedOver = written;
        }
        sinceKeepAlive += size;
        if (locked && sinceKeepAlive >= KeepAliveBytes) {
            sinceKeepAlive = 0;
            if (!locked->keepAlive())
                return lockLost(error);
        }
        return true;
    });
    if (complete && synced && !syncData(fd, error))
        complete = false;
    // Held before its name is published: whoever finds the file finds it
    // held (a file system without locks holds nothing, and says so to readers).
    if (held && complete) {
        (void)holdOn(fd);
    } else if (::close(fd) != 0 && complete) {
        complete = failErrno(error, errno);
    }
    if (complete && locked && !locked->keepAlive())
        complete = lockLost(error);
    if (complete && t_beforeRename)
        t_beforeRename(QFile::decodeName(temporary));
    if (complete && (Hit(Operation::Rename) || ::rename(temporary.constData(), target.constData()) != 0)) {
        const int code = errno;
        complete = failErrno(error, code ? code : EIO);
    }
    if (!complete) {
        ::unlink(temporary.constData());
        if (held)
            ::close(fd);
        return false;
    }
    if (synced)
        syncFolderOf(target);
    if (durability == Durability::SyncedLater)
        LaterSyncs::instance().add(target);
    if (held)
        *held = fd;
    return true;
}

} // namespace

namespace FileStore {

QString SideFilePath(const QString& dataPath, QStringView suffix)
{
    // Asked for before every booking, mostly of the one list on screen: the
    // name's digest is worked out once for it.
    thread_local QString lastData;
    thread_local QString lastBase;
    if (dataPath != lastData || lastBase.isEmpty()) {
        const QFileInfo info(dataPath);
        const QByteArray digest =
            QCryptographicHash::hash(info.fileName().toCaseFolded().toUtf8(), QCryptographicHash::Sha256);
        QString folder = info.path();
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        lastBase = folder + QLatin1String(SidePrefix) + QString::fromLatin1(digest.left(8).toHex());
        lastData = dataPath;
    }
    return lastBase + suffix.toString();
}

bool IsSideFileName(QStringView fileName)
{
    return fileName.startsWith(QLatin1String(SidePrefix), Qt::CaseInsensitive);
}

Reader::~Reader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {

FileStore::ReadFailure systemFailure(int code)
{
    using Cause = FileStore::ReadFailure::Cause;
    FileStore::ReadFailure failure;
    failure.code = code;
    if (code == ENOENT || code == ENOTDIR)
        failure.cause = Cause::Missing;
    else if (code == EACCES || code == EPERM)
        failure.cause = Cause::Denied;
    else
        failure.cause = Cause::System;
    return failure;
}

} // namespace

bool Reader::open(const QString& path)
{
    using Cause = ReadFailure::Cause;
    m_failure = {};
    const QByteArray name = native(path);
    // Not blocking: a FIFO must not hang the window that reads it.
    m_fd = Retry([&] { return ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC); });
    if (m_fd < 0) {
        const int code = errno;
        if (code == ELOOP) {
            m_failure.cause = Cause::Link;
            return false;
        }
        m_failure = systemFailure(code);
        return false;
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        m_failure = systemFailure(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        m_failure.cause = Cause::Special;
        return false;
    }
    m_size = info.st_size;
    return true;
}

qint64 Reader::read(char* data, qint64 max)
{
    const ssize_t got = Retry([&] { return ::read(m_fd, data, size_t(max)); });
    if (got < 0)
        m_failure = systemFailure(errno);
    return got;
}

std::optional<QByteArray> ReadAll(const QString& path, qint64 maxSize, ReadFailure* failure)
{
    Reader reader;
    const auto failed = [&reader, failure] {
        if (failure)
            *failure = reader.failure();
        return std::nullopt;
    };
    const auto tooLarge = [failure, maxSize] {
        if (failure) {
            *failure = {};
            failure->cause = ReadFailure::Cause::TooLarge;
            failure->limit = maxSize;
        }
        return std::nullopt;
    };
    if (failure)
        *failure = {};
    if (!reader.open(path))
        return failed();
    if (reader.size() > maxSize)
        return tooLarge();
    // Reads one byte past the limit, so a file that grew meanwhile is seen.
    QByteArray bytes(reader.size() + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > maxSize)
                return tooLarge();
            bytes.resize(qMin<qsizetype>(maxSize + 1, filled * 2 + 4096));
        }
        const qint64 got = reader.read(bytes.data() + filled, bytes.size() - filled);
        if (got < 0)
            return failed();
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > maxSize)
        return tooLarge();
    bytes.resize(filled);
    return bytes;
}

bool Exists(const QString& path)
{
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0;
}

bool Replace(const QString& path, const std::function<bool(const Sink&)>& produce, WriteFailure* error)
{
    const QByteArray target = native(path);
    const std::optional<Existing> existing = inspectTarget(target, error);
    if (!existing)
        return false;
    return writeAndRename(path, target, *existing, produce, error);
}

bool Replace(const QString& path, const QByteArray& bytes, WriteFailure* error)
{
    return Replace(
        path, [&bytes](const Sink& sink) { return sink(bytes.constData(), bytes.size()); }, error);
}

bool ReplaceChosen(const QString& path, const std::function<bool(const Sink&)>& produce, WriteFailure* failure)
{
    const auto refuse = [failure](WriteFailure::Cause cause, int code = 0) {
        if (failure) {
            *failure = {};
            failure->cause = cause;
            failure->code = code;
        }
        return false;
    };
    const QFileInfo chosen(path);
    if (chosen.fileName().isEmpty() || path.endsWith(QLatin1Char('/')))
        return refuse(WriteFailure::Cause::NoName);
    if (IsSideFileName(chosen.fileName()))
        return refuse(WriteFailure::Cause::Reserved);
    // The folder the user chose may well be reached through a link; only
    // the file itself is never one.
    struct stat folder {};
    if (::stat(native(chosen.absolutePath()).constData(), &folder) != 0)
        return errno == ENOENT ? refuse(WriteFailure::Cause::NoFolder) : refuse(WriteFailure::Cause::System, errno);
    if (!S_ISDIR(folder.st_mode))
        return refuse(WriteFailure::Cause::NoFolder);
    struct stat target {};
    if (::lstat(native(path).constData(), &target) == 0 && S_ISDIR(target.st_mode))
        return refuse(WriteFailure::Cause::IsFolder);
    return Replace(path, produce, failure);
}

} // namespace FileStore

namespace {

// The bytes of a side file put in place whole, reaching the disk as durability says.
bool replaceSideFile(const QString& path, const QByteArray& bytes, FileStore::WriteFailure* error,
                     Durability durability)
{
    const QByteArray target = native(path);
    const std::optional<Existing> existing = inspectTarget(target, error);
    if (!existing)
        return false;
    return writeAndRename(
        path, target, *existing,
        [&bytes](const FileStore::Sink& sink) { return sink(bytes.constData(), bytes.size()); }, error,
        durability);
}

} // namespace

namespace FileStore {

bool ReplaceUnsynced(const QString& path, const QByteArray& bytes, WriteFailure* error)
{
    return replaceSideFile(path, bytes, error, Durability::Unsynced);
}

bool ReplaceSyncedLater(const QString& path, const QByteArray& bytes, WriteFailure* error)
{
    return replaceSideFile(path, bytes, error, Durability::SyncedLater);
}

int ReplaceHeld(const QString& path, const QByteArray& bytes, HeldSync sync, WriteFailure* error)
{
    const QByteArray target = native(path);
    const std::optional<Existing> existing = inspectTarget(target, error);
    if (!existing)
        return -1;
    const Durability durability = sync == HeldSync::Now     ? Durability::Synced
                                  : sync == HeldSync::Later ? Durability::SyncedLater
                                                            : Durability::Unsynced;
    int fd = -1;
    if (!writeAndRename(
            path, target, *existing,
            [&bytes](const FileStore::Sink& sink) { return sink(bytes.constData(), bytes.size()); }, error,
            durability, &fd))
        return -1;
    return fd;
}

bool Hold(int fd)
{
    return holdOn(fd);
}

std::optional<bool> HeldByWriter(const QString& path)
{
    const QByteArray name = native(path);
    const int fd =
        Retry([&] { return ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<bool> held;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = HeldByte;
        lock.l_len = 1;
        if (Retry([&] { return ::fcntl(fd, F_OFD_GETLK, &lock); }) == 0)
            held = lock.l_type != F_UNLCK;
    }
    ::close(fd);
    return held;
}

void SyncLater(const QString& path)
{
    LaterSyncs::instance().add(native(path));
}

void WaitForLaterSyncs()
{
    LaterSyncs::instance().waitIdle();
}

namespace {

qint64 milliseconds(const struct timespec& time)
{
    return qint64(time.tv_sec) * 1000 + qint64(time.tv_nsec) / 1000000;
}

} // namespace

std::optional<qint64> FileSystemNow(const QString& folder)
{
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QByteArray name =
            native(base + QLatin1String(SidePrefix) +
                   QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, u'0') +
                   QStringLiteral(".c"));
        const int fd = Retry([&] {
            return ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        });
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return std::nullopt;
        }
        struct stat info {};
        const bool known = ::fstat(fd, &info) == 0;
        ::close(fd);
        ::unlink(name.constData());
        if (!known)
            return std::nullopt;
        return milliseconds(info.st_mtim);
    }
    return std::nullopt;
}

std::optional<qint64> ModifiedAt(const QString& path)
{
    struct stat info {};
    if (::lstat(native(path).constData(), &info) != 0)
        return std::nullopt;
    return milliseconds(info.st_mtim);
}

bool CreateNew(const QString& path, WriteFailure* error)
{
    const QByteArray name = native(path);
    const int fd = Retry(
        [&] { return ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666); });
    if (fd < 0)
        return failErrno(error, errno);
    ::close(fd);
    return true;
}

LockedWrite::LockedWrite(const QString& dataPath, int staleMilliseconds, std::function<bool()> keepAlive)
    : m_side(SideFilePath(dataPath, u"")), m_staleMilliseconds(staleMilliseconds),
      m_keepAlive(std::move(keepAlive)), m_outer(t_lockedWrites)
{
    t_lockedWrites = this;
}

LockedWrite::~LockedWrite()
{
    t_lockedWrites = m_outer;
}

const LockedWrite* LockedWrite::Find(const QString& path)
{
    if (!t_lockedWrites)
        return nullptr;
    // Side files name a data file whatever the letter case of its name.
    const QString side = SideFilePath(path, u"");
    for (const LockedWrite* scope = t_lockedWrites; scope; scope = scope->m_outer)
        if (scope->m_side == side)
            return scope;
    return nullptr;
}

namespace Faults {

void FailAt(int n)
{
    s_count = 0;
    s_failAt = n;
}

int Count()
{
    return s_count;
}

bool Hit(Operation operation)
{
    if (t_recording)
        t_recorded.push_back(operation);
    const int now = ++s_count;
    return s_failAt > 0 && now == s_failAt;
}

void StartRecording()
{
    t_recording = true;
    t_recorded.clear();
}

std::vector<Operation> Recorded()
{
    t_recording = false;
    return std::exchange(t_recorded, {});
}

} // namespace Faults

namespace Seam {

void SetBeforeRename(std::function<void(const QString& temporaryPath)> hook)
{
    t_beforeRename = std::move(hook);
}

void SetLaterSynced(std::function<void(const QString& path)> hook)
{
    LaterSyncs::instance().setHook(std::move(hook));
}

} // namespace Seam

} // namespace FileStore
