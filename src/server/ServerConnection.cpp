#include "ServerConnection.h"

#include <QDeadlineTimer>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <poll.h>

namespace Server {

namespace {

// What the role may read of the server: pg_control_system() and
// pg_control_checkpoint() are open to every role in PostgreSQL 15, but an
// installation may have revoked them.
constexpr char Rights[] =
    "SELECT pg_catalog.pg_is_in_recovery(), pg_catalog.current_setting('transaction_read_only'),"
    " pg_catalog.has_function_privilege('pg_catalog.pg_control_system()', 'EXECUTE'),"
    " pg_catalog.has_function_privilege('pg_catalog.pg_control_checkpoint()', 'EXECUTE'),"
    " pg_catalog.has_function_privilege('pg_catalog.pg_current_wal_lsn()', 'EXECUTE')"
    "  AND pg_catalog.has_function_privilege('pg_catalog.pg_walfile_name(pg_lsn)', 'EXECUTE'),"
    " pg_catalog.pg_backend_pid(),"
    " (SELECT backend_start::text FROM pg_catalog.pg_stat_activity WHERE pid = pg_catalog.pg_backend_pid())";
// The system identifier, and the name of the WAL file being written: its
// first eight hex digits are the timeline a primary writes on.
constexpr char SystemOf[] = "SELECT system_identifier::text FROM pg_catalog.pg_control_system()";
constexpr char WalFile[] = "SELECT pg_catalog.pg_walfile_name(pg_catalog.pg_current_wal_lsn())";
// A standby writes no WAL: the timeline of the last checkpoint it replayed.
constexpr char CheckpointTimeline[] = "SELECT timeline_id FROM pg_catalog.pg_control_checkpoint()";

QString quoted(const QString& key, const QString& value)
{
    return key + QLatin1Char('=') + QuoteOption(value);
}

// The connection string for the host of index (all hosts, or the service's,
// when index is -1).
QString conninfo(const Settings& settings, int index)
{
    QStringList parts;
    if (index >= 0)
        parts.append(quoted(QStringLiteral("host"), settings.hosts[index]));
    else if (!settings.hosts.isEmpty())
        parts.append(quoted(QStringLiteral("host"), settings.hosts.join(QLatin1Char(','))));
    if (!settings.database.isEmpty())
        parts.append(quoted(QStringLiteral("dbname"), settings.database));
    if (!settings.user.isEmpty())
        parts.append(quoted(QStringLiteral("user"), settings.user));
    // Every text goes to the server as UTF-8 (Pg::Text).
    parts.append(QStringLiteral("client_encoding='UTF8'"));
    parts.append(index >= 0 ? settings.hostOptions(index) : settings.connectOptions());
    return parts.join(QLatin1Char(' '));
}

} // namespace

// A connection being made to one host (or to the service's choice), and
// what it found there.
struct Connection::Probe {
    int index = -1;
    PGconn* pg = nullptr;
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    bool finished = false;
    bool connected = false;
    QString error;
    ServerIdentity identity;
    Backend backend;

