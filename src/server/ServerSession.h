#pragma once

#include "core/store/StoreFailure.h"
#include "server/ServerConnection.h"
#include "server/ServerSettings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <libpq-fe.h>

#include <memory>
#include <optional>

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

    Connection m_connection;
    std::optional<StoreFailure> m_unusable;
    qint64 m_deskId = 0;
    bool m_everConnected = false;
    QElapsedTimer m_lastAttempt;
    std::optional<StoreFailure> m_lastFailure;
    std::unique_ptr<QSocketNotifier> m_notifier;
    mutable bool m_suspect = false;
};

} // namespace Server
