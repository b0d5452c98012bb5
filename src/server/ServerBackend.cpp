#include "ServerBackend.h"

#include "core/files/Workstation.h"
#include "core/rows/Rows.h"
#include "core/sharing/Presence.h"
#include "core/sharing/SharedSave.h"
#include "server/Pg.h"
#include "server/SaveStamps.h"
#include "server/ServerHistory.h"
#include "server/ServerSession.h"

#include <QCoreApplication>

#include <algorithm>

using Server::Pg::Result;
namespace Pg = Server::Pg;
namespace RowSync = Server::RowSync;

namespace Server {

/// One lock budget over the statements of a step (opening a list, saving
/// it): applied at the start of each transaction of the step, and again
/// before a statement that may wait for a lock once some time went by since
/// it was last applied (a wait took some of it). A step whose statements do
/// not wait thus pays one statement per transaction, and its waits together
/// pass the budget by no more than Slack a statement.
class StepLocks {
public:
    static constexpr int Slack = 50;

    explicit StepLocks(int milliseconds) : m_budget(milliseconds) {}

    /// fresh: the first statement of a transaction, or one after a wait
    /// of its own (the list's row).
    bool before(PGconn* pg, bool fresh, QByteArray* sqlState = nullptr, QString* reason = nullptr)
    {
        if (m_budget.milliseconds() == 0)
            return true;
        if (!fresh && m_applied.isValid() && m_applied.elapsed() < Slack)
            return true;
        m_applied.start();
        QString why;
        if (m_budget.apply(pg, &why))
            return true;
        if (sqlState)
            *sqlState = QByteArray();
        if (reason)
            *reason = why;
        return false;
    }
    /// What is left, in milliseconds; -1 without a budget.
    qint64 left() const { return m_budget.left(); }

private:
    Pg::LockBudget m_budget;
    QElapsedTimer m_applied;
};

} // namespace Server

using Server::StepLocks;

namespace {

// The versions whose deleted keys are kept: a desk further behind reads
// the list again.
constexpr qint64 KeptVersions = 1000;

constexpr char FindList[] = "SELECT id, version, forgotten, last_save FROM velmora.lists"
                            " WHERE kind = $1 AND name_key = $2";
constexpr char LockList[] = "SELECT id, version, forgotten, last_save FROM velmora.lists"
                            " WHERE kind = $1 AND name_key = $2 FOR UPDATE";
// The seat list's row is there from the first opening, so that what marks
// a list has a list to mark.
constexpr char MakeSeatList[] =
    "WITH quiet AS MATERIALIZED (SELECT set_config('synchronous_commit', 'local', true))"
    " INSERT INTO velmora.lists (kind, name, name_key, version) SELECT $1, '', '', 0 FROM quiet"
    " ON CONFLICT (kind, name_key) DO NOTHING";

// Rows written since a version, and the keys of rows deleted since.
constexpr char RowsSince[] = "SELECT sort_key::text, bytes FROM velmora.rows"
                             " WHERE list_id = $1 AND changed > $2 ORDER BY sort_key";
constexpr char RemovedSince[] =
    "SELECT sort_key::text FROM velmora.removed WHERE list_id = $1 AND version > $2";
// Where a row stands in the list, from 1.
constexpr char PlaceOfRow[] =
    "SELECT count(*) + 1 FROM velmora.rows WHERE list_id = $1 AND sort_key < $2::numeric";

constexpr char DeleteRows[] =
    "WITH gone AS (DELETE FROM velmora.rows WHERE list_id = $1 AND sort_key = ANY ($3::numeric[])"
    " RETURNING sort_key)"
    " INSERT INTO velmora.removed (list_id, version, sort_key) SELECT $1, $2, sort_key FROM gone";

constexpr char UpdateRows[] =
    "UPDATE velmora.rows r SET bytes = coalesce(u.bytes, r.bytes), seat = coalesce(u.seat, r.seat),"
    " occurrence = coalesce(u.occurrence, r.occurrence), changed = $2"
    " FROM unnest($3::numeric[], $4::bytea[], $5::integer[], $6::bytea[]) AS u (sort_key, bytes, occurrence, "
    "seat)"
    " WHERE r.list_id = $1 AND r.sort_key = u.sort_key";

// A run of rows between two kept rows gets keys spread evenly between
// theirs; numeric keeps every digit, so there is always room.
constexpr char InsertRows[] =
    "WITH n AS (SELECT * FROM unnest($3::numeric[], $4::numeric[], $5::integer[], $6::integer[],"
    "  $7::bytea[], $8::integer[], $9::bytea[]) WITH ORDINALITY AS x (lo, hi, k, run, seat, occurrence, "
    "bytes, o)),"
    " keyed AS (SELECT o, CASE"
    "  WHEN lo IS NULL AND hi IS NULL THEN 1024::numeric * k"
    "  WHEN lo IS NULL AND hi > 0 THEN hi * k / (run + 1)"
    "  WHEN lo IS NULL THEN hi - 1024::numeric * (run + 1 - k)"
    "  WHEN hi IS NULL THEN lo + 1024::numeric * k"
    "  ELSE lo + (hi - lo) * k / (run + 1) END AS sort_key, seat, occurrence, bytes FROM n),"
    " made AS (INSERT INTO velmora.rows (list_id, sort_key, seat, occurrence, bytes, changed)"
    "  SELECT $1, sort_key, seat, occurrence, bytes, $2 FROM keyed)"
    " SELECT sort_key::text FROM keyed ORDER BY o";

constexpr char StampList[] = "UPDATE velmora.lists SET version = $2, forgotten = greatest(forgotten, $3),"
                             " last_save = $4 WHERE id = $1";

// What a desk writes for the others to see while a list is open (its
// marks, its unsaved changes) is no save: its commit waits for no standby,
// so a standby that is not there never holds a screen up over it.
constexpr char KeepCopy[] =
    "WITH quiet AS MATERIALIZED (SELECT set_config('synchronous_commit', 'local', true))"
    " INSERT INTO velmora.copies (list_id, host, pid, desk_id, expires, changes)"
    " SELECT $1, $2, $3, $4, now() + make_interval(hours => $5), $6 FROM quiet"
    " ON CONFLICT (list_id, host, pid) DO UPDATE SET desk_id = excluded.desk_id, written = now(),"
    " expires = excluded.expires, changes = excluded.changes";
constexpr char DropCopy[] = "DELETE FROM velmora.copies WHERE list_id = $1 AND host = $2 AND pid = $3";
constexpr char DropCopyQuietly[] =
    "WITH quiet AS MATERIALIZED (SELECT set_config('synchronous_commit', 'local', true))"
    " DELETE FROM velmora.copies USING quiet WHERE list_id = $1 AND host = $2 AND pid = $3";
constexpr char MoveCopy[] =
    "WITH quiet AS MATERIALIZED (SELECT set_config('synchronous_commit', 'local', true))"
    " UPDATE velmora.copies SET desk_id = $4 FROM quiet WHERE list_id = $1 AND host = $2 AND pid = $3";
constexpr char MarkPresence[] =
    "WITH quiet AS MATERIALIZED (SELECT set_config('synchronous_commit', 'local', true))"
    " INSERT INTO velmora.presence (list_id, desk_id) SELECT $1, $2 FROM quiet"
    " ON CONFLICT (list_id, desk_id) DO NOTHING";
constexpr char DropPresence[] =
    "WITH quiet AS MATERIALIZED (SELECT set_config('synchronous_commit', 'local', true))"
    " DELETE FROM velmora.presence USING quiet WHERE list_id = $1 AND desk_id = $2";

// The number this program's copies are kept under: its own, never another's.
qint64 ownPid()
{
    return Presence::Instance();
}

std::optional<QByteArray> number(const std::optional<QByteArray>& text)
{
    return text;
}

std::optional<QByteArray> number(qint64 value)
{
    return QByteArray::number(value);
}

bool affected(const Result& result, size_t rows)
{
    return result.ok() && QByteArray(PQcmdTuples(result.get())).toULongLong() == rows;
}

bool lockRanOut(const Result& result)
{
    return result.sqlState() == Pg::LockNotAvailable;
}

} // namespace

