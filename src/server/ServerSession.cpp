#include "ServerSession.h"

#include "core/files/Workstation.h"
#include "core/sharing/Presence.h"
#include "server/Pg.h"
#include "server/ServerSchema.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <limits>

namespace Server {

namespace {

// A desk's lock: pg_advisory_lock of DeskLockClass in the upper half of the
// key and the desk's number in the lower. A session's advisory lock goes
// with the session, however it ends.
// A desk is no save: its commit waits for no standby, so a synchronous
// standby that is not there never holds a desk up before its first step.
constexpr char Register[] =
    "WITH quiet AS MATERIALIZED (SELECT set_config('synchronous_commit', 'local', true)),"
    " d AS (INSERT INTO velmora.desks (host, pid, backend) SELECT $1, $2, pg_backend_pid() FROM quiet"
    " RETURNING id)"
    " SELECT id, pg_advisory_lock((1447839044::bigint << 32) | (id % 4294967296)) FROM d";

// Desks whose connection is gone, and what they marked with them.
constexpr char ForgetDeadDesks[] =
    "WITH quiet AS MATERIALIZED (SELECT set_config('synchronous_commit', 'local', true))"
    " DELETE FROM velmora.desks d USING quiet WHERE d.since < now() - interval '1 minute' AND NOT (%1)";

} // namespace

const char* Session::AliveDesk()
{
    // PostgreSQL shows a one-key advisory lock with the key's upper half in classid, the lower in
    // objid and objsubid 1, so desk 7 appears as 1447839044, 7, 1. The class number must stay
    // equal to the one in Register, or living desks would look dead and be deleted. The caller's
    // SQL must name its desks row d.
    return "EXISTS (SELECT 1 FROM pg_catalog.pg_locks l WHERE l.locktype = 'advisory'"
           " AND l.database = (SELECT oid FROM pg_catalog.pg_database WHERE datname = current_database())"
           " AND l.classid = 1447839044::oid AND l.objid = (d.id % 4294967296)::oid AND l.objsubid = 1"
           " AND l.granted)";
}

Session::Session(const Settings& settings, QObject* parent) : QObject(parent)
{
    // The first use connects.
    m_connection.configure(settings);
    m_connection.setInterruption(&m_interrupted);
}

// m_connection stays unconfigured here; ready() returns this failure before it touches the
// connection.
Session::Session(const StoreFailure& unusable, QObject* parent) : QObject(parent), m_unusable(unusable) {}

Session::~Session()
{
    m_notifier.reset();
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
    // Whatever came of a statement once the person stopped waiting.
    if (m_interrupted.load())
        return m_connection.failure(StoreFailure::Kind::GivenUp, cause);
    switch (Pg::LastFate(m_connection.pg())) {
    case Pg::Fate::Cancelled: {
        StoreFailure failure = m_connection.failure(StoreFailure::Kind::TimedOut, cause);
        failure.seconds = m_connection.cancelAfterSeconds();
        return failure;
    }
    case Pg::Fate::Abandoned: {
        StoreFailure failure = m_connection.failure(StoreFailure::Kind::NoAnswer, cause);
        failure.seconds = m_connection.giveUpAfterSeconds();
        return failure;
    }
    case Pg::Fate::Answered:
    case Pg::Fate::Lost:
        break;
    }
    return refused(cause.isEmpty() ? Pg::ConnectionMessage(m_connection.pg()) : cause);
}

StoreFailure Session::unconfirmed() const
{
    StoreFailure failure = m_connection.failure(StoreFailure::Kind::Unconfirmed);
    failure.seconds = m_connection.cancelAfterSeconds();
    return failure;
}

bool Session::answers()
{
    PGconn* pg = m_connection.pg();
    if (!pg || PQstatus(pg) != CONNECTION_OK)
        return false;
    if (!m_suspect)
        return true;
    // PQstatus reports only what libpq already knows, so a suspect connection costs one round trip
    // to the server; an unsuspected one costs none.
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
    if (onOwnThread()) {
        if (!claim(failure))
            return nullptr;
    } else if (m_user.load() != std::this_thread::get_id()) {
        // Only the worker the connection is lent to uses it off the screen's thread.
        if (failure)
            *failure = refused(QStringLiteral("la connessione non è disponibile su questo thread"));
        return nullptr;
    } else if (m_interrupted.load()) {
        if (failure)
            *failure = m_connection.failure(StoreFailure::Kind::GivenUp);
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
        if (onOwnThread())
            m_notifier.reset();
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
    // The notifier is the screen's thread's: lent, it pauses and is made
    // anew when the connection comes back (resumeListening).
    if (onOwnThread())
        m_notifier.reset();
    if (!m_connection.reopen(failure) || !Schema::Prepare(m_connection, failure))
        return false;
    PGconn* pg = m_connection.pg();
    const Pg::Result desk =
        Pg::Exec(pg, Register, {Pg::Text(Workstation::HostName()), Pg::Int(QCoreApplication::applicationPid())});
    if (!desk.ok() || desk.rows() != 1) {
        *failure = failed(desk.message());
        return false;
    }
    m_deskId = desk.integer(0, 0);
    // Housekeeping; a desk that may not do it loses nothing.
    Pg::Exec(pg, QByteArray(ForgetDeadDesks).replace("%1", AliveDesk()).constData());

    // On every new connection: a LISTEN goes with the connection it was
    // made on, and a standby promoted has never heard this desk's.
    const Pg::Result listening = Pg::Exec(pg, "LISTEN velmora");
    if (!listening.ok()) {
        *failure = failed(listening.message());
        return false;
    }
    if (onOwnThread())
        listenOnSocket();
    return true;
}

// What arrives while nothing else is said on the connection is read as it
// comes; what arrives with the answer of a statement, after it (delivered()).
void Session::listenOnSocket()
{
    m_notifier.reset();
    const int socket = m_deskId != 0 ? m_connection.socket() : -1;
    m_notifierSocket = socket;
    if (socket < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { hear(true); });
}

void Session::hear(bool read)
{
    if (lentOut()) {
        m_hearLater = true;
        return;
    }
    if (m_deskId == 0)
        return;
    const QList<Notification> heard = m_connection.notifications(read);
    // A connection that ended makes its socket readable for good.
    if (read && m_notifier && !m_connection.isOpen()) {
        m_notifier->setEnabled(false);
        m_suspect = true;
    }
    for (const Notification& notification : heard)
        notified(notification);
}

void Session::delivered()
{
    if (m_deskId != 0)
        QMetaObject::invokeMethod(
            this, [this] { hear(false); }, Qt::QueuedConnection);
}

void Session::notified(const Notification& notification)
{
    if (notification.channel != QLatin1String(Channel))
        return;
    const QStringList parts = notification.payload.split(QLatin1Char(' '));
    if (parts.size() != 3)
        return;
    bool listOk = false, versionOk = false, deskOk = false;
    const qint64 list = parts[0].toLongLong(&listOk);
    const qint64 version = parts[1].toLongLong(&versionOk);
    const qint64 desk = parts[2].toLongLong(&deskOk);
    if (listOk && versionOk && deskOk)
        emit committed(list, version, desk);
}

bool Session::onOwnThread() const
{
    return QThread::currentThread() == thread();
}

bool Session::claim(StoreFailure* failure)
{
    if (!lentOut())
        return true;
    if (!m_background.load()) {
        if (failure)
            *failure = refused(QStringLiteral("la connessione è in uso da un'altra operazione"));
        return false;
    }
    // A look is never worth waiting for: given up, and waited for only
    // until it lets the connection go.
    interrupt();
    {
        const std::lock_guard lock(m_use);
        m_revoked = true;
    }
    m_interrupted = false;
    resumeListening();
    return true;
}

int Session::lend(bool background)
{
    if (lentOut()) {
        if (!m_background.load())
            return 0;
        claim(nullptr);
    }
    m_lends = m_lends == std::numeric_limits<int>::max() ? 1 : m_lends + 1;
    {
        const std::lock_guard lock(m_use);
        m_lent = m_lends;
        m_background = background;
        m_revoked = false;
        m_interrupted = false;
    }
    // The worker may close the socket: nothing may watch it meanwhile.
    if (m_notifier)
        m_notifier->setEnabled(false);
    return m_lends;
}

void Session::takeBack(int lent)
{
    if (lent == 0 || m_lent.load() != lent)
        return;
    {
        const std::lock_guard lock(m_use);
        m_lent = 0;
        m_revoked = false;
        m_interrupted = false;
    }
    resumeListening();
}

void Session::interrupt()
{
    m_interrupted = true;
}

// On the screen's thread, the connection back: what the worker made of it
// is listened to, and what arrived meanwhile is read.
void Session::resumeListening()
{
    // A worker may let the connection go last (the screen gave up waiting
    // for it): the notifier belongs to the screen's thread, and is made anew
    // there.
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(
            this, [this] { resumeListening(); }, Qt::QueuedConnection);
        return;
    }
    listenOnSocket();
    if (m_hearLater) {
        m_hearLater = false;
        QMetaObject::invokeMethod(
            this, [this] { hear(true); }, Qt::QueuedConnection);
    }
}

Session::Use::Use(Session& session, int lent) : m_session(session)
{
    m_session.m_use.lock();
    m_granted = lent != 0 && m_session.m_lent.load() == lent && !m_session.m_revoked.load();
    if (m_granted)
        m_session.m_user = std::this_thread::get_id();
}

Session::Use::~Use()
{
    if (m_granted)
        m_session.m_user = std::thread::id();
    m_session.m_use.unlock();
}

// Uses the connection only if it is already open and never starts an attempt. The query goes from
// the row's xmax to the backend holding that transaction's lock, then to the desk registered with
// that backend. Backend process ids are reused, so of several matching desks the latest wins.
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
