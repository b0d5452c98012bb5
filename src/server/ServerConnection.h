#pragma once

#include "core/store/StoreFailure.h"
#include "server/Pg.h"
#include "server/ServerSettings.h"

#include <QList>
#include <QString>

#include <libpq-fe.h>

#include <map>

namespace Server {

/// Which server a connection reached, as far as its role may read it.
struct ServerIdentity {
    /// The cluster's system identifier (pg_control_system()): the same on a
    /// primary and on every standby made from it with pg_basebackup, new
    /// for a cluster made afresh (initdb, a dump restored elsewhere). Empty
    /// when the role may not read it.
    QString system;
    /// The timeline the server writes on (a standby: the one of the last
    /// checkpoint it replayed). A standby promoted starts a new timeline,
    /// higher than its old primary's. 0 when the role may not read it.
    qint64 timeline = 0;
    /// The server takes no saves: a standby, or a read-only session.
    bool readOnly = false;
    /// The host as the settings name it, and the port reached.
    QString host;
    int port = 0;

    /// The same cluster on the same timeline: what a version read from one
    /// can be compared with on the other.
    bool sameHistory(const ServerIdentity& other) const
    {
        return system == other.system && timeline == other.timeline;
    }
};

/// The server process of a connection. One whose answer was lost may still
/// be there, unaware, and still hold what its transaction locked.
struct Backend {
    int pid = 0;
    /// backend_start as the server tells it: with the pid, no other process.
    QString started;
    ServerIdentity server;
};

/// A notification of LISTEN, as the server sent it.
struct Notification {
    QString channel;
    QString payload;
    /// The server process of the connection that sent it.
    int backend = 0;
};

/// One connection to the server, libpq's own.
///
/// With several hosts in the settings, every host is looked at (all at
/// once, within ConnectTimeout) before one is chosen: the first that takes
/// saves and is on the highest timeline seen of its cluster. A server on a
/// lower timeline than one seen, by this look or by an earlier connection,
/// is a primary that was replaced by its standby and came back without
/// being rebuilt: it is never written to (LeftBehind).
///
/// Every statement then keeps to the deadlines of the settings (Pg::Watch):
/// StatementTimeout plus AnswerMarginMilliseconds for its answer, then
/// NetworkTimeout for the effect of a cancel request, then the connection
/// is given up; libpq's tcp_user_timeout and keepalives end a connection
/// whose network went silent.
class Connection {
public:
    /// How long after the server's own statement_timeout the desk waits for
    /// an answer before it sends a cancel request: the server's message, when
    /// it comes, says more.
    static constexpr int AnswerMarginMilliseconds = 2000;

    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Connects, then sets the statement and lock timeouts. On failure
    /// failure receives the server and the cause (Unreachable, LeftBehind).
    bool open(const Settings& settings, StoreFailure* failure = nullptr);
    /// Takes the settings without connecting: reopen() connects.
    void configure(const Settings& settings);
    /// Closes and connects again with the same settings (after a restart of
    /// the server, or a standby taking over), looking at every host again.
    bool reopen(StoreFailure* failure = nullptr);
    void close();
    /// Whether libpq still holds a working connection. libpq learns that the
    /// server went away from a statement that fails.
    bool isOpen() const;

    const Settings& settings() const { return m_settings; }
    /// libpq's connection, for statements with bound values and COPY
    /// (through Pg, which keeps them to the deadlines).
    PGconn* pg() const { return m_pg; }
    /// The host the connection reached (one of several, for a standby pair).
    QString connectedHost() const;

    /// The server reached by the last connection made (kept after it closed).
    const ServerIdentity& server() const { return m_server; }
    /// The server process of the present connection, and of the one before.
    const Backend& backend() const { return m_backend; }
    const Backend& previousBackend() const { return m_previousBackend; }
    /// The highest timeline seen of the cluster system (0 when none).
    qint64 highestTimeline(const QString& system) const;

    /// The deadlines every statement keeps to.
    Pg::Limits limits() const;
    /// A flag another thread may set to give up waiting: the statement under
    /// way, or the look at the hosts, ends at once (Pg::Limits::interrupted).
    void setInterruption(const std::atomic<bool>* interrupted) { m_interrupted = interrupted; }
    /// Seconds from a statement's start to the cancel request, and to the
    /// connection given up; 0 when StatementTimeout is 0 (no deadline).
    int cancelAfterSeconds() const;
    int giveUpAfterSeconds() const;

    /// The socket, for a notifier of incoming data; -1 when closed.
    int socket() const;
    /// The notifications received, taken from libpq's queue. read first
    /// reads what has arrived on the socket: only while no statement is
    /// under way on the connection.
    QList<Notification> notifications(bool read);

    /// The facts of a failure of this connection's server: kind and cause.
    StoreFailure failure(StoreFailure::Kind kind, const QString& cause = QString()) const;

private:
    struct Probe;
    bool connect(StoreFailure* failure);
    void startProbes(std::vector<Probe>& probes) const;
    void awaitProbes(std::vector<Probe>& probes) const;
    void inspect(Probe& probe) const;
    bool choose(std::vector<Probe>& probes, StoreFailure* failure);
    bool prepare(StoreFailure* failure);

    Settings m_settings;
    PGconn* m_pg = nullptr;
    ServerIdentity m_server;
    Backend m_backend;
    Backend m_previousBackend;
    std::map<QString, qint64> m_timelines;
    const std::atomic<bool>* m_interrupted = nullptr;
};

} // namespace Server