struct ServerBackend::Attempt {
    ListTypes::Saved result;
    // The stored rows did not stand as this desk believed: try again whole.
    bool inconsistent = false;
    bool busy = false;
};

ServerBackend::ServerBackend(const ListRef& list, std::shared_ptr<Server::Session> session, QObject* parent)
    : ListBackend(parent), m_session(std::move(session)), m_ref(list)
{
    connect(m_session.get(), &Server::Session::committed, this, &ServerBackend::told);
    connect(m_session.get(), &Server::Session::reconnected, this, &ServerBackend::rejoin);
}

ServerBackend::~ServerBackend()
{
    if (m_open)
        close();
}

int ServerBackend::lockBudgetMilliseconds() const
{
    return std::max(0, m_session->settings().lockTimeoutSeconds) * 1000;
}

int ServerBackend::lend(bool background)
{
    return m_session->lend(background);
}

void ServerBackend::run(int lent, const std::function<void()>& calls)
{
    const Server::Session::Use use(*m_session, lent);
    if (use)
        calls();
}

void ServerBackend::takeBack(int lent)
{
    m_session->takeBack(lent);
}

void ServerBackend::interrupt()
{
    m_session->interrupt();
}

// Never at once: a signal may come while a save of this list waits for its
// connection, and the screen must not take in rows then.
void ServerBackend::tellLater()
{
    QMetaObject::invokeMethod(
        this, [this] { emit savedElsewhere(); }, Qt::QueuedConnection);
}

void ServerBackend::told(qint64 listId, qint64 version, qint64 desk)
{
    if (!m_open || listId != m_id || desk == m_session->deskId() || version == m_version)
        return;
    // A number not above the one held is a version of another history (a
    // standby that took over, a restore): looked at all the same.
    if (version < m_version)
        m_missed = true;
    m_told = std::max(m_told, version);
    tellLater();
}

// A new connection is a new desk: the marks of the old one are gone with
// it, and made again at the next step (the connection may be a worker's now).
void ServerBackend::rejoin()
{
    if (!m_open || m_id == 0)
        return;
    m_rejoin = true;
    m_missed = true;
    tellLater();
}

void ServerBackend::rejoinIfDue(PGconn* pg)
{
    if (!m_rejoin.exchange(false))
        return;
    Pg::Exec(pg, MarkPresence, {Pg::Int(m_id), Pg::Int(m_session->deskId())});
    if (m_copyWritten)
        Pg::Exec(pg, MoveCopy,
                 {Pg::Int(m_id), Pg::Text(Workstation::HostName()), Pg::Int(ownPid()),
                  Pg::Int(m_session->deskId())});
}

void ServerBackend::loadedNow(RowList rows, std::shared_ptr<const Server::SortKeys> keys)
{
    // The rows as read stay beside the saves rewritten in place over them.
    if (rows.isSource())
        m_source = rows;
    else if (m_source && !rows.rewrittenFrom(*m_source))
        m_source.reset();
    m_loaded = std::move(rows);
    m_keys = std::move(keys);
}

StoreFailure ServerBackend::locked(StoreFailure::Held what) const
{
    StoreFailure failure = m_session->connection().failure(StoreFailure::Kind::Locked);
    failure.held = what;
    failure.seconds = m_session->settings().lockTimeoutSeconds;
    return failure;
}

ServerBackend::Read ServerBackend::current(PGconn* pg, bool lock, Current* now, StoreFailure* failure)
{
    const Result found =
        Pg::Exec(pg, lock ? LockList : FindList,
                 {Pg::Int(Server::Lists::KindOf(m_ref)), Pg::Text(Server::Lists::KeyOf(m_ref))});
    if (!found.ok()) {
        if (lockRanOut(found)) {
            // The list's row is what a save holds; read alone, the table was held.
            if (lock)
                return Read::Busy;
            *failure = locked(StoreFailure::Held::Lists);
            return Read::Failed;
        }
        *failure = m_session->failed(found.message());
        return Read::Failed;
    }
    if (found.rows() == 0)
        return Read::Missing;
    now->id = found.integer(0, 0);
    now->version = found.integer(0, 1);
    now->forgotten = found.integer(0, 2);
    now->lastSave = found.integer(0, 3);
    return Read::Found;
}

ServerBackend::Lineage ServerBackend::lineage(PGconn* pg, const Current& now, StoreFailure* failure)
{
    // The list made anew: nothing of it is what was held.
    if (now.id != m_id)
        return Lineage::Replaced;
    const Server::Mark held{m_version, m_stamp};
    const Server::Mark standing{now.version, now.lastSave};
    // Unstamped, a number read on another history says nothing of what it
    // stands for there.
    if (m_stamp == 0 && !m_session->server().sameHistory(m_heldOn))
        return Lineage::Replaced;
    QString reason;
    switch (Server::Stamps::Compare(pg, m_id, held, standing, &reason)) {
    case Server::Stamps::History::Same:
        return Lineage::Same;
    case Server::Stamps::History::Ahead:
        return Lineage::Ahead;
    case Server::Stamps::History::Diverged:
        return Lineage::Replaced;
    case Server::Stamps::History::Failed:
        break;
    }
    *failure = m_session->failed(reason);
    return Lineage::Failed;
}