    void fail(const QString& why)
    {
        finished = true;
        connected = false;
        error = why;
    }
};

Connection::~Connection()
{
    close();
}

bool Connection::open(const Settings& settings, StoreFailure* failure)
{
    close();
    m_settings = settings;
    return reopen(failure);
}

void Connection::configure(const Settings& settings)
{
    close();
    m_settings = settings;
}

bool Connection::reopen(StoreFailure* failure)
{
    close();
    if (!connect(failure))
        return false;
    if (prepare(failure))
        return true;
    close();
    return false;
}

void Connection::close()
{
    if (!m_pg)
        return;
    Pg::Unwatch(m_pg);
    PQfinish(m_pg);
    m_pg = nullptr;
}

bool Connection::isOpen() const
{
    return m_pg && PQstatus(m_pg) == CONNECTION_OK;
}

QString Connection::connectedHost() const
{
    return m_pg ? QString::fromUtf8(PQhost(m_pg)) : QString();
}

qint64 Connection::highestTimeline(const QString& system) const
{
    const auto found = m_timelines.find(system);
    return found != m_timelines.end() ? found->second : 0;
}

Pg::Limits Connection::limits() const
{
    Pg::Limits limits;
    if (m_settings.statementTimeoutSeconds > 0)
        limits.answerMilliseconds = m_settings.statementTimeoutSeconds * 1000 + AnswerMarginMilliseconds;
    limits.cancelMilliseconds = m_settings.networkTimeoutSeconds * 1000;
    limits.interrupted = m_interrupted;
    return limits;
}

int Connection::cancelAfterSeconds() const
{
    const Pg::Limits given = limits();
    return given.answerMilliseconds > 0 ? (given.answerMilliseconds + 999) / 1000 : 0;
}

int Connection::giveUpAfterSeconds() const
{
    const Pg::Limits given = limits();
    return given.answerMilliseconds > 0 ? (given.answerMilliseconds + given.cancelMilliseconds + 999) / 1000
                                        : 0;
}

int Connection::socket() const
{
    return m_pg ? PQsocket(m_pg) : -1;
}

QList<Notification> Connection::notifications(bool read)
{
    QList<Notification> received;
    if (!m_pg)
        return received;
    if (read)
        PQconsumeInput(m_pg);
    while (PGnotify* notify = PQnotifies(m_pg)) {
        received.append(
            {QString::fromUtf8(notify->relname), QString::fromUtf8(notify->extra), notify->be_pid});
        PQfreemem(notify);
    }
    return received;
}

StoreFailure Connection::failure(StoreFailure::Kind kind, const QString& cause) const
{
    StoreFailure failure;
    failure.kind = kind;
    failure.server = m_settings.serverName();
    failure.cause = cause;
    return failure;
}

// Every host of the settings at once, each alone; a service that names its
// own hosts is left to libpq, asked for a session that takes saves.
bool Connection::connect(StoreFailure* failure)
{
    std::vector<Probe> probes;
    if (m_settings.hosts.isEmpty()) {
        probes.push_back({});
    } else {
        for (int i = 0; i < m_settings.hosts.size(); ++i) {
            probes.push_back({});
            probes.back().index = i;
        }
    }
    startProbes(probes);
    awaitProbes(probes);
    for (Probe& probe : probes) {
        if (probe.connected)
            inspect(probe);
    }
    const bool chosen = choose(probes, failure);
    for (Probe& probe : probes) {
        if (probe.pg && probe.pg != m_pg) {
            Pg::Unwatch(probe.pg);
            PQfinish(probe.pg);
        }
    }
    return chosen;
}

void Connection::startProbes(std::vector<Probe>& probes) const
{
    for (Probe& probe : probes) {
        probe.pg = PQconnectStart(conninfo(m_settings, probe.index).toUtf8().constData());
        if (!probe.pg)
            probe.fail(QStringLiteral("out of memory"));
        else if (PQstatus(probe.pg) == CONNECTION_BAD)
            probe.fail(Pg::ConnectionMessage(probe.pg));
    }
}

// libpq's connect_timeout does not hold for connections made this way: the
// whole look keeps to ConnectTimeout here.
void Connection::awaitProbes(std::vector<Probe>& probes) const
{
    const QDeadlineTimer deadline(qint64(m_settings.connectTimeoutSeconds) * 1000);
    for (;;) {
        std::vector<pollfd> descriptors;
        std::vector<Probe*> waiting;
        // A probe between sockets is polled again at once.
        bool between = false;
        for (Probe& probe : probes) {
            if (probe.finished)
                continue;
            const short events = probe.polling == PGRES_POLLING_READING ? POLLIN : POLLOUT;
            descriptors.push_back({PQsocket(probe.pg), events, 0});
            waiting.push_back(&probe);
            between = between || descriptors.back().fd < 0;
        }
        if (waiting.empty())
            return;
        if (m_interrupted && m_interrupted->load()) {
            for (Probe* probe : waiting)
                probe->fail(QStringLiteral("interrotto"));
            return;
        }
        // Someone may give up waiting from another thread: looked at this often.
        int slice = int(deadline.remainingTime());
        if (m_interrupted)
            slice = std::min(slice, 100);
        const int ready = ::poll(descriptors.data(), nfds_t(descriptors.size()), between ? 0 : slice);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            const QString cause = QString::fromLocal8Bit(strerror(errno));
            for (Probe* probe : waiting)
                probe->fail(cause);
            return;
        }
        for (size_t i = 0; i < waiting.size(); ++i) {
            Probe& probe = *waiting[i];
            if (descriptors[i].revents == 0 && descriptors[i].fd >= 0)
                continue;
            probe.polling = PQconnectPoll(probe.pg);
            if (probe.polling == PGRES_POLLING_OK) {
                probe.finished = true;
                probe.connected = true;
            } else if (probe.polling == PGRES_POLLING_FAILED) {
                probe.fail(Pg::ConnectionMessage(probe.pg));
            }
        }
        if (!deadline.hasExpired())
            continue;
        // In libpq's own words for its connect_timeout.
        for (Probe* probe : waiting) {
            if (!probe->finished)
                probe->fail(QStringLiteral("connection to server at \"%1\" failed: timeout expired")
                                .arg(QString::fromUtf8(PQhost(probe->pg))));
        }
        return;
    }
}

