#pragma once

#include "core/store/StoreFailure.h"
#include "server/ServerConnection.h"
#include "server/ServerSettings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <libpq-fe.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QSocketNotifier;

namespace Server {

/// A desk: this program's one connection to the lists' server, shared by
/// the store and every list it hands out.
///
/// The connection opens when first needed, and again after it was lost (a
/// restart of the server, a connection ended by an administrator, a
/// standby taking over): each time the tables are checked, the desk is
/// registered and holds its desk lock for as long as the connection lives,
/// and it listens for the commits of other desks (LISTEN is taken up again
/// on every new connection, whichever server it reached, and reconnected()
/// tells that what was said meanwhile was not heard). A connection that cannot
/// be made is tried again on the next operation a person starts, but the
/// looks of an open screen try at most every RetryMilliseconds, so a
/// server that is down never keeps a screen waiting more than once in a
/// while.
///
/// libpq's connection is not for two threads at once. A screen may lend it
/// to one call made on a worker thread (lend(), then Use on the worker,
/// then takeBack() on the screen's thread): meanwhile the socket notifier
/// pauses and what arrived is read once it is back. A use on the screen's
/// thread while it is lent to a look (background) gives the look up and
/// waits for it to let go; while it is lent to a call the screen waits for
/// (a save), the screen's thread is refused the connection: nothing but a
/// timer or a queued call can run there then.
class Session : public QObject {
    Q_OBJECT
public:
    /// How often an open screen's looks try to connect again.
    static constexpr int RetryMilliseconds = 5000;
    /// The channel commits are told on. Payload: "<list id> <version> <desk id>".
    static constexpr char Channel[] = "velmora";

    explicit Session(const Settings& settings, QObject* parent = nullptr);
    /// A session that can never connect: the settings file was unusable.
    explicit Session(const StoreFailure& unusable, QObject* parent = nullptr);
    ~Session() override;

    /// The connection, ready for statements; nothing, with the facts in
    /// failure, when the server cannot be reached or its tables not used.
    /// A look (urgent false) tries to connect again only once in a while.
    PGconn* ready(StoreFailure* failure, bool urgent = true);
    /// After statements of one's own: notifications libpq read with their
    /// answers reach the listeners (at once after the caller returns to the
    /// event loop).
    void delivered();

    Connection& connection() { return m_connection; }
    const Settings& settings() const { return m_connection.settings(); }
    /// This desk's number while connected (0 before).
    qint64 deskId() const { return m_deskId; }
    /// A statement's failure: the server's reason, or the connection's when
    /// the statement had none.
    StoreFailure refused(const QString& cause) const;
    /// The failure of a statement with no result or a lost connection; the
    /// connection is tried before its next use. A statement whose deadline
    /// passed is told as such (TimedOut, NoAnswer), whatever the cause.
    StoreFailure failed(const QString& cause) const;
    /// A commit made on the server whose synchronous standby did not confirm
    /// it before the deadline (Pg::Commit::Unconfirmed).
    StoreFailure unconfirmed() const;

    /// The server of the present connection (or of the last one): its
    /// cluster and timeline, to stamp a version with and compare it.
    const ServerIdentity& server() const { return m_connection.server(); }

    /// The workstation of the desk whose transaction holds a row lock on the
    /// row of the list of kind and key (a save under way); empty when it is
    /// no desk, or unknown.
    QString holderOf(qint64 kind, const QString& key);

    /// SQL that holds for a row d of velmora.desks whose desk is alive.
    static const char* AliveDesk();

    /// On the session's thread: lends the connection to the calls of one
    /// worker; background, a look the screen's own use may give up. The
    /// number to take it back with, or 0 when it is lent to a call the
    /// screen waits for.
    int lend(bool background);
    /// Once the worker's calls ended: on the session's thread, or on the
    /// worker when it lets the connection go last (the session listens
    /// again on its own thread then).
    void takeBack(int lent);
    /// From any thread: the calls of the worker the connection is lent to
    /// give up waiting on the server as soon as they can (the statement
    /// under way is cancelled, the connection given up if that has no
    /// effect), and make no more statements.
    void interrupt();
    bool interrupted() const { return m_interrupted.load(); }

    /// Held on the worker for the length of its calls; granted while the
    /// connection is lent to it (number lent), and not given up meanwhile.
    class Use {
    public:
        Use(Session& session, int lent);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        explicit operator bool() const { return m_granted; }

    private:
        Session& m_session;
        bool m_granted = false;
    };

signals:
    /// Another desk (or this one, deskId) committed version of the list.
    void committed(qint64 listId, qint64 version, qint64 deskId);
    /// The connection was lost and made again, LISTEN with it: what was
    /// committed meanwhile was not told. server() says which server it is
    /// now (another host, another timeline after a failover).
    void reconnected();

private:
    void hear(bool read);
    void notified(const Notification& notification);
    bool answers();
    bool establish(StoreFailure* failure);
    void listenOnSocket();
    bool onOwnThread() const;
    // Lent to a worker that still has it.
    bool lentOut() const { return m_lent.load() != 0 && !m_revoked.load(); }
    // The screen's thread wants the connection: a look gives it up.
    bool claim(StoreFailure* failure);
    void resumeListening();

    Connection m_connection;
    std::optional<StoreFailure> m_unusable;
    qint64 m_deskId = 0;
    bool m_everConnected = false;
    QElapsedTimer m_lastAttempt;
    std::optional<StoreFailure> m_lastFailure;
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_notifierSocket = -1;
    mutable bool m_suspect = false;

    // The worker the connection is lent to (its number; 0 for none), whether
    // it is a look, and whether the screen's thread took it back before it
    // ended; the worker holds m_use for the length of its calls.
    std::atomic<int> m_lent{0};
    std::atomic<bool> m_background{false};
    std::atomic<bool> m_revoked{false};
    std::atomic<bool> m_interrupted{false};
    std::atomic<std::thread::id> m_user{};
    int m_lends = 0;
    bool m_hearLater = false;
    std::mutex m_use;
};

} // namespace Server
