#pragma once

#include <QString>
#include <QStringList>

/// A throwaway PostgreSQL 15 cluster for tests: made with initdb in a
/// temporary folder, started with pg_ctl on a Unix socket in that folder and
/// a free TCP port on 127.0.0.1, trusted logins, nothing synced to disk.
/// When the tests run as root (as CI does), the folder and the server belong
/// to the "postgres" account the Debian package creates, since the server
/// refuses to run as root. Every cluster is new, so a test never sees the
/// machine's own clusters nor disturbs them.
///
/// Stopped and removed when destroyed; a watcher process does the same if
/// the test process dies first (a failed assertion under a sanitizer aborts).
///
/// A cluster may also be a streaming standby of another (makeStandbyOf,
/// with pg_basebackup), promoted when its primary is gone; a primary may wait
/// for its standbys' confirmation of every commit (setSynchronousStandbys).
class PgCluster {
public:
    PgCluster() = default;
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    /// Creates the cluster on the first call, then starts it. False, with a
    /// reason naming what is missing, when the server binaries are not
    /// installed or the server does not start.
    bool start(QString* error = nullptr);
    /// Stops the server at once, as a crash would (pg_ctl -m immediate).
    bool stop(QString* error = nullptr);
    bool running() const { return m_running; }
    /// Before the first start: the server syncs what it writes (fsync and
    /// full-page writes on), as a production server does. Tests leave it off.
    void setDurable(bool durable) { m_durable = durable; }

    /// Makes this cluster, not yet created, a copy of primary taken with
    /// pg_basebackup that follows it by streaming replication, under name
    /// (its application_name on the primary, for synchronous_standby_names).
    /// start() then starts it as a standby.
    bool makeStandbyOf(const PgCluster& primary, const QString& name, QString* error = nullptr);
    /// Makes a standby a primary of its own, on a new timeline.
    bool promote(QString* error = nullptr);
    /// The standbys whose confirmation a commit waits for, as
    /// synchronous_standby_names takes them ("ANY 1 (standby1, standby2)");
    /// empty for none (asynchronous replication). Kept across restarts.
    bool setSynchronousStandbys(const QString& names, QString* error = nullptr);
    /// Waits until the standby has replayed everything its primary wrote up
    /// to now.
    bool caughtUp(const PgCluster& primary, QString* error = nullptr) const;

    /// The folder holding the server's Unix socket: a libpq host.
    QString socketFolder() const { return m_folder; }
    int port() const { return m_port; }
    /// The superuser made by initdb.
    static QString Superuser() { return QStringLiteral("postgres"); }

    /// Runs SQL (one statement or several) with psql as the superuser,
    /// stopping at the first error; output receives psql's unaligned,
    /// tuples-only output, or its error.
    bool psql(const QString& database, const QString& sql, QString* output = nullptr) const;
    /// Runs the SQL file at path with psql as the superuser, as an
    /// administrator would, stopping at the first error. psql is kept from
    /// any terminal, so its prompts (\password) read their answers from
    /// answers, one per line.
    bool psqlFile(const QString& database, const QString& path, const QByteArray& answers,
                  QString* output = nullptr) const;
    /// Replaces pg_hba.conf by lines and has the server read it.
    bool setAccess(const QStringList& lines, QString* error = nullptr);
    /// The file of the server's messages.
    QString logPath() const { return m_log; }
    /// Creates a new database (its name is a plain identifier).
    bool createDatabase(const QString& name, QString* error = nullptr) const;

    /// A TCP port on 127.0.0.1 that nothing listens on right now.
    static int FreePort();

    /// Where the server binaries are: VELMORA_PG_BIN, else Debian's folder
    /// for PostgreSQL 15.
    static QString BinFolder();

private:
    bool makeFolder(QString* error);
    bool create(QString* error);
    bool run(const QString& program, const QStringList& arguments, QString* output, bool asServer,
             const QByteArray& input = QByteArray()) const;
    void startWatcher();

    QString m_folder;
    QString m_log;
    QString m_name;
    int m_port = 0;
    bool m_created = false;
    bool m_running = false;
    bool m_durable = false;
};