// Whether the host takes saves, and its cluster and timeline as far as the
// role may read them.
void Connection::inspect(Probe& probe) const
{
    Pg::Limits looking = limits();
    looking.answerMilliseconds = m_settings.connectTimeoutSeconds * 1000;
    Pg::Watch(probe.pg, looking);
    ServerIdentity& identity = probe.identity;
    identity.host = probe.index >= 0 ? m_settings.hosts[probe.index] : QString::fromUtf8(PQhost(probe.pg));
    identity.port = QByteArray(PQport(probe.pg)).toInt();
    const Pg::Result rights = Pg::Exec(probe.pg, Rights);
    if (!rights.ok() || rights.rows() != 1) {
        probe.fail(rights.message());
        return;
    }
    const auto yes = [&rights](int column) { return rights.text(0, column) == QLatin1String("t"); };
    const bool standby = yes(0);
    probe.backend.pid = int(rights.integer(0, 5));
    probe.backend.started = rights.text(0, 6);
    identity.readOnly = standby || rights.text(0, 1) == QLatin1String("on");
    if (yes(2)) {
        const Pg::Result system = Pg::Exec(probe.pg, SystemOf);
        if (system.ok() && system.rows() == 1)
            identity.system = system.text(0, 0);
    }
    if (!standby && yes(4)) {
        const Pg::Result wal = Pg::Exec(probe.pg, WalFile);
        bool parsed = false;
        const qint64 timeline =
            wal.ok() && wal.rows() == 1 ? wal.text(0, 0).left(8).toLongLong(&parsed, 16) : 0;
        if (parsed)
            identity.timeline = timeline;
    }
    if (identity.timeline == 0 && yes(3)) {
        const Pg::Result checkpoint = Pg::Exec(probe.pg, CheckpointTimeline);
        if (checkpoint.ok() && checkpoint.rows() == 1)
            identity.timeline = checkpoint.integer(0, 0);
    }
}

// The first host, in the settings' order, that takes saves and is on the
// highest timeline seen of its cluster.
bool Connection::choose(std::vector<Probe>& probes, StoreFailure* failure)
{
    for (const Probe& probe : probes) {
        // A cluster whose system identifier the role may not read counts as one.
        if (probe.connected && probe.identity.timeline > 0) {
            qint64& highest = m_timelines[probe.identity.system];
            highest = std::max(highest, probe.identity.timeline);
        }
    }
    const Probe* behind = nullptr;
    QStringList causes;
    for (Probe& probe : probes) {
        if (!probe.connected) {
            causes.append(probe.error);
            continue;
        }
        if (probe.identity.readOnly) {
            causes.append(QStringLiteral("connection to server at \"%1\" failed: session is read-only")
                              .arg(probe.identity.host));
            continue;
        }
        if (probe.identity.timeline > 0 && probe.identity.timeline < highestTimeline(probe.identity.system)) {
            behind = behind ? behind : &probe;
            continue;
        }
        m_pg = probe.pg;
        m_server = probe.identity;
        m_previousBackend = m_backend;
        m_backend = probe.backend;
        m_backend.server = m_server;
        return true;
    }
    if (failure && behind) {
        *failure = this->failure(StoreFailure::Kind::LeftBehind);
        failure->host = behind->identity.host;
        failure->timeline = behind->identity.timeline;
        failure->seenTimeline = highestTimeline(behind->identity.system);
    } else if (failure) {
        causes.removeAll(QString());
        *failure = this->failure(StoreFailure::Kind::Unreachable, causes.join(QLatin1Char(' ')));
    }
    return false;
}

// The server's own timeouts, and the desk's deadlines for every statement.
bool Connection::prepare(StoreFailure* failure)
{
    Pg::Watch(m_pg, limits());
    const auto millis = [](int seconds) { return Pg::Int(qint64(seconds) * 1000); };
    const Pg::Result set =
        Pg::Exec(m_pg,
                 "SELECT set_config('statement_timeout', $1, false), "
                 "set_config('lock_timeout', $2, false)",
                 {millis(m_settings.statementTimeoutSeconds), millis(m_settings.lockTimeoutSeconds)});
    if (set.ok())
        return true;
    if (failure)
        *failure = this->failure(StoreFailure::Kind::Unreachable, set.message());
    return false;
}

} // namespace Server
