/*
 * Keeps one named QPSQL connection in Qt's registry and reaches through it to libpq's handle. The
 * object holds just the name and the settings and looks the QSqlDatabase up again at each use.
 * open and configure store settings, and reopen does the connecting from them. pg() gives null
 * unless the driver is open, so callers test it first.
 */
#include "ServerConnection.h"

#include "server/Pg.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

namespace Server {

namespace {

QSqlDatabase database(const QString& name)
{
    // false keeps a mere lookup from opening a closed connection.
    return QSqlDatabase::database(name, false);
}

} // namespace

Connection::Connection()
{
    // The counter is shared by the whole process, so two connections never get the same registry
    // name.
    static QAtomicInt counter;
    m_name = QStringLiteral("velmora-server-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

Connection::~Connection()
{
    close();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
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
    const auto failed = [&](const QString& cause) {
        if (failure)
            *failure = this->failure(StoreFailure::Kind::Unreachable, cause);
        return false;
    };
    close();
    // The registration outlives close(), and adding the same name again would replace it, so
    // reopen adds it just once.
    if (!QSqlDatabase::contains(m_name))
        QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
    QSqlDatabase db = database(m_name);
    if (!db.isValid())
        return failed(QStringLiteral("manca il componente PostgreSQL di Qt (pacchetto libqt6sql6-psql)"));
    // libpq takes several hosts joined by commas, such as "a,b", and tries them in turn.
    db.setHostName(m_settings.hosts.join(QLatin1Char(',')));
    db.setDatabaseName(m_settings.database);
    db.setUserName(m_settings.user);
    db.setPassword(QString());
    db.setPort(-1);
    db.setConnectOptions(m_settings.connectOptions());
    if (!db.open())
        return failed(db.lastError().databaseText());
    // PostgreSQL reads a bare number here as milliseconds: 30 seconds become 30000, multiplied as
    // qint64 so that large settings do not overflow an int.
    const auto millis = [](int seconds) { return Pg::Int(qint64(seconds) * 1000); };
    // The false makes both limits last for the session. A new session starts without them, so each
    // reopen sets them again.
    const Pg::Result set =
        Pg::Exec(pg(),
                 "SELECT set_config('statement_timeout', $1, false), "
                 "set_config('lock_timeout', $2, false)",
                 {millis(m_settings.statementTimeoutSeconds), millis(m_settings.lockTimeoutSeconds)});
    if (!set.ok()) {
        const QString cause = set.message();
        close();
        return failed(cause);
    }
    return true;
}

void Connection::close()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    QSqlDatabase db = database(m_name);
    if (db.isOpen())
        db.close();
}

bool Connection::isOpen() const
{
    PGconn* connection = pg();
    return connection && PQstatus(connection) == CONNECTION_OK;
}

PGconn* Connection::pg() const
{
    QSqlDriver* sqlDriver = driver();
    if (!sqlDriver || !sqlDriver->isOpen())
        return nullptr;
    const QVariant handle = sqlDriver->handle();
    // The driver's own name for the type is libpq's struct behind PGconn.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    // The variant holds the pointer itself, so its data is read as a PGconn*. The driver owns the
    // connection: the pointer is of no use after close().
    return *static_cast<PGconn* const*>(handle.constData());
}

QSqlDriver* Connection::driver() const
{
    if (!QSqlDatabase::contains(m_name))
        return nullptr;
    return database(m_name).driver();
}

void Connection::deliverNotifications() const
{
    QSqlDriver* sqlDriver = driver();
    // Queued, so the driver's slot runs from the event loop and not inside the caller's work.
    if (sqlDriver && !sqlDriver->subscribedToNotifications().isEmpty())
        QMetaObject::invokeMethod(sqlDriver, "_q_handleNotification", Qt::QueuedConnection);
}

QString Connection::connectedHost() const
{
    PGconn* connection = pg();
    return connection ? QString::fromUtf8(PQhost(connection)) : QString();
}

StoreFailure Connection::failure(StoreFailure::Kind kind, const QString& cause) const
{
    StoreFailure failure;
    failure.kind = kind;
    failure.server = m_settings.serverName();
    failure.cause = cause;
    return failure;
}

} // namespace Server