std::optional<RowSync::Keyed> ServerBackend::readSince(PGconn* pg, const Current& now, bool delta,
                                                       ListTypes::Since* since, StoreFailure* failure,
                                                       StepLocks* locks)
{
    const Lineage found = lineage(pg, now, failure);
    if (found == Lineage::Failed)
        return std::nullopt;
    if (found == Lineage::Replaced) {
        since->replaced = true;
        // A list deleted and made again took its saves with it: what the
        // screen shows is all there is of them.
        if (now.id == m_id && !m_confirmed.empty()) {
            QString reason;
            std::optional<std::vector<qint64>> lost = Server::Stamps::Missing(pg, m_confirmed, &reason);
            if (!lost) {
                *failure = m_session->failed(reason);
                return std::nullopt;
            }
            since->lost = std::move(*lost);
        }
    }
    return readRows(pg, now, delta && found == Lineage::Ahead, failure, locks);
}

// What a row that is no row of a file is told as: where it stands in the list.
StoreFailure ServerBackend::brokenRow(PGconn* pg, const Current& now, const QByteArray& key,
                                      const QString& cause)
{
    const Result place = Pg::Exec(pg, PlaceOfRow, {Pg::Int(now.id), Pg::Text(QString::fromLatin1(key))});
    if (!place.ok() || place.rows() != 1) {
        StoreFailure failure = m_session->connection().failure(StoreFailure::Kind::Unreadable, cause);
        failure.name = m_ref.name;
        return failure;
    }
    StoreFailure failure = m_session->connection().failure(StoreFailure::Kind::BrokenRow);
    failure.name = m_ref.name;
    failure.row = int(place.integer(0, 0));
    return failure;
}

// What changed since this desk's version brought onto its rows: nothing
// when it does not fit them (the whole list is read then); broken when a row
// written since is no row of a file (failure says where it stands).
std::optional<RowSync::Keyed> ServerBackend::readDelta(PGconn* pg, const Current& now, StoreFailure* failure,
                                                       bool* broken)
{
    const Result rows = Pg::Exec(pg, RowsSince, {Pg::Int(m_id), Pg::Int(m_version)});
    const Result removed = Pg::Exec(pg, RemovedSince, {Pg::Int(m_id), Pg::Int(m_version)});
    if (!rows.ok() || !removed.ok()) {
        const Result& refused = rows.ok() ? removed : rows;
        *failure =
            lockRanOut(refused) ? locked(StoreFailure::Held::Rows) : m_session->failed(refused.message());
        *broken = true;
        return std::nullopt;
    }
    RowSync::Delta change;
    QByteArray bytes;
    bool sound = true;
    for (int i = 0; i < rows.rows(); ++i) {
        const QByteArray key = rows.text(i, 0).toLatin1();
        const QByteArray row = rows.bytes(i, 1);
        // Held to the rules of a file's rows: refused, never split in two.
        if (!Server::Table::IsOneRow(row)) {
            *failure = brokenRow(pg, now, key, QStringLiteral("a row holds a line end or a NUL"));
            *broken = true;
            return std::nullopt;
        }
        sound = sound && change.keys.append(key);
        bytes += row;
        bytes += "\r\n";
    }
    std::optional<RowList> written = Rows::LoadRowsFromBytes(std::move(bytes));
    if (!sound || !written || written->count() != rows.rows())
        return std::nullopt;
    change.rows = std::move(*written);
    for (int i = 0; i < removed.rows(); ++i)
        if (const std::optional<QByteArray> key = Server::SortKeys::Normalise(removed.text(i, 0).toLatin1()))
            change.removed.push_back(*key);
    return RowSync::Advance({m_loaded, m_keys}, change);
}

// The list's rows as they stand in the transaction: what changed since this
// desk's version brought onto its rows when it can be, else the whole list.
std::optional<RowSync::Keyed> ServerBackend::readRows(PGconn* pg, const Current& now, bool delta,
                                                      StoreFailure* failure, StepLocks* locks)
{
    if (locks && !locks->before(pg, false)) {
        *failure = m_session->failed(QString());
        return std::nullopt;
    }
    if (delta && now.id == m_id && m_keys && m_version >= now.forgotten) {
        bool broken = false;
        if (std::optional<RowSync::Keyed> advanced = readDelta(pg, now, failure, &broken))
            return advanced;
        if (broken)
            return std::nullopt;
    }
    QString reason;
    QByteArray state;
    std::optional<Server::Table::Stored> stored = Server::Table::ReadRows(pg, now.id, &reason, &state);
    if (!stored) {
        *failure =
            state == Pg::LockNotAvailable ? locked(StoreFailure::Held::Rows) : m_session->failed(reason);
        return std::nullopt;
    }
    FileStore::ReadFailure refused;
    int broken = 0;
    std::optional<Server::Snapshot> checked = Server::Table::Checked(std::move(*stored), &refused, &broken);
    if (!checked) {
        *failure = m_session->connection().failure(broken > 0 ? StoreFailure::Kind::BrokenRow
                                                              : StoreFailure::Kind::Unreadable);
        failure->file = refused;
        failure->name = m_ref.name;
        failure->row = broken;
        return std::nullopt;
    }
    return RowSync::Keyed{std::move(checked->rows), std::move(checked->keys)};
}

namespace {

// The desks that have the list of kind and key open, desk left out.
QList<ListTypes::Visitor> visitorsOn(PGconn* pg, qint64 desk, ListKind kind, const QString& key,
                                     Result* answer)
{
    QList<ListTypes::Visitor> visitors;
    const QByteArray sql = QByteArray("SELECT d.host, (extract(epoch FROM p.since) * 1000)::bigint"
                                      " FROM velmora.presence p JOIN velmora.lists l ON l.id = p.list_id"
                                      " JOIN velmora.desks d ON d.id = p.desk_id"
                                      " WHERE l.kind = $1 AND l.name_key = $2 AND p.desk_id <> $3 AND ") +
                           Server::Session::AliveDesk() + " ORDER BY p.since";
    *answer = Pg::Exec(pg, sql.constData(), {Pg::Int(qint64(kind)), Pg::Text(key), Pg::Int(desk)});
    for (int i = 0; answer->ok() && i < answer->rows(); ++i) {
        ListTypes::Visitor visitor;
        visitor.host = answer->text(i, 0);
        visitor.since = QDateTime::fromMSecsSinceEpoch(answer->integer(i, 1));
        visitor.thisWorkstation = visitor.host == Workstation::HostName();
        visitors.append(visitor);
    }
    return visitors;
}

} // namespace

