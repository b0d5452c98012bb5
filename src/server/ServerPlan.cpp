/*
 * Loads and saves one list's plan bytes over a shared session, without holding a lock between the
 * two calls. load() keeps the version it saw in m_loadedVersion, and save() replaces a stored plan
 * only while it is still at that version. Load before saving over an existing plan: a new object
 * starts at 0, which no stored plan has.
 */
#include "ServerPlan.h"

#include "server/Pg.h"
#include "server/ServerSession.h"

namespace {

namespace Pg = Server::Pg;

// load() reads these columns by position. The inner join gives no row both for a missing list and
// for a list without a plan.
constexpr char FindPlan[] = "SELECT p.version, length(p.bytes), p.bytes FROM velmora.lists l"
                            " JOIN velmora.plans p ON p.list_id = l.id WHERE l.kind = $1 AND l.name_key = $2";
constexpr char FindList[] = "SELECT id FROM velmora.lists WHERE kind = $1 AND name_key = $2";
constexpr char PlanVersion[] = "SELECT version FROM velmora.plans WHERE list_id = $1";
// Written only over the version loaded: a first plan takes version 1, and a
// plan already there is replaced only when it is still at $3.
constexpr char WritePlan[] =
    "INSERT INTO velmora.plans AS p (list_id, version, bytes) VALUES ($1, 1, $2)"
    " ON CONFLICT (list_id) DO UPDATE SET version = p.version + 1, bytes = EXCLUDED.bytes"
    " WHERE p.version = $3 RETURNING version";

} // namespace

ServerPlan::ServerPlan(std::shared_ptr<Server::Session> session, ListRef list)
    : m_session(std::move(session)), m_list(std::move(list))
{
}

SharedPlan::Opened ServerPlan::load()
{
    Opened opened;
    StoreFailure failure;
    PGconn* pg = m_session->ready(&failure);
    if (!pg) {
        opened.status = Status::Unreadable;
        opened.failure = failure;
        return opened;
    }
    const Pg::Result found = Pg::Exec(
        pg, FindPlan, {Pg::Int(Server::Lists::KindOf(m_list)), Pg::Text(Server::Lists::KeyOf(m_list))});
    // This only queues the reading of notifications, so it may come before the result is examined.
    m_session->delivered();
    if (!found.ok()) {
        opened.status = Status::Unreadable;
        opened.failure = m_session->failed(found.message());
        return opened;
    }
    // Set before the early returns, so an emptied plan still counts: a row at version 4 with no
    // bytes leaves 4 here, and the next save makes 5.
    m_loadedVersion = found.rows() == 0 ? 0 : found.integer(0, 0);
    if (found.rows() == 0 || found.integer(0, 1) == 0)
        return opened;
    if (found.integer(0, 1) > MaxBytes) {
        opened.status = Status::Unreadable;
        opened.oversized = true;
        return opened;
    }
    opened.status = Status::Loaded;
    opened.bytes = found.bytes(0, 2);
    return opened;
}

SharedPlan::Result ServerPlan::save(const QByteArray& bytes)
{
    Result result;
    StoreFailure failure;
    PGconn* pg = m_session->ready(&failure);
    if (!pg) {
        result.failure = failure;
        return result;
    }
    // A lock timeout becomes Busy with no failure attached; other errors go through failed(),
    // which also makes the next ready() probe the connection.
    const auto failed = [&](const Pg::Result& answer) {
        if (answer.sqlState() == Pg::LockNotAvailable)
            result.outcome = Outcome::Busy;
        else
            result.failure = m_session->failed(answer.message());
        m_session->delivered();
        return result;
    };
    Pg::Transaction transaction(pg);
    QString reason;
    if (!transaction.begun(&reason)) {
        result.failure = m_session->failed(reason);
        return result;
    }
    const qint64 kind = Server::Lists::KindOf(m_list);
    const QString key = Server::Lists::KeyOf(m_list);
    // The third argument, true, limits the timeout to this transaction, so it must follow begun().
    // It lets a wait on another desk's lock end as Busy.
    const Pg::Result wait =
        Pg::Exec(pg, "SELECT set_config('lock_timeout', $1, true)", {Pg::Int(WaitMilliseconds)});
    if (!wait.ok())
        return failed(wait);
    if (m_list.kind == ListKind::SeatList) {
        // The seat list's row may not be there yet: a plan before any save.
        const Pg::Result made = Pg::Exec(pg,
                                         "INSERT INTO velmora.lists (kind, name, name_key, version)"
                                         " VALUES ($1, '', '', 0) ON CONFLICT (kind, name_key) DO NOTHING",
                                         {Pg::Int(kind)});
        if (!made.ok())
            return failed(made);
    }
    // Looked up separately because DO NOTHING returns no id when the row already exists.
    const Pg::Result list = Pg::Exec(pg, FindList, {Pg::Int(kind), Pg::Text(key)});
    if (!list.ok())
        return failed(list);
    if (list.rows() == 0) {
        // Built with refused(), not failed(): the server answered properly, so the connection is
        // not marked suspect.
        StoreFailure missing = m_session->refused(QString());
        missing.kind = StoreFailure::Kind::MissingEvent;
        missing.name = m_list.name;
        result.failure = missing;
        m_session->delivered();
        return result;
    }
    const qint64 id = list.integer(0, 0);
    const Pg::Result written =
        Pg::Exec(pg, WritePlan, {Pg::Int(id), Pg::Bytes(bytes), Pg::Int(m_loadedVersion)});
    if (!written.ok())
        return failed(written);
    // With 3 loaded and 4 stored, the WHERE in WritePlan matches nothing and no row returns. The
    // caller gets ChangedElsewhere, and a repeated save then compares against 4.
    if (written.rows() == 0) {
        // Another desk saved since: its version counts as loaded now.
        const Pg::Result now = Pg::Exec(pg, PlanVersion, {Pg::Int(id)});
        if (!now.ok())
            return failed(now);
        m_loadedVersion = now.rows() == 0 ? 0 : now.integer(0, 0);
        result.outcome = Outcome::ChangedElsewhere;
        m_session->delivered();
        return result;
    }
    const qint64 version = written.integer(0, 0);
    if (!transaction.commit(&reason)) {
        result.failure = m_session->failed(reason);
        m_session->delivered();
        return result;
    }
    // Moved only after the commit succeeds, so a failed one leaves the loaded version as it was.
    m_loadedVersion = version;
    result.outcome = Outcome::Saved;
    m_session->delivered();
    return result;
}
