/*
 * Ties saves to random stamps in velmora.saves, so that two saves given the same version number
 * can still be told apart. Record writes a stamp in the save's own transaction, Current and
 * Compare place a loaded version against the list as it stands, and Settle finds out after a lost
 * answer whether a save was made. Failures come back in the return value, with the text in reason
 * when the caller passed a string for it.
 */
#include "SaveStamps.h"

#include "server/Pg.h"

#include <QRandomGenerator>

namespace Server::Stamps {

namespace {

bool fail(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
    return false;
}

} // namespace

qint64 Draw()
{
    // 62 bits: positive, and never 0.
    return qint64(QRandomGenerator::global()->generate64() >> 2) + 1;
}

bool Record(PGconn* pg, qint64 listId, qint64 version, qint64 stamp, QString* reason, QByteArray* sqlState)
{
    const Pg::Result recorded =
        Pg::Exec(pg, "INSERT INTO velmora.saves (stamp, list_id, version) VALUES ($3, $1, $2)",
                 {Pg::Int(listId), Pg::Int(version), Pg::Int(stamp)});
    if (!recorded.ok() && sqlState)
        *sqlState = recorded.sqlState();
    return recorded.ok() || fail(reason, recorded.message());
}

std::optional<Mark> Current(PGconn* pg, qint64 listId, QString* reason)
{
    const Pg::Result found =
        Pg::Exec(pg, "SELECT version, last_save FROM velmora.lists WHERE id = $1", {Pg::Int(listId)});
    // An absent list and a failed query both give nullopt; they differ only in reason, which is a
    // null string when the list is absent.
    if (!found.ok() || found.rows() != 1) {
        fail(reason, found.ok() ? QString() : found.message());
        return std::nullopt;
    }
    return Mark{found.integer(0, 0), found.integer(0, 1)};
}

History Compare(PGconn* pg, qint64 listId, const Mark& loaded, const Mark& now, QString* reason)
{
    if (loaded == now)
        return History::Same;
    // Nothing stamped to look for: the numbers are all there is.
    if (loaded.stamp == 0)
        return now.version > loaded.version ? History::Ahead : History::Diverged;
    // The marks differ here, so a number that has not grown belongs to another line of saves: a
    // loaded 7 against a 7 with another stamp is Diverged without a query.
    if (now.version <= loaded.version)
        return History::Diverged;
    const Pg::Result found =
        Pg::Exec(pg, "SELECT 1 FROM velmora.saves WHERE stamp = $1 AND list_id = $2 AND version = $3",
                 {Pg::Int(loaded.stamp), Pg::Int(listId), Pg::Int(loaded.version)});
    if (!found.ok()) {
        fail(reason, found.message());
        return History::Failed;
    }
    return found.rows() == 1 ? History::Ahead : History::Diverged;
}

std::optional<std::vector<qint64>> Missing(PGconn* pg, const std::vector<qint64>& stamps, QString* reason)
{
    std::vector<std::optional<QByteArray>> numbers;
    numbers.reserve(stamps.size());
    // The stamps travel as decimal text in one array, so a single query answers for all of them. A
    // stamp given twice and not found comes back twice.
    for (const qint64 stamp : stamps)
        numbers.push_back(QByteArray::number(stamp));
    const Pg::Result found =
        Pg::Exec(pg,
                 "SELECT s FROM unnest($1::bigint[]) AS s"
                 " WHERE NOT EXISTS (SELECT 1 FROM velmora.saves v WHERE v.stamp = s) ORDER BY s",
                 {Pg::NumberArray(numbers)});
    if (!found.ok()) {
        fail(reason, found.message());
        return std::nullopt;
    }
    std::vector<qint64> missing;
    for (int i = 0; i < found.rows(); ++i)
        missing.push_back(found.integer(i, 0));
    return missing;
}

Settled Settle(Connection& connection, const Backend& lost, qint64 listId, qint64 stamp, qint64* version,
               QString* reason)
{
    PGconn* pg = connection.isOpen() ? connection.pg() : nullptr;
    if (!pg) {
        fail(reason, Pg::ConnectionMessage(pg));
        return Settled::Unknown;
    }
    // Ended only on a server of the same history (the host may be named
    // otherwise), and only that very process: its number and its start.
    if (lost.pid != 0 && lost.server.sameHistory(connection.server()))
        Pg::Exec(pg,
                 "SELECT pg_catalog.pg_terminate_backend(pid, 5000) FROM pg_catalog.pg_stat_activity"
                 " WHERE pid = $1 AND backend_start::text = $2 AND pid <> pg_catalog.pg_backend_pid()",
                 {Pg::Int(lost.pid), Pg::Text(lost.started)});
    // READ COMMITTED gives each statement a fresh snapshot. The search in saves has to see what
    // was committed while the lock below was waited for; a snapshot taken before the wait could
    // miss that save and give Missing.
    Pg::Transaction transaction(pg, "BEGIN ISOLATION LEVEL READ COMMITTED");
    if (!transaction.begun(reason))
        return Settled::Unknown;
    const Pg::Result locked =
        Pg::Exec(pg, "SELECT 1 FROM velmora.lists WHERE id = $1 FOR SHARE", {Pg::Int(listId)});
    if (!locked.ok()) {
        fail(reason, locked.message());
        return Settled::Unknown;
    }
    const Pg::Result found =
        Pg::Exec(pg, "SELECT version FROM velmora.saves WHERE stamp = $1 AND list_id = $2",
                 {Pg::Int(stamp), Pg::Int(listId)});
    if (!found.ok()) {
        fail(reason, found.message());
        return Settled::Unknown;
    }
    transaction.commit();
    // The caller's version is written only for Landed and keeps its value otherwise.
    if (found.rows() == 0)
        return Settled::Missing;
    if (version)
        *version = found.integer(0, 0);
    return Settled::Landed;
}

} // namespace Server::Stamps