// One step: the list's version and rows in one snapshot, who else has it
// open, this workstation's copies left behind, and this desk's mark on it,
// every lock wait of them within one budget.
ListTypes::Opened ServerBackend::open()
{
    using Status = ListTypes::Opened::Status;
    if (m_open)
        close();
    ListTypes::Opened opened;
    StoreFailure failure;
    PGconn* pg = m_session->ready(&failure);
    const auto unreadable = [&](const StoreFailure& why) {
        opened.status = Status::Unreadable;
        opened.failure = why;
        m_loaded = RowList();
        m_session->delivered();
        return opened;
    };
    if (!pg)
        return unreadable(failure);
    StepLocks locks(lockBudgetMilliseconds());
    QString reason;
    if (!m_ref.isEvent()) {
        Pg::Transaction transaction(pg, "BEGIN ISOLATION LEVEL READ COMMITTED");
        if (!transaction.begun(&reason) || !locks.before(pg, true))
            return unreadable(m_session->failed(reason));
        const Result made = Pg::Exec(pg, MakeSeatList, {Pg::Int(int(ListKind::SeatList))});
        if (!made.ok())
            return unreadable(lockRanOut(made) ? locked(StoreFailure::Held::Lists)
                                               : m_session->failed(made.message()));
        if (!transaction.commit(&reason))
            return unreadable(m_session->failed(reason));
    }

    Current now;
    std::optional<RowSync::Keyed> rows;
    Pg::Transaction transaction(pg, "BEGIN ISOLATION LEVEL REPEATABLE READ");
    if (!transaction.begun(&reason) || !locks.before(pg, true))
        return unreadable(m_session->failed(reason));
    switch (current(pg, false, &now, &failure)) {
    case Read::Found:
        break;
    case Read::Missing:
        failure = m_session->connection().failure(StoreFailure::Kind::MissingEvent);
        failure.name = m_ref.name;
        [[fallthrough]];
    case Read::Busy:
    case Read::Failed:
        return unreadable(failure);
    }
    // Read whole: the mark held is the one read with it.
    m_id = now.id;
    rows = readRows(pg, now, false, &failure, &locks);
    if (!rows)
        return unreadable(failure);

    Result answer;
    if (!locks.before(pg, false))
        return unreadable(m_session->failed(QString()));
    opened.leftBehind = copiesLeft(pg, &answer);
    if (lockRanOut(answer))
        return unreadable(locked(StoreFailure::Held::Copies));
    if (!locks.before(pg, false))
        return unreadable(m_session->failed(QString()));
    opened.others = visitorsOn(pg, m_session->deskId(), m_ref.kind, Server::Lists::KeyOf(m_ref), &answer);
    if (lockRanOut(answer))
        return unreadable(locked(StoreFailure::Held::Presence));
    if (!locks.before(pg, false))
        return unreadable(m_session->failed(QString()));
    // The mark goes last: a mark that cannot be made leaves the list open
    // all the same, as before.
    const Result marked = Pg::Exec(pg, MarkPresence, {Pg::Int(now.id), Pg::Int(m_session->deskId())});
    if (lockRanOut(marked))
        return unreadable(locked(StoreFailure::Held::Presence));
    if (marked.ok())
        transaction.commit();

    m_version = now.version;
    m_stamp = now.lastSave;
    m_heldOn = m_session->server();
    m_confirmed.clear();
    m_fetched.reset();
    m_told = m_version;
    m_missed = false;
    m_rejoin = false;
    m_unsureSave = 0;
    m_loadedExisted = m_ref.isEvent() || m_version > 0;
    m_copyWritten = false;
    loadedNow(rows->rows, rows->keys);
    if (m_loadedExisted) {
        opened.status = Status::Loaded;
        opened.rows = std::move(rows->rows);
    } else {
        opened.status = Status::Missing;
    }
    m_open = true;
    m_checked.start();
    m_session->delivered();
    return opened;
}

// A copy is left behind when its desk's connection is gone and so is the
// program that wrote it (a desk between connections is still at work).
QList<WorkingCopy::Copy> ServerBackend::copiesLeft(PGconn* pg, Result* answer)
{
    QList<WorkingCopy::Copy> found;
    const QByteArray sql = QByteArray("SELECT c.pid, (extract(epoch FROM c.written) * 1000)::bigint, c.changes,"
                                      " EXISTS (SELECT 1 FROM velmora.desks d WHERE d.id = c.desk_id AND ") +
                           Server::Session::AliveDesk() +
                           ") FROM velmora.copies c WHERE c.list_id = $1 AND c.host = $2 AND c.pid <> $3"
                           " ORDER BY c.written DESC";
    *answer =
        Pg::Exec(pg, sql.constData(), {Pg::Int(m_id), Pg::Text(Workstation::HostName()), Pg::Int(ownPid())});
    for (int i = 0; answer->ok() && i < answer->rows(); ++i) {
        std::optional<WorkingCopy::Copy> copy = WorkingCopy::Parse(answer->bytes(i, 2));
        if (!copy || answer->text(i, 3) == QLatin1String("t") || !Workstation::Gone(copy->process))
            continue;
        copy->written = QDateTime::fromMSecsSinceEpoch(answer->integer(i, 1));
        // What the copy is kept under on the server, to give it up by.
        copy->path = QString::number(answer->integer(i, 0));
        found.append(std::move(*copy));
    }
    return found;
}

QList<ListTypes::Visitor> ServerBackend::Visitors(Server::Session& session, ListKind kind, const QString& key,
                                                 StoreFailure* failure)
{
    StoreFailure why;
    PGconn* pg = session.ready(&why, false);
    if (!pg) {
        if (failure)
            *failure = why;
        return {};
    }
    Result found;
    QList<ListTypes::Visitor> visitors = visitorsOn(pg, session.deskId(), kind, key, &found);
    session.delivered();
    if (!found.ok()) {
        if (failure)
            *failure = session.failed(found.message());
        return {};
    }
    return visitors;
}

QList<ListTypes::Visitor> ServerBackend::others()
{
    if (!m_open)
        return {};
    return Visitors(*m_session, m_ref.kind, Server::Lists::KeyOf(m_ref));
}

void ServerBackend::discard(const WorkingCopy::Copy& copy)
{
    dropCopy(copy.path.toLongLong());
}

