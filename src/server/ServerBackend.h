#pragma once

#include "core/sharing/WorkingCopy.h"
#include "core/store/ListBackend.h"
#include "core/store/ListRef.h"
#include "server/RowSync.h"
#include "server/ServerConnection.h"
#include "server/ServerLists.h"

#include <QElapsedTimer>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace Server {
class Session;
class StepLocks;
} // namespace Server

/// A list kept on a PostgreSQL server, the master seat list or an event:
/// the server's version of it is what the folder's file is to FolderBackend,
/// with the session's merge and the same outcomes.
///
/// A save is one transaction. It locks the list's row (FOR UPDATE), so the
/// saves of one list take turns, and compares the list's version with the
/// one the screen loaded: when they agree, what the screen changed is
/// written as it is; when another desk committed meanwhile, its rows are
/// read under the lock and the screen's changes brought onto them by seat
/// (RowMerge), the first commit winning a seat both changed. Only the rows
/// that change are written (RowSync).
///
/// Other desks' commits are told by NOTIFY; the list then reads only what
/// changed since its version. The screen's unsaved changes are kept on the
/// server (velmora.copies) after every change, one statement each: other
/// desks see them as holds, and the next opening on this workstation offers
/// them back when the program that made them stopped.
///
/// A version is known by its number and the stamp of the save that made it
/// (velmora.saves, written in the save's own transaction), read on a server
/// of known identity: numbers are handed out again after a failover that
/// lost the last commits or a restore, stamps are not. Every look and every
/// save compares the version held with the list as it stands (Stamps):
/// when the version held is not in the list's history there, the list is
/// read whole, and this desk's saves since the list was opened that the
/// server no longer has are named to the session. A commit whose answer
/// was lost is looked up by its stamp on a new connection before anything
/// is said of it. All the lock waits of one opening, and of one save, share
/// one budget (LockTimeout), and each is told by what was held.
class ServerBackend : public ListBackend {
    Q_OBJECT
public:
    ServerBackend(const ListRef& list, std::shared_ptr<Server::Session> session, QObject* parent = nullptr);
    ~ServerBackend() override;

    /// How often an open screen asks for the list's version when no commit
    /// was told: a notification lost with a connection is made up for.
    static constexpr int CheckMilliseconds = 5000;
    /// How long a working copy on the server counts as a hold, by the
    /// server's clock, when its desk stops rewriting it.
    static constexpr int HoldHours = 24;

    /// The version held (loaded, saved or taken in).
    qint64 version() const { return m_version; }

    ListTypes::Opened open() override;
    void close() override;
    QList<ListTypes::Visitor> others() override;
    std::optional<ListTypes::Incoming> takeIn() override;
    void takenIn() override;
    std::optional<RowList> peek() override;
    ListTypes::Saved commit(const Commit& commit) override;
    bool keepCopy(RowMerge::Identity identity, const QList<QByteArray>& records) override;
    void dropCopy() override;
    void discard(const WorkingCopy::Copy& copy) override;
    QList<WorkingCopy::Held> heldOf(QByteArrayView seat, RowMerge::Identity identity) override;

    bool worksOffThread() const override { return true; }
    int lend(bool background) override;
    void run(int lent, const std::function<void()>& calls) override;
    void takeBack(int lent) override;
    void interrupt() override;

    /// The desks that have the list of kind and key open, this desk left out.
    static QList<ListTypes::Visitor> Visitors(Server::Session& session, ListKind kind, const QString& key,
                                              StoreFailure* failure = nullptr);

private:
    struct Current {
        qint64 id = 0;
        qint64 version = 0;
        qint64 forgotten = 0;
        qint64 lastSave = 0;
    };
    enum class Read { Found, Missing, Busy, Failed };
    Read current(PGconn* pg, bool lock, Current* now, StoreFailure* failure);
    // How the list as it stands is to the version held.
    enum class Lineage { Same, Ahead, Replaced, Failed };
    Lineage lineage(PGconn* pg, const Current& now, StoreFailure* failure);
    // The rows as they stand, and how they stand to the version held
    // (since): what changed since the version held, brought onto its rows,
    // when they are a later version of it; else the whole list, with this
    // desk's saves the server no longer has.
    std::optional<Server::RowSync::Keyed> readSince(PGconn* pg, const Current& now, bool delta,
                                                    ListTypes::Since* since, StoreFailure* failure,
                                                    Server::StepLocks* locks = nullptr);
    std::optional<Server::RowSync::Keyed> readRows(PGconn* pg, const Current& now, bool delta,
                                                   StoreFailure* failure, Server::StepLocks* locks = nullptr);
    std::optional<Server::RowSync::Keyed> readDelta(PGconn* pg, const Current& now, StoreFailure* failure,
                                                    bool* broken);
    StoreFailure brokenRow(PGconn* pg, const Current& now, const QByteArray& key, const QString& cause);
    StoreFailure locked(StoreFailure::Held held) const;
    QList<WorkingCopy::Copy> copiesLeft(PGconn* pg, Server::Pg::Result* answer);

