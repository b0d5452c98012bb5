#pragma once

#include "core/store/StoreFailure.h"
#include "server/ServerSettings.h"

#include <QString>

#include <libpq-fe.h>

class QSqlDriver;

namespace Server {

/// One connection to the server through Qt SQL's PostgreSQL driver (QPSQL).
///
/// The driver opens the connection from the settings (host, database and
/// user through its own quoting, everything else as quoted connection
/// options); statements then go through libpq's handle of that very
/// connection, since the driver's prepared queries splice bound values into
/// the SQL text and Velmora never lets a name a user typed become SQL.
///
/// The driver itself stays reachable for what it does well: a later step
/// subscribes to notifications through driver() and calls reopen() after a
/// lost connection.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Connects, then sets the statement and lock timeouts. On failure
    /// failure receives the server and the cause (Unreachable).
    bool open(const Settings& settings, StoreFailure* failure = nullptr);
    /// Takes the settings without connecting: reopen() connects.
    void configure(const Settings& settings);
    /// Closes and connects again with the same settings (after a restart of
    /// the server, or a standby taking over).
    bool reopen(StoreFailure* failure = nullptr);
    void close();
    /// Whether libpq still holds a working connection. libpq learns that the
    /// server went away from a statement that fails, and gives the connection
    /// up at the next one.
    bool isOpen() const;

    const Settings& settings() const { return m_settings; }
    /// libpq's connection, for statements with bound values and COPY.
    PGconn* pg() const;
    /// The Qt driver: subscribeToNotification() and its notification signal.
    QSqlDriver* driver() const;
    /// Hands the driver the notifications a statement of one's own (through
    /// pg()) read off the connection: the driver looks for them only when
    /// the connection has more to read, or after a statement of its own.
    void deliverNotifications() const;
    /// The host the connection reached (one of several, for a standby pair).
    QString connectedHost() const;

    /// The facts of a failure of this connection's server: kind and cause.
    StoreFailure failure(StoreFailure::Kind kind, const QString& cause = QString()) const;

private:
    QString m_name;
    Settings m_settings;
};

} // namespace Server