void ServerBackend::dropCopy(qint64 pid)
{
    StoreFailure failure;
    if (PGconn* pg = m_session->ready(&failure, false)) {
        Pg::Exec(pg, DropCopyQuietly, {Pg::Int(m_id), Pg::Text(Workstation::HostName()), Pg::Int(pid)});
        m_session->delivered();
    }
}

bool ServerBackend::keepCopy(RowMerge::Identity identity, const QList<QByteArray>& records)
{
    if (!m_open || m_id == 0)
        return false;
    StoreFailure failure;
    PGconn* pg = m_session->ready(&failure, false);
    if (!pg)
        return false;
    rejoinIfDue(pg);
    const QByteArray bytes = WorkingCopy::SerializeRecords(identity, records, QByteArray::number(m_version));
    const Result kept = Pg::Exec(pg, KeepCopy,
                                 {Pg::Int(m_id), Pg::Text(Workstation::HostName()), Pg::Int(ownPid()),
                                  Pg::Int(m_session->deskId()), Pg::Int(HoldHours), Pg::Bytes(bytes)});
    m_copyWritten = kept.ok() || m_copyWritten;
    m_session->delivered();
    return kept.ok();
}

void ServerBackend::dropCopy()
{
    if (!m_copyWritten)
        return;
    dropCopy(ownPid());
    m_copyWritten = false;
}

QList<WorkingCopy::Held> ServerBackend::heldOf(QByteArrayView seat, RowMerge::Identity identity)
{
    QList<WorkingCopy::Held> held;
    StoreFailure failure;
    PGconn* pg = m_open ? m_session->ready(&failure, false) : nullptr;
    if (!pg)
        return held;
    const QByteArray sql =
        QByteArray("SELECT c.host, c.changes FROM velmora.copies c JOIN velmora.desks d ON d.id = c.desk_id"
                   " WHERE c.list_id = $1 AND NOT (c.host = $2 AND c.pid = $3)"
                   " AND c.expires > now() AND ") +
        Server::Session::AliveDesk() + " ORDER BY c.written";
    const Result copies =
        Pg::Exec(pg, sql.constData(), {Pg::Int(m_id), Pg::Text(Workstation::HostName()), Pg::Int(ownPid())});
    m_session->delivered();
    for (int i = 0; copies.ok() && i < copies.rows(); ++i) {
        const std::optional<WorkingCopy::Copy> copy = WorkingCopy::Parse(copies.bytes(i, 1));
        if (!copy)
            continue;
        const RowMerge::Changes& changes = copy->changes;
        for (const RowMerge::Changes::Edit& edit : changes.edits()) {
            const int before = changes.loadedRow(edit.position);
            if (RowMerge::SeatOf(changes.rows(), before, identity) != seat)
                continue;
            // The workstation the copy is kept under, whatever its bytes say.
            WorkingCopy::Held hold;
            hold.host = copies.text(i, 0);
            hold.thisWorkstation = hold.host == Workstation::HostName();
            hold.before = changes.rows().bytesAt(before).toByteArray();
            if (edit.after >= 0)
                hold.after = changes.rows().at(edit.after);
            held.append(hold);
        }
    }
    return held;
}