    struct Attempt;
    struct Aim;
    // The save ends failed, with nothing else said.
    static Attempt& Failing(Attempt& attempt, const StoreFailure& failure);
    Attempt attempt(PGconn* pg, const Commit& commit, bool whole);
    bool lockList(PGconn* pg, const Commit& commit, Server::StepLocks& locks, Current* now, bool* recreated,
                  Attempt* attempt);
    bool aimAt(PGconn* pg, const Current& now, const Commit& commit, bool recreated, Server::StepLocks& locks,
               Aim* aim, Attempt* attempt);
    bool record(PGconn* pg, const Current& now, qint64 version, const Commit& commit, const Aim& aim,
                QString* reason);
    Attempt recreate(PGconn* pg, Current* now, bool* made);
    bool write(PGconn* pg, const Current& now, qint64 version, const Server::RowSync::Keyed& base,
               const RowList& target, bool whole, std::shared_ptr<const Server::SortKeys>* keys,
               QString* reason, bool* inconsistent, bool* locked, Server::StepLocks& locks);
    bool stamp(PGconn* pg, const Current& now, qint64 version, bool wholeOrUnkeyed, qint64 stamp,
               Attempt* attempt, Server::StepLocks& locks);
    // A commit whose answer never came, looked up by its stamp.
    void settle(const Current& now, qint64 version, qint64 stamp, const QString& reason, Attempt* attempt);
    void made(const Current& now, qint64 version, qint64 stamp, const RowList& target,
              std::shared_ptr<const Server::SortKeys> keys, Attempt* attempt);
    void held(const Current& now, qint64 version, const RowList& rows, std::shared_ptr<const Server::SortKeys> keys);
    void forget(const std::vector<qint64>& lost);

    void loadedNow(RowList rows, std::shared_ptr<const Server::SortKeys> keys);
    void dropCopy(qint64 pid);
    void rejoin();
    void rejoinIfDue(PGconn* pg);
    void told(qint64 listId, qint64 version, qint64 desk);
    void tellLater();
    int lockBudgetMilliseconds() const;

    std::shared_ptr<Server::Session> m_session;
    ListRef m_ref;
    bool m_open = false;
    RowList m_loaded;
    std::shared_ptr<const Server::SortKeys> m_keys;
    qint64 m_id = 0;
    qint64 m_version = 0;
    // The stamp of the save that made the version held (0: none stamped
    // it), and the server it was read or written on.
    qint64 m_stamp = 0;
    Server::ServerIdentity m_heldOn;
    // This desk's saves of the list since it was opened, told as made.
    std::vector<qint64> m_confirmed;
    bool m_loadedExisted = false;
    // The newest version other desks told of, and whether something may
    // have gone untold (a connection made again); whether the marks of this
    // desk are to be made again on a new connection.
    qint64 m_told = 0;
    std::atomic<bool> m_missed{false};
    std::atomic<bool> m_rejoin{false};
    QElapsedTimer m_checked;
    // What the last look read, until it is taken in.
    struct Fetched {
        Current now;
        Server::RowSync::Keyed rows;
        ListTypes::Since since;
        Server::ServerIdentity server;
    };
    std::optional<Fetched> m_fetched;
    // A save whose commit went unanswered: the number it stamped the list
    // with, and the version it would have made.
    qint64 m_unsureSave = 0;
    qint64 m_unsureVersion = 0;
    // The rows as last read whole, while the loaded rows are them rewritten
    // in place: a booking's save then compares only the rows rewritten.
    std::optional<RowList> m_source;
    bool m_copyWritten = false;
};
