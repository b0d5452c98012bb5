#include "ServerSession.h"

#include "core/files/Workstation.h"
#include "core/sharing/Presence.h"
#include "server/Pg.h"
#include "server/ServerSchema.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QVariant>

namespace Server {

namespace {

// A desk's lock: pg_advisory_lock of DeskLockClass in the upper half of the
// key and the desk's number in the lower. A session's advisory lock goes
// with the session, however it ends.
constexpr char Register[] =
    "WITH d AS (INSERT INTO velmora.desks (host, pid, backend) VALUES ($1, $2, pg_backend_pid()) RETURNING "
    "id)"
    " SELECT id, pg_advisory_lock((1447839044::bigint << 32) | (id % 4294967296)) FROM d";

// Desks whose connection is gone, and what they marked with them.
constexpr char ForgetDeadDesks[] =
    "DELETE FROM velmora.desks d WHERE d.since < now() - interval '1 minute' AND NOT (%1)";

} // namespace

const char* Session::AliveDesk()
{
    return "EXISTS (SELECT 1 FROM pg_catalog.pg_locks l WHERE l.locktype = 'advisory'"
           " AND l.database = (SELECT oid FROM pg_catalog.pg_database WHERE datname = current_database())"
           " AND l.classid = 1447839044::oid AND l.objid = (d.id % 4294967296)::oid AND l.objsubid = 1"
           " AND l.granted)";
}

Session::Session(const Settings& settings, QObject* parent) : QObject(parent)
{
    // The first use connects.
    m_connection.configure(settings);
}

Session::Session(const StoreFailure& unusable, QObject* parent) : QObject(parent), m_unusable(unusable) {}

Session::~Session()
{
    m_connection.close();
}

StoreFailure Session::refused(const QString& cause) const
{
    return m_connection.failure(StoreFailure::Kind::Refused, cause);
}

StoreFailure Session::failed(const QString& cause) const
{
    // libpq does not always learn from a failed statement that the server
    // went away: the next use asks before trusting the connection.
    m_suspect = true;
    return refused(cause.isEmpty() ? Pg::ConnectionMessage(m_connection.pg()) : cause);
}

bool Session::answers()
{
    PGconn* pg = m_connection.pg();
    if (!pg || PQstatus(pg) != CONNECTION_OK)
        return false;
    if (!m_suspect)
        return true;
    if (!Pg::Exec(pg, "SELECT 1").ok())
        return false;
    m_suspect = false;
    return true;
}

PGconn* Session::ready(StoreFailure* failure, bool urgent)
{
    if (m_unusable) {
        if (failure)
            *failure = *m_unusable;
        return nullptr;
    }
    if (m_deskId != 0 && answers())
        return m_connection.pg();
    if (!urgent && m_lastFailure && m_lastAttempt.isValid() && m_lastAttempt.elapsed() < RetryMilliseconds) {
        if (failure)
            *failure = *m_lastFailure;
        return nullptr;
    }
    m_lastAttempt.start();
    StoreFailure why;
    if (!establish(&why)) {
        m_connection.close();
        m_deskId = 0;
        m_lastFailure = why;
        if (failure)
            *failure = why;
        return nullptr;
    }
    m_lastFailure.reset();
    m_suspect = false;
    if (m_everConnected)
        emit reconnected();
    m_everConnected = true;
    return m_connection.pg();
}

bool Session::establish(StoreFailure* failure)
{
    m_deskId = 0;
    if (!m_connection.reopen(failure) || !Schema::Prepare(m_connection, failure))
        return false;
    PGconn* pg = m_connection.pg();
    const Pg::Result desk =
        Pg::Exec(pg, Register, {Pg::Text(Workstation::HostName()), Pg::Int(QCoreApplication::applicationPid())});
    if (!desk.ok() || desk.rows() != 1) {
        *failure = refused(desk.message());
        return false;
    }
    m_deskId = desk.integer(0, 0);
    // Housekeeping; a desk that may not do it loses nothing.
    Pg::Exec(pg, QByteArray(ForgetDeadDesks).replace("%1", AliveDesk()).constData());

    QSqlDriver* driver = m_connection.driver();
    if (!driver || !driver->subscribeToNotification(QLatin1String(Channel))) {
        *failure = refused(QStringLiteral("LISTEN non riuscito"));
        return false;
    }
    if (m_listening != driver) {
        m_listening = driver;
        QObject::connect(driver,
                         qOverload<const QString&, QSqlDriver::NotificationSource, const QVariant&>(
                             &QSqlDriver::notification),
                         this,
                         [this](const QString& name, QSqlDriver::NotificationSource source,
                                const QVariant& payload) { notified(name, int(source), payload); });
    }
    return true;
}

void Session::delivered()
{
    if (m_deskId != 0)
        m_connection.deliverNotifications();
}

void Session::notified(const QString& name, int, const QVariant& payload)
{
    if (name != QLatin1String(Channel))
        return;
    const QStringList parts = payload.toString().split(QLatin1Char(' '));
    if (parts.size() != 3)
        return;
    bool listOk = false, versionOk = false, deskOk = false;
    const qint64 list = parts[0].toLongLong(&listOk);
    const qint64 version = parts[1].toLongLong(&versionOk);
    const qint64 desk = parts[2].toLongLong(&deskOk);
    if (listOk && versionOk && deskOk)
        emit committed(list, version, desk);
}

QString Session::holderOf(qint64 kind, const QString& key)
{
    PGconn* pg = m_connection.isOpen() ? m_connection.pg() : nullptr;
    if (!pg)
        return QString();
    // A transaction holds the lock on its own id; the list's row names the
    // transaction that locked it.
    const Pg::Result holder =
        Pg::Exec(pg,
                 "SELECT d.host FROM velmora.lists x"
                 " JOIN pg_catalog.pg_locks k ON k.locktype = 'transactionid' AND k.transactionid = x.xmax"
                 "  AND k.mode = 'ExclusiveLock' AND k.granted"
                 " JOIN velmora.desks d ON d.backend = k.pid"
                 " WHERE x.kind = $1 AND x.name_key = $2 ORDER BY d.since DESC LIMIT 1",
                 {Pg::Int(kind), Pg::Text(key)});
    return holder.ok() && holder.rows() == 1 ? holder.text(0, 0) : QString();
}

} // namespace Server
