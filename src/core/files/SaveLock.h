#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

/// A short lock beside a data file that lets one writer at a time save it
/// (or delete it). The lock is a small file created exclusively, holding
/// one line "pid host application" (and a sequence number once refreshed);
/// it is never flushed to the disk, since it only coordinates processes that
/// are running: a lock that a power cut leaves behind is stale anyway.
///
/// No clock of another machine is trusted, nor this one's wall clock: a
/// lock's file time is set by the file server, whose clock may run minutes
/// apart from this workstation's. A waiting process judges a lock stale,
/// and takes it over, only when it has seen that very lock (same file, same
/// content) unchanged for the stale time on its own monotonic clock, or when
/// the lock names this workstation and a process that no longer exists. A
/// lock still empty, seen so for a second, was left by a holder that stopped
/// between creating and filling it. What a process has seen is remembered
/// across its tryLock calls, so a screen that retries keeps counting.
///
/// A holder whose save runs long calls refreshIfDue() now and then: the
/// lock is rewritten in place with a new sequence number, so whoever waits
/// starts counting afresh and a live lock is never taken over.
///
/// Taking over happens under a helper file beside the lock, so that of
/// several processes meeting one stale lock exactly one removes it; a helper
/// seen unchanged for a second was left by a process that stopped while
/// taking over. A link or anything but a regular file at the lock path is an
/// error and is never removed.
///
/// Released when destroyed.
class SaveLock {
public:
    enum class Error {
        None,
        Held,  // another process holds the lock: holder() names its workstation
        Failed // the lock could not be made: unwritable folder, a link or a special file in its place
    };
    /// What stands at the lock's path in place of a lock, after a failed tryLock.
    enum class Obstacle { None, Folder, Link, Special };

    /// A lock seen unchanged this long was left by a writer that stopped
    /// (a save of a million rows takes well under a second, and a longer one
    /// refreshes its lock).
    static constexpr int DefaultStaleMilliseconds = 30000;
    /// How long a writer waits for another's save before giving up.
    static constexpr int DefaultWaitMilliseconds = 2000;

    /// The lock beside a data file, named by the rule for files beside it.
    static QString PathFor(const QString& dataPath);

    SaveLock(const QString& lockPath, int staleMilliseconds);
    ~SaveLock();
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

    /// Takes the lock, trying again in short steps for up to waitMilliseconds
    /// while another process holds it. A failure to make the lock is not
    /// retried.
    bool tryLock(int waitMilliseconds = 0);
    /// Removes the lock, unless it is no longer this one's (taken over meanwhile).
    void unlock();

    /// Rewrites the held lock in place with a new sequence number. False
    /// when it is not held or no longer this one's (taken over meanwhile).
    bool refresh();
    /// Refreshes when a third of the stale time has passed since the lock
    /// was taken or last refreshed; otherwise costs a look at the clock.
    /// False when the lock is lost.
    bool refreshIfDue();

    bool isLocked() const { return m_locked; }
    Error error() const { return m_error; }
    Obstacle obstacle() const { return m_obstacle; }
    /// The host name of the workstation holding the lock, read from it
    /// after a failed tryLock; empty when the lock does not say.
    QString holder() const { return m_holder; }
    /// After a failed tryLock: whether the lock looks abandoned, because its
    /// process is gone or because it stayed unchanged for all the time this
    /// tryLock waited (and was seen before, when it did not wait at all),
    /// unless it is held by a running process of this workstation.
    bool looksAbandoned() const { return m_abandoned; }
    /// After a failed tryLock: roughly how long until the lock is judged
    /// stale, if it stays as it is (0 when it already is).
    int freedInMilliseconds() const { return m_freedInMilliseconds; }
    QString path() const { return m_path; }

    /// The helper file held while a stale lock is taken over.
    static QString HelperPath(const QString& lockPath);
    /// The line a lock of this process holds, e.g. "4242 PC-CASSA velmora\n".
    static QByteArray OwnLine();

private:
    enum class Attempt { Taken, Held, Failed, Again };
    Attempt attempt(qint64 now);
    Attempt takeOver(const QByteArray& staleIdentity, qint64 now);
    void noteHeld(qint64 since, qint64 now, qint64 limitMilliseconds, bool gone, bool liveHere);

    QString m_path;
    QByteArray m_native;
    int m_staleMilliseconds;
    bool m_locked = false;
    int m_held = -1; // the lock file, held open while locked
    Error m_error = Error::None;
    Obstacle m_obstacle = Obstacle::None;
    QString m_holder;
    // What this lock wrote, to know it again when unlocking or refreshing.
    QByteArray m_line;
    ino_t m_inode = 0;
    quint64 m_sequence = 0;
    qint64 m_refreshedAt = 0; // by Clock's monotonic milliseconds
    // What the last look at another's lock found, for the waiting message.
    qint64 m_firstLook = 0;
    bool m_abandoned = false;
    int m_freedInMilliseconds = 0;
};
