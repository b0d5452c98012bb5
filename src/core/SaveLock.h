#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

/// A short lock beside a data file that lets one workstation at a time save
/// it (or delete it). The lock is a small file created exclusively, holding
/// one line "pid host application"; it is never flushed to the disk, since
/// it only coordinates processes that are running: a lock that a power cut
/// leaves behind is stale anyway.
///
/// A lock is stale, and taken over, when it is older than the stale time,
/// when it names this workstation and a process that no longer exists, or
/// when it is still empty a second after it was made (its holder stopped
/// between creating and filling it). Taking over happens under a helper
/// file beside the lock, so that of several processes meeting one stale lock
/// exactly one removes it. A link or anything but a regular file at the lock
/// path is an error and is never removed.
///
/// Released when destroyed.
class SaveLock {
public:
    enum class Error {
        None,
        Held,  // another process holds the lock: holder() names its workstation
        Failed // the lock could not be made: unwritable folder, a link or a special file in its place
    };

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

    bool isLocked() const { return m_locked; }
    Error error() const { return m_error; }
    /// The host name of the workstation holding the lock, read from it
    /// after a failed tryLock; empty when the lock does not say.
    QString holder() const { return m_holder; }
    QString path() const { return m_path; }

    /// The helper file held while a stale lock is taken over.
    static QString HelperPath(const QString& lockPath);
    /// The line a lock of this process holds, e.g. "4242 PC-CASSA velmora\n".
    static QByteArray OwnLine();

private:
    enum class Attempt { Taken, Held, Failed, Again };
    Attempt attempt();
    Attempt takeOver(const QByteArray& staleContent, ino_t staleInode);

    QString m_path;
    QByteArray m_native;
    int m_staleMilliseconds;
    bool m_locked = false;
    Error m_error = Error::None;
    QString m_holder;
    // What this lock wrote, to know it again when unlocking.
    QByteArray m_line;
    ino_t m_inode = 0;
};
