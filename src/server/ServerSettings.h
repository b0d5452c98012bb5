#pragma once

#include "core/store/StoreFailure.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

/// Velmora's lists on a PostgreSQL server: an option of an installation.
namespace Server {

/// The settings file beside the executable. Without it the installation
/// keeps its lists in the program folder.
inline constexpr QLatin1StringView SettingsFileName("Velmora_Server.ini");
inline constexpr QLatin1StringView SettingsSection("Server");

/// How to reach the server. Read from a file such as:
///
///     [Server]
///     Host=db1.example.it,db2.example.it
///     Port=5432
///     Database=velmora
///     User=velmora_desk
///     TLS=verify-full
///     ConnectTimeout=5
///     StatementTimeout=60
///     LockTimeout=10
///     NetworkTimeout=10
///     Service=velmora
///
/// No password is ever kept here: libpq finds it in ~/.pgpass (or the file
/// PGPASSFILE names), a client certificate or a service file.
struct Settings {
    /// Host names, addresses or Unix socket folders; more than one for a
    /// primary and its standby. Empty when a service names the server.
    QStringList hosts;
    /// Empty for libpq's default, one for every host, or one per host.
    QList<int> ports;
    QString database;
    QString user;
    /// libpq's sslmode; empty leaves it to libpq (a server on this machine,
    /// or a service that names its own).
    QString tlsMode;
    QString tlsRootCert;
    QString tlsCert;
    QString tlsKey;
    int connectTimeoutSeconds = 5;
    /// 0 for none.
    int statementTimeoutSeconds = 60;
    int lockTimeoutSeconds = 10;
    /// How long the network may stay silent before the connection is given
    /// up: data unacknowledged, keepalives unanswered, a cancel request with
    /// no effect.
    int networkTimeoutSeconds = 10;
    /// A service of libpq's service file (pg_service.conf).
    QString service;

    /// The server as messages name it: the hosts, or the service.
    QString serverName() const;
    /// True when every host is on this machine (a Unix socket, localhost,
    /// 127.0.0.1, ::1).
    bool isLocal() const;
    /// The libpq options beyond host, database and user, each key='value'
    /// quoted by libpq's rules; every value has been checked to hold no ';'
    /// (which the Qt driver turns into a blank) nor control character.
    QString connectOptions() const;
    /// The same options for the index-th host of hosts alone (its port),
    /// taking any session, whether it accepts saves or not: to look at each
    /// host before choosing one.
    QString hostOptions(int index) const;

private:
    QString options(const QString& port, const QString& sessionAttrs) const;
};

/// The settings file of this installation, in the program folder.
QString SettingsPath();
/// Whether the installation keeps its lists on a server.
bool Configured();

/// Reads and checks a settings file. Nothing, with why (a failure of kind
/// Settings: its fault, key and value), when the file cannot be read, holds a
/// Password key or any key the program does not read (in whichever section,
/// or before any), or a value that is malformed or could smuggle a
/// connection option in.
std::optional<Settings> ReadSettings(const QString& path, StoreFailure* failure = nullptr);

/// True for a host on this machine: a Unix socket folder, localhost,
/// 127.0.0.1 or ::1.
bool IsLocalHost(const QString& host);

/// A value quoted as libpq's connection strings want it.
QString QuoteOption(const QString& value);

} // namespace Server