std::optional<RowList> ServerBackend::peek()
{
    // Asked as a seat is about to change: the list's version is looked at
    // even before another desk's notification has come in.
    if (!m_open)
        return std::nullopt;
    StoreFailure failure;
    PGconn* pg = m_session->ready(&failure, false);
    if (!pg)
        return std::nullopt;
    std::optional<RowSync::Keyed> theirs;
    {
        Pg::Transaction transaction(pg, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        Current now;
        QString reason;
        ListTypes::Since since;
        if (!transaction.begun(&reason))
            failure = m_session->failed(reason);
        else if (current(pg, false, &now, &failure) == Read::Found &&
                 !(now.id == m_id && now.version == m_version && now.lastSave == m_stamp))
            theirs = readSince(pg, now, true, &since, &failure);
    }
    m_session->delivered();
    if (!theirs)
        return std::nullopt;
    return std::move(theirs->rows);
}

// May run on a worker: it only reads, and holds nothing until takenIn().
std::optional<ListTypes::Incoming> ServerBackend::takeIn()
{
    if (!m_open)
        return std::nullopt;
    const bool due = m_told > m_version || m_missed || m_rejoin || !m_checked.isValid() ||
                     m_checked.elapsed() >= CheckMilliseconds;
    if (!due)
        return std::nullopt;
    StoreFailure failure;
    PGconn* pg = m_session->ready(&failure, false);
    if (!pg)
        return std::nullopt;
    m_checked.start();
    rejoinIfDue(pg);
    Fetched fetched;
    std::optional<RowSync::Keyed> theirs;
    {
        // One snapshot: the version read is the version of the rows read.
        Pg::Transaction transaction(pg, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        QString reason;
        if (!transaction.begun(&reason) || current(pg, false, &fetched.now, &failure) != Read::Found) {
            m_session->delivered();
            return std::nullopt;
        }
        const Current& now = fetched.now;
        if (now.id == m_id && now.version == m_version && now.lastSave == m_stamp) {
            transaction.commit();
            m_session->delivered();
            m_missed = false;
            return std::nullopt;
        }
        theirs = readSince(pg, now, true, &fetched.since, &failure);
        transaction.commit();
    }
    m_session->delivered();
    if (!theirs)
        return std::nullopt;
    fetched.rows = std::move(*theirs);
    fetched.server = m_session->server();
    ListTypes::Incoming incoming;
    incoming.rows = fetched.rows.rows;
    incoming.since = fetched.since;
    m_fetched = std::move(fetched);
    return incoming;
}

void ServerBackend::takenIn()
{
    if (!m_fetched)
        return;
    Fetched fetched = std::move(*m_fetched);
    m_fetched.reset();
    held(fetched.now, fetched.now.version, fetched.rows.rows, fetched.rows.keys);
    m_stamp = fetched.now.lastSave;
    m_heldOn = fetched.server;
    forget(fetched.since.lost);
    m_missed = false;
}

// The version the backend holds from now on: the one read or written.
void ServerBackend::held(const Current& now, qint64 version, const RowList& rows,
                         std::shared_ptr<const Server::SortKeys> keys)
{
    m_id = now.id;
    m_version = version;
    m_told = std::max(m_told, m_version);
    m_loadedExisted = true;
    loadedNow(rows, std::move(keys));
}

// Saves found lost are this desk's unsaved changes from now on.
void ServerBackend::forget(const std::vector<qint64>& lost)
{
    std::erase_if(m_confirmed,
                  [&lost](qint64 stamp) { return std::find(lost.begin(), lost.end(), stamp) != lost.end(); });
}

// Writes target over base (the rows stored at the transaction's version)
// as version: the rows that change, or the whole list.
bool ServerBackend::write(PGconn* pg, const Current& now, qint64 version, const RowSync::Keyed& base,
                          const RowList& target, bool whole, std::shared_ptr<const Server::SortKeys>* keys,
                          QString* reason, bool* inconsistent, bool* locked, StepLocks& locks)
{
    RowSync::Plan plan;
    if (whole || !base.keys) {
        plan.whole = true;
    } else {
        const RowList* source = m_source ? &*m_source : nullptr;
        plan = RowSync::MakePlan(m_ref.kind, base.rows, *base.keys, target, m_ref.identity(), source);
    }
    const auto failed = [reason, locked](const Result& result) {
        *reason = result.message();
        *locked = lockRanOut(result);
        return false;
    };
    // The rows' table is the one lock these statements may wait for.
    if (!locks.before(pg, false, nullptr, reason))
        return false;
    if (plan.whole) {
        auto written = std::make_shared<Server::SortKeys>();
        const Result forgot =
            Pg::Exec(pg, "DELETE FROM velmora.removed WHERE list_id = $1", {Pg::Int(now.id)});
        if (!forgot.ok())
            return failed(forgot);
        QByteArray state;
        if (!Server::Table::WriteWhole(pg, now.id, version, m_ref.kind, target, written.get(), reason,
                                       &state)) {
            *locked = state == Pg::LockNotAvailable;
            return false;
        }
        *keys = std::move(written);
        return true;
    }
    if (!plan.deletes.empty()) {
        std::vector<std::optional<QByteArray>> gone(plan.deletes.begin(), plan.deletes.end());
        const Result done =
            Pg::Exec(pg, DeleteRows, {Pg::Int(now.id), Pg::Int(version), Pg::NumberArray(gone)});
        if (!done.ok())
            return failed(done);
        if (!affected(done, plan.deletes.size())) {
            *inconsistent = true;
            return false;
        }
    }
    if (!plan.updates.empty()) {
        std::vector<std::optional<QByteArray>> at, bytes, occurrences, seats;
        for (const RowSync::Plan::Update& update : plan.updates) {
            at.push_back(update.key);
            bytes.push_back(update.bytes);
            occurrences.push_back(update.occurrence ? number(qint64(*update.occurrence)) : std::nullopt);
            seats.push_back(update.seat);
        }
        const Result done =
            Pg::Exec(pg, UpdateRows,
                     {Pg::Int(now.id), Pg::Int(version), Pg::NumberArray(at), Pg::BytesArray(bytes),
                      Pg::NumberArray(occurrences), Pg::BytesArray(seats)});
        if (!done.ok())
            return failed(done);
        if (!affected(done, plan.updates.size())) {
            *inconsistent = true;
            return false;
        }
    }
    std::vector<QByteArray> inserted;
    if (!plan.inserts.empty()) {
        std::vector<std::optional<QByteArray>> lo, hi, k, run, seat, occurrence, bytes;
        for (const RowSync::Plan::Insert& insert : plan.inserts) {
            lo.push_back(number(insert.lower));
            hi.push_back(number(insert.upper));
            k.push_back(number(qint64(insert.index)));
            run.push_back(number(qint64(insert.count)));
            seat.push_back(insert.seat);
            occurrence.push_back(number(qint64(insert.occurrence)));
            bytes.push_back(insert.bytes);
        }
        const Result done = Pg::Exec(
            pg, InsertRows,
            {Pg::Int(now.id), Pg::Int(version), Pg::NumberArray(lo), Pg::NumberArray(hi), Pg::NumberArray(k),
             Pg::NumberArray(run), Pg::BytesArray(seat), Pg::NumberArray(occurrence), Pg::BytesArray(bytes)});
        if (!done.ok()) {
            *inconsistent = done.sqlState() == Pg::UniqueViolation;
            return failed(done);
        }
        if (done.rows() != int(plan.inserts.size())) {
            *inconsistent = true;
            return false;
        }
        for (int i = 0; i < done.rows(); ++i)
            inserted.push_back(done.text(i, 0).toLatin1());
    }
    // Keys the server gave that do not fit leave the list to be read again.
    *keys = plan.sameKeys ? base.keys : plan.keysOf(*base.keys, inserted);
    return true;
}

// Makes again, empty, a list deleted meanwhile; another desk making it at the
// same moment makes it once. made: made here (the screen's rows are then the
// whole list, as a file written anew would be).
ServerBackend::Attempt ServerBackend::recreate(PGconn* pg, Current* now, bool* made)
{
    Attempt attempt;
    const Result insert = Pg::Exec(pg,
                                   "INSERT INTO velmora.lists (kind, name, name_key, version) VALUES ($1, $2, $3, 0)"
                                   " ON CONFLICT (kind, name_key) DO NOTHING",
                                   {Pg::Int(Server::Lists::KindOf(m_ref)), Pg::Text(m_ref.name),
                                    Pg::Text(Server::Lists::KeyOf(m_ref))});
    StoreFailure failure;
    if (!insert.ok()) {
        attempt.busy = lockRanOut(insert);
        failure = m_session->failed(insert.message());
    } else {
        *made = affected(insert, 1);
        const Read again = current(pg, true, now, &failure);
        if (again == Read::Found)
            return attempt;
        attempt.busy = again == Read::Busy;
        if (again == Read::Missing)
            failure = m_session->refused(QString());
    }
    if (!attempt.busy) {
        attempt.result.outcome = ListTypes::Outcome::Failed;
        attempt.result.failure = failure;
    }
    return attempt;
}

// Stamps the list with the version written and the save's own stamp, kept
// in the record of saves (so a desk whose commit went unanswered can look
// it up, and a desk can tell whether the version it holds is in the list's
// history), drops this desk's copy and tells the others, all in the save's
// transaction.
bool ServerBackend::stamp(PGconn* pg, const Current& now, qint64 version, bool wholeOrUnkeyed, qint64 stamp,
                          Attempt* attempt, StepLocks& locks)
{
    const auto refused = [&](const Result& answer, StoreFailure::Held held) {
        attempt->result.outcome = ListTypes::Outcome::Failed;
        attempt->result.failure = lockRanOut(answer) ? locked(held) : m_session->failed(answer.message());
        return false;
    };
    const auto waitable = [&] {
        QString reason;
        if (locks.before(pg, false, nullptr, &reason))
            return true;
        attempt->result.outcome = ListTypes::Outcome::Failed;
        attempt->result.failure = m_session->failed(reason);
        return false;
    };
    // Deleted keys older than a thousand versions are forgotten now and then.
    const bool prune = version % 64 == 0;
    const qint64 forgotten = wholeOrUnkeyed ? version : prune ? version - KeptVersions : 0;
    if (prune) {
        if (!waitable())
            return false;
        const Result pruned = Pg::Exec(pg, "DELETE FROM velmora.removed WHERE list_id = $1 AND version <= $2",
                                       {Pg::Int(now.id), Pg::Int(version - KeptVersions)});
        if (!pruned.ok())
            return refused(pruned, StoreFailure::Held::Rows);
    }
    const Result stamped =
        Pg::Exec(pg, StampList, {Pg::Int(now.id), Pg::Int(version), Pg::Int(forgotten), Pg::Int(stamp)});
    if (!stamped.ok())
        return refused(stamped, StoreFailure::Held::Lists);
    if (!waitable())
        return false;
    QString reason;
    QByteArray state;
    if (!Server::Stamps::Record(pg, now.id, version, stamp, &reason, &state)) {
        attempt->result.outcome = ListTypes::Outcome::Failed;
        attempt->result.failure =
            state == Pg::LockNotAvailable ? locked(StoreFailure::Held::Saves) : m_session->failed(reason);
        return false;
    }
    if (!waitable())
        return false;
    const Result dropped =
        Pg::Exec(pg, DropCopy, {Pg::Int(now.id), Pg::Text(Workstation::HostName()), Pg::Int(ownPid())});
    if (!dropped.ok())
        return refused(dropped, StoreFailure::Held::Copies);
    const Result notified =
        Pg::Exec(pg, "SELECT pg_notify('velmora', $1)",
                 {Pg::Text(QStringLiteral("%1 %2 %3").arg(now.id).arg(version).arg(m_session->deskId()))});
    if (!notified.ok())
        return refused(notified, StoreFailure::Held::Nothing);
    return true;
}

// The commit was made: the version written is held from now on.
void ServerBackend::made(const Current& now, qint64 version, qint64 stamp, const RowList& target,
                         std::shared_ptr<const Server::SortKeys> keys, Attempt* attempt)
{
    m_unsureSave = 0;
    m_copyWritten = false;
    held(now, version, target, std::move(keys));
    m_stamp = stamp;
    m_heldOn = m_session->server();
    m_confirmed.push_back(stamp);
    attempt->result.rows = target;
    attempt->result.loaded = target;
    attempt->result.stamp = stamp;
}

// The answer to the commit never came: made or not, only the server can
// tell. Asked on a new connection (to the server that took over, after a
// failover) by the save's stamp, it is told as what the server says, and
// as unknown only when it cannot say.
void ServerBackend::settle(const Current& now, qint64 version, qint64 stamp, const QString& reason,
                           Attempt* attempt)
{
    ListTypes::Saved& result = attempt->result;
    // As a commit refused is told, should the server say it was not made.
    const StoreFailure unmade = m_session->failed(reason);
    const Server::Backend lost = m_session->connection().backend();
    // Whatever comes, the next save knows its own commit by the stamp.
    m_unsureSave = stamp;
    m_unsureVersion = version;
    const auto unsettled = [&](const QString& cause) {
        result.outcome = ListTypes::Outcome::Failed;
        result.failure = m_session->connection().failure(StoreFailure::Kind::Unsettled, cause);
    };
    // A person who gave up waiting is not kept waiting for the answer.
    if (m_session->interrupted())
        return unsettled(reason);
    StoreFailure failure;
    if (!m_session->ready(&failure))
        return unsettled(failure.cause);
    qint64 found = version;
    QString why;
    const Server::Stamps::Settled settled =
        Server::Stamps::Settle(m_session->connection(), lost, now.id, stamp, &found, &why);
    switch (settled) {
    case Server::Stamps::Settled::Landed:
        return;
    case Server::Stamps::Settled::Missing:
        m_unsureSave = 0;
        result.outcome = ListTypes::Outcome::Failed;
        result.failure = unmade;
        return;
    case Server::Stamps::Settled::Unknown:
        return unsettled(why.isEmpty() ? reason : why);
    }
}

ServerBackend::Attempt& ServerBackend::Failing(Attempt& attempt, const StoreFailure& failure)
{
    attempt.result = ListTypes::Saved();
    attempt.result.outcome = ListTypes::Outcome::Failed;
    attempt.result.failure = failure;
    return attempt;
}

// What a save writes over what stands.
struct ServerBackend::Aim {
    Server::RowSync::Keyed base;
    RowList target;
    ListTypes::Since since;
    ListTypes::Outcome outcome = ListTypes::Outcome::Saved;
    bool whole = false;
};

// The list's row, locked in the save's transaction: the saves of one list
// take turns. Another desk's save is waited for as long as the screen asks,
// and never longer than the save's budget allows. False when the save ends
// here (busy, gone, failed), as attempt says.
bool ServerBackend::lockList(PGconn* pg, const Commit& commit, StepLocks& locks, Current* now,
                             bool* recreated, Attempt* attempt)
{
    qint64 wait = std::max(1, commit.options.waitMilliseconds);
    if (locks.left() >= 0)
        wait = std::min(wait, std::max<qint64>(1, locks.left()));
    const Result waiting = Pg::Exec(pg, "SELECT set_config('lock_timeout', $1, true)", {Pg::Int(wait)});
    if (!waiting.ok()) {
        Failing(*attempt, m_session->failed(waiting.message()));
        return false;
    }
    StoreFailure failure;
    switch (current(pg, true, now, &failure)) {
    case Read::Busy:
        attempt->busy = true;
        return false;
    case Read::Failed:
        Failing(*attempt, failure);
        return false;
    case Read::Missing:
        if ((m_ref.isEvent() || m_loadedExisted) && !commit.options.recreate) {
            attempt->result.outcome = ListTypes::Outcome::Gone;
            attempt->result.rows = commit.shown;
            attempt->result.loaded = m_loaded;
            return false;
        }
        if (Attempt made = recreate(pg, now, recreated); made.busy || made.result.failure) {
            *attempt = std::move(made);
            return false;
        }
        break;
    case Read::Found:
        break;
    }
    // The rest of the budget for whatever else the save may wait for.
    QString reason;
    if (!locks.before(pg, true, nullptr, &reason)) {
        Failing(*attempt, m_session->failed(reason));
        return false;
    }
    return true;
}

// What to write over what stands: the screen's rows over the version it
// holds, or what the merge makes of another desk's (with this desk's saves
// the list kept has lost). False when the save ends here (contested, or
// failed), as attempt says.
bool ServerBackend::aimAt(PGconn* pg, const Current& now, const Commit& commit, bool recreated,
                          StepLocks& locks, Aim* aim, Attempt* attempt)
{
    if (now.id == m_id && now.version == m_version && now.lastSave == m_stamp && m_keys && !aim->whole) {
        aim->base = {m_loaded, m_keys};
        aim->target = commit.shown;
        return true;
    }
    if (recreated && now.version == 0) {
        aim->whole = true;
        aim->target = commit.shown;
        return true;
    }
    StoreFailure failure;
    std::optional<RowSync::Keyed> theirs = readSince(pg, now, !aim->whole, &aim->since, &failure, &locks);
    if (!theirs) {
        Failing(*attempt, failure);
        return false;
    }
    // This desk's own commit, whose answer was lost: nothing of another
    // desk's to tell.
    const bool own = m_unsureSave != 0 && now.lastSave == m_unsureSave && now.version == m_unsureVersion;
    if (SharedSave::SameRows(theirs->rows, m_loaded) && !aim->whole && aim->since.lost.empty()) {
        aim->target = commit.shown;
    } else {
        RowMerge::Result merged = commit.merge(theirs->rows, aim->since);
        if (!merged.contested.isEmpty()) {
            ListTypes::Saved& result = attempt->result;
            result.outcome = ListTypes::Outcome::Contested;
            result.rows = std::move(merged.rows);
            result.loaded = theirs->rows;
            result.contested = std::move(merged.contested);
            held(now, now.version, theirs->rows, std::move(theirs->keys));
            m_stamp = now.lastSave;
            m_heldOn = m_session->server();
            forget(aim->since.lost);
            return false;
        }
        aim->target = std::move(merged.rows);
        if (!own && !SharedSave::SameRows(theirs->rows, m_loaded))
            aim->outcome = ListTypes::Outcome::Merged;
    }
    aim->base = std::move(*theirs);
    return true;
}

// The history of this desk's own changes (and of its saves brought back),
// in the save's transaction: it stands exactly when the save does.
bool ServerBackend::record(PGconn* pg, const Current& now, qint64 version, const Commit& commit,
                           const Aim& aim, QString* reason)
{
    if (!commit.entries)
        return true;
    const bool over = aim.outcome == ListTypes::Outcome::Merged || !aim.since.lost.empty();
    const std::vector<::History::Entry> entries = commit.entries(over ? &aim.base.rows : nullptr);
    return entries.empty() ||
           Server::History::Append(pg, now.id, !m_ref.isEvent(), version,
                                   ::History::NewStamp(::History::Desk::This(), m_ref.fileName()), entries,
                                   reason);
}

ServerBackend::Attempt ServerBackend::attempt(PGconn* pg, const Commit& commit, bool whole)
{
    Attempt attempt;
    // One budget for every lock wait of the save.
    StepLocks locks(lockBudgetMilliseconds());
    Pg::Transaction transaction(pg);
    QString reason;
    if (!transaction.begun(&reason))
        return Failing(attempt, m_session->failed(reason));
    Current now;
    bool recreated = false;
    if (!lockList(pg, commit, locks, &now, &recreated, &attempt))
        return attempt;
    Aim aim;
    aim.whole = whole;
    if (!aimAt(pg, now, commit, recreated, locks, &aim, &attempt))
        return attempt;

    const qint64 version = now.version + 1;
    std::shared_ptr<const Server::SortKeys> keys;
    bool inconsistent = false;
    bool lockedOut = false;
    const bool writeWhole = aim.whole || !aim.base.keys;
    if (!write(pg, now, version, aim.base, aim.target, writeWhole, &keys, &reason, &inconsistent, &lockedOut,
               locks)) {
        if (inconsistent && !writeWhole) {
            attempt.inconsistent = true;
            return attempt;
        }
        return Failing(attempt, lockedOut ? locked(StoreFailure::Held::Rows) : m_session->failed(reason));
    }
    const qint64 stamped = Server::Stamps::Draw();
    if (!stamp(pg, now, version, writeWhole || !keys, stamped, &attempt, locks))
        return attempt;
    if (!record(pg, now, version, commit, aim, &reason))
        return Failing(attempt, m_session->failed(reason));
    attempt.result.outcome = aim.outcome;
    if (transaction.commit(&reason)) {
        if (transaction.outcome() == Pg::Commit::Unconfirmed)
            attempt.result.notice = m_session->unconfirmed();
    } else if (transaction.outcome() != Pg::Commit::Unknown) {
        return Failing(attempt, m_session->failed(reason));
    } else if (settle(now, version, stamped, reason, &attempt);
               attempt.result.outcome == ListTypes::Outcome::Failed) {
        return attempt;
    }
    // The saves found lost are written again with this one.
    forget(aim.since.lost);
    made(now, version, stamped, aim.target, std::move(keys), &attempt);
    return attempt;
}

ListTypes::Saved ServerBackend::commit(const Commit& commit)
{
    m_fetched.reset();
    StoreFailure failure;
    PGconn* pg = m_session->ready(&failure);
    if (!pg) {
        ListTypes::Saved result;
        result.outcome = ListTypes::Outcome::Failed;
        result.failure = failure;
        return result;
    }
    rejoinIfDue(pg);
    Attempt tried = attempt(pg, commit, false);
    // Rows not where this desk's copy had them (changed by hand on the
    // server): read again and written whole.
    if (tried.inconsistent)
        tried = attempt(pg, commit, true);
    if (tried.busy) {
        tried.result = ListTypes::Saved();
        tried.result.outcome = ListTypes::Outcome::Busy;
        tried.result.holder = m_session->holderOf(Server::Lists::KindOf(m_ref), Server::Lists::KeyOf(m_ref));
    } else if (tried.inconsistent) {
        tried.result = ListTypes::Saved();
        tried.result.outcome = ListTypes::Outcome::Failed;
        tried.result.failure = m_session->refused(QStringLiteral("le righe sul server non sono quelle attese"));
    }
    m_session->delivered();
    return tried.result;
}

void ServerBackend::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_fetched.reset();
    StoreFailure failure;
    if (PGconn* pg = m_session->ready(&failure, false)) {
        Pg::Exec(pg, DropPresence, {Pg::Int(m_id), Pg::Int(m_session->deskId())});
        if (m_copyWritten)
            Pg::Exec(pg, DropCopyQuietly,
                     {Pg::Int(m_id), Pg::Text(Workstation::HostName()), Pg::Int(ownPid())});
        m_session->delivered();
    }
    m_copyWritten = false;
}
