#pragma once

#include "core/sharing/WorkingCopy.h"
#include "core/store/SharedList.h"
#include "server/RowSync.h"
#include "server/ServerLists.h"

#include <QElapsedTimer>

#include <map>
#include <memory>

namespace Server {
class Session;
}

/// A list kept on a PostgreSQL server, the master seat list or an event,
/// as a screen holds it: the server's version of it is what the folder's
/// file is to FolderList, with the same merge by seat and the same outcomes.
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
class ServerList : public SharedList {
    Q_OBJECT
public:
    /// name: the event's name (nothing for the seat list).
    ServerList(Kind kind, const QString& name, std::shared_ptr<Server::Session> session,
               QObject* parent = nullptr);
    ~ServerList() override;

    /// How often an open screen asks for the list's version when no commit
    /// was told: a notification lost with a connection is made up for.
    static constexpr int CheckMilliseconds = 5000;
    /// How long a working copy on the server counts as a hold, by the
    /// server's clock, when its desk stops rewriting it.
    static constexpr int HoldHours = 24;

    /// The version the screen holds (loaded, saved or taken in).
    qint64 version() const { return m_version; }

    Opened open() override;
    QList<Presence::Visitor> others() override;
    QList<Recovery> recoverable() override;
    Update recover(const Recovery& recovery, const RowList& shown) override;
    void discard(const Recovery& recovery) override;
    void changed(const RowList& shown) override;
    std::optional<Hold> heldElsewhere(const RowList& shown, int position) override;
    std::optional<RowMerge::Contest> changedElsewhere(const RowList& shown, int position) override;
    std::optional<Update> takeInChanges(const RowList& shown) override;
    SharedSave::Result save(const RowList& shown, const SaveOptions& options) override;
    void close() override;
    const RowList& loaded() const override { return m_loaded; }

    /// The desks that have the list of kind and key open, this desk left out.
    static QList<Presence::Visitor> Visitors(Server::Session& session, Server::ListKind kind,
                                             const QString& key, StoreFailure* failure = nullptr);

private:
    struct Current {
        qint64 id = 0;
        qint64 version = 0;
        qint64 forgotten = 0;
        qint64 lastSave = 0;
    };
    enum class Read { Found, Missing, Busy, Failed };
    Read current(PGconn* pg, bool lock, Current* now, StoreFailure* failure);
    std::optional<Server::RowSync::Keyed> readRows(PGconn* pg, const Current& now, bool delta,
                                                   StoreFailure* failure);

    struct Attempt;
    Attempt attempt(PGconn* pg, const RowList& shown, const SaveOptions& options, bool whole);
    bool write(PGconn* pg, const Current& now, qint64 version, const Server::RowSync::Keyed& base,
               const RowList& target, bool whole, std::shared_ptr<const Server::SortKeys>* keys,
               QString* reason, bool* inconsistent);

    void loadedNow(RowList rows, std::shared_ptr<const Server::SortKeys> keys);
    RowMerge::Changes changesOf(const RowList& shown);
    std::optional<QByteArray> copyOf(const RowList& shown);
    void keepCopy(const std::optional<QByteArray>& bytes);
    void dropCopy(qint64 pid);
    void rejoin();
    void told(qint64 listId, qint64 version, qint64 desk);
    void tellLater();

    std::shared_ptr<Server::Session> m_session;
    Server::ListRef m_ref;
    bool m_open = false;
    RowList m_loaded;
    std::shared_ptr<const Server::SortKeys> m_keys;
    qint64 m_id = 0;
    qint64 m_version = 0;
    bool m_loadedExisted = false;
    // The newest version other desks told of, and whether something may
    // have gone untold (a connection made again).
    qint64 m_told = 0;
    bool m_missed = false;
    QElapsedTimer m_checked;
    // A save whose commit went unanswered: the number it stamped the list
    // with, and the version it would have made.
    qint64 m_unsureSave = 0;
    qint64 m_unsureVersion = 0;
    // The rows as last read whole, while the loaded rows are them rewritten
    // in place: a booking's save then compares only the rows rewritten.
    std::optional<RowList> m_source;
    struct Record {
        QByteArray row;
        QByteArray encoded;
    };
    std::map<int, Record> m_records;
    bool m_copyWritten = false;
    struct Left {
        qint64 pid = 0;
        WorkingCopy::Copy copy;
    };
    QList<Left> m_recoverable;
};
