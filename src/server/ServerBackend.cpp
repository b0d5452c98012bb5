/*
 * Keeps one list of velmora.lists open for a desk, with the rows, sort keys and version last read
 * or written, and saves by writing only the rows that changed where it can. open sets that state
 * and marks the desk's presence, and close takes the mark away. Notices from the session only note
 * that something is new and queue a signal; takeIn then reads the difference. commit runs attempt,
 * which locks the list's row, merges if the version moved on, writes and stamps in one
 * transaction, and is run again with a whole write when the stored rows are not those expected.
 */
#include "ServerBackend.h"

#include "core/files/Workstation.h"
#include "core/rows/Rows.h"
#include "core/sharing/SharedSave.h"
#include "core/sharing/Presence.h"
#include "server/Pg.h"
#include "server/ServerHistory.h"
#include "server/ServerSession.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>

using Server::Pg::Result;
namespace Pg = Server::Pg;
namespace RowSync = Server::RowSync;

namespace {

// The versions whose deleted keys are kept: a desk further behind reads
// the list again.
constexpr qint64 KeptVersions = 1000;

// Takes no lock, for reads that must not hold up a save.
constexpr char FindList[] = "SELECT id, version, forgotten, last_save FROM velmora.lists"
                            " WHERE kind = $1 AND name_key = $2";
// FOR UPDATE keeps the row locked until the transaction ends, so a second save of the same list
// waits here and then reads the version the first one left.
constexpr char LockList[] = "SELECT id, version, forgotten, last_save FROM velmora.lists"
                            " WHERE kind = $1 AND name_key = $2 FOR UPDATE";

// Rows written since a version, and the keys of rows deleted since.
constexpr char RowsSince[] = "SELECT sort_key::text, bytes FROM velmora.rows"
                             " WHERE list_id = $1 AND changed > $2 ORDER BY sort_key";
// Strictly later, as in RowsSince: a desk at version 41 already has what 41 did and asks for 42
// onwards.
constexpr char RemovedSince[] =
    "SELECT sort_key::text FROM velmora.removed WHERE list_id = $1 AND version > $2";

// The keys are deleted and noted as removed in one statement. The count the server reports is that
// of the outer INSERT, which is the number of rows really deleted, so write can compare it with
// the number planned.
constexpr char DeleteRows[] =
    "WITH gone AS (DELETE FROM velmora.rows WHERE list_id = $1 AND sort_key = ANY ($3::numeric[])"
    " RETURNING sort_key)"
    " INSERT INTO velmora.removed (list_id, version, sort_key) SELECT $1, $2, sort_key FROM gone";

// A null in one of the arrays leaves that column as it is. changed is set whatever else is, since
// RowsSince finds the row for other desks by it.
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

// greatest keeps forgotten from going back: a 0 or a negative number in $3 leaves it where it was.
constexpr char StampList[] = "UPDATE velmora.lists SET version = $2, forgotten = greatest(forgotten, $3),"
                             " last_save = $4 WHERE id = $1";

// There is one copy for each list, host and pid, so keeping a copy again replaces the earlier one
// and moves its expiry on.
constexpr char KeepCopy[] =
    "INSERT INTO velmora.copies (list_id, host, pid, desk_id, expires, changes)"
    " VALUES ($1, $2, $3, $4, now() + make_interval(hours => $5), $6)"
    " ON CONFLICT (list_id, host, pid) DO UPDATE SET desk_id = excluded.desk_id, written = now(),"
    " expires = excluded.expires, changes = excluded.changes";
constexpr char DropCopy[] = "DELETE FROM velmora.copies WHERE list_id = $1 AND host = $2 AND pid = $3";

// The number this program's copies are kept under: its own, never another's.
qint64 ownPid()
{
    return Presence::Instance();
}

// The two overloads let write fill its arrays in the same way from keys and from integers. A
// missing key stays null, which InsertRows reads as no row on that side.
std::optional<QByteArray> number(const std::optional<QByteArray>& text)
{
    return text;
}

std::optional<QByteArray> number(qint64 value)
{
    return QByteArray::number(value);
}

// PQcmdTuples gives the count as text. The count must be exact: fewer rows than planned means that
// some key was not on the server.
bool affected(const Result& result, size_t rows)
{
    return result.ok() && QByteArray(PQcmdTuples(result.get())).toULongLong() == rows;
}

} // namespace

// What one run of attempt came to. commit looks at busy and inconsistent before it uses result,
// because with either of them set the result is not the answer for the screen.
struct ServerBackend::Attempt {
    ListTypes::Saved result;
    // The stored rows did not stand as this desk believed: try again whole.
    bool inconsistent = false;
    // A lock was not granted in time. commit then makes the Busy result itself and asks who holds
    // the list.
    bool busy = false;
};

ServerBackend::ServerBackend(const ListRef& list, std::shared_ptr<Server::Session> session, QObject* parent)
    : ListBackend(parent), m_session(std::move(session)), m_ref(list)
{
    // The session tells of saves of any list, so told has to pick out its own by id.
    connect(m_session.get(), &Server::Session::committed, this, &ServerBackend::told);
    connect(m_session.get(), &Server::Session::reconnected, this, &ServerBackend::rejoin);
}

ServerBackend::~ServerBackend()
{
    if (m_open)
        close();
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
    // This desk's own saves and versions already held are passed over. The rest only raise m_told:
    // at version 12, a notice of 14 followed by one of 13 leaves it at 14, and takeIn reads once
    // for both.
    if (!m_open || listId != m_id || desk == m_session->deskId() || version <= m_version)
        return;
    m_told = std::max(m_told, version);
    tellLater();
}

// A new connection is a new desk: the marks of the old one are gone with it.
void ServerBackend::rejoin()
{
    if (!m_open || m_id == 0)
        return;
    PGconn* pg = m_session->connection().pg();
    Pg::Exec(pg,
             "INSERT INTO velmora.presence (list_id, desk_id) VALUES ($1, $2)"
             " ON CONFLICT (list_id, desk_id) DO NOTHING",
             {Pg::Int(m_id), Pg::Int(m_session->deskId())});
    // heldOf shows other desks a copy only while the desk it belongs to is alive. Left under the
    // old desk's number, this one would drop out of their sight although the program is still at
    // work.
    if (m_copyWritten)
        Pg::Exec(
            pg, "UPDATE velmora.copies SET desk_id = $4 WHERE list_id = $1 AND host = $2 AND pid = $3",
            {Pg::Int(m_id), Pg::Text(Workstation::HostName()), Pg::Int(ownPid()), Pg::Int(m_session->deskId())});
    // PostgreSQL does not keep notices for a connection that is gone, so saves made in between
    // were never told. The flag makes takeIn look at the next call instead of waiting for its
    // timer.
    m_missed = true;
    tellLater();
}

// Takes over rows and keys together, since the keys belong to these rows one by one. m_source,
// which write hands to MakePlan, stays only while the new rows were rewritten from it; other rows
// drop it. The rows are moved into m_loaded last because both tests still read them.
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

// Looks the list up by kind and key, not by id, so a list deleted and made again is found under
// its new id; callers therefore compare the id as well as the version. With lock set it must run
// inside the transaction that is to hold the lock. failure is filled only for Failed.
ServerBackend::Read ServerBackend::current(PGconn* pg, bool lock, Current* now, StoreFailure* failure)
{
    const Result found =
        Pg::Exec(pg, lock ? LockList : FindList,
                 {Pg::Int(Server::Lists::KindOf(m_ref)), Pg::Text(Server::Lists::KeyOf(m_ref))});
    if (!found.ok()) {
        // The wait for the row ran out, which is no fault of the connection: the caller gets Busy
        // and failure stays as it was.
        if (found.sqlState() == Pg::LockNotAvailable)
            return Read::Busy;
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

// The list's rows as they stand in the transaction: what changed since this
// desk's version brought onto its rows when it can be, else the whole list.
std::optional<RowSync::Keyed> ServerBackend::readRows(PGconn* pg, const Current& now, bool delta,
                                                   StoreFailure* failure)
{
    // The difference will do only for the same list, with keys to place it by, and when no deleted
    // key this desk needs has been forgotten. With forgotten at 88, a desk at 88 still gets the
    // difference, while one at 87 reads the whole list.
    if (delta && now.id == m_id && m_keys && m_version >= now.forgotten) {
        const Result rows = Pg::Exec(pg, RowsSince, {Pg::Int(m_id), Pg::Int(m_version)});
        const Result removed = Pg::Exec(pg, RemovedSince, {Pg::Int(m_id), Pg::Int(m_version)});
        if (!rows.ok() || !removed.ok()) {
            *failure = m_session->failed(rows.ok() ? removed.message() : rows.message());
            return std::nullopt;
        }
        RowSync::Delta change;
        QByteArray bytes;
        bool sound = true;
        for (int i = 0; i < rows.rows(); ++i) {
            // Once a key is refused, sound stays false and no more keys are appended. The keys
            // then no longer match the rows one for one, and the difference is given up below.
            sound = sound && change.keys.append(rows.text(i, 0).toLatin1());
            bytes += rows.bytes(i, 1);
            // The rows are joined as lines so that the parser for files can read them.
            bytes += "\r\n";
        }
        // Checked as the rows of a file: a row that is not one line is read
        // with the whole list.
        std::optional<RowList> written = Rows::LoadRowsFromBytes(std::move(bytes));
        // Row i must belong to key i. A stored row with a line break inside would be read as two,
        // the counts would differ, and the whole list is read instead.
        if (sound && written && written->count() == rows.rows()) {
            change.rows = std::move(*written);
            for (int i = 0; i < removed.rows(); ++i)
                if (const std::optional<QByteArray> key =
                        Server::SortKeys::Normalise(removed.text(i, 0).toLatin1()))
                    change.removed.push_back(*key);
            // Advance may still decline the difference; control then falls through to the whole
            // read.
            if (std::optional<RowSync::Keyed> advanced = RowSync::Advance({m_loaded, m_keys}, change))
                return advanced;
        }
    }
    QString reason;
    // Read by now.id, not m_id, because the list may have been made again under another id.
    std::optional<Server::Table::Stored> stored = Server::Table::ReadRows(pg, now.id, &reason);
    if (!stored) {
        *failure = m_session->failed(reason);
        return std::nullopt;
    }
    FileStore::ReadFailure refused;
    int broken = 0;
    std::optional<Server::Snapshot> checked = Server::Table::Checked(std::move(*stored), &refused, &broken);
    // A broken row has its number, counted from 1, and is reported as such; with 0 the list as a
    // whole could not be read.
    if (!checked) {
        *failure = m_session->connection().failure(broken > 0 ? StoreFailure::Kind::BrokenRow
                                                              : StoreFailure::Kind::Unreadable);
        failure->file = refused;
        failure->row = broken;
        failure->name = m_ref.name;
        return std::nullopt;
    }
    return RowSync::Keyed{std::move(checked->rows), std::move(checked->keys)};
}

ListTypes::Opened ServerBackend::open()
{
    using Status = ListTypes::Opened::Status;
    // Opening again gives up the old presence and copy first, while m_id still names the list they
    // belong to.
    if (m_open)
        close();
    ListTypes::Opened opened;
    StoreFailure failure;
    PGconn* pg = m_session->ready(&failure);
    // Every failed opening ends here. The rows are emptied and m_open stays false, so the methods
    // that test it do nothing until an opening succeeds.
    const auto unreadable = [&](const StoreFailure& why) {
        opened.status = Status::Unreadable;
        opened.failure = why;
        m_loaded = RowList();
        m_session->delivered();
        return opened;
    };
    if (!pg)
        return unreadable(failure);
    // The seat list's row is there from the first opening, so that what
    // marks a list has a list to mark.
    if (!m_ref.isEvent()) {
        // Version 0 marks a list that was made but never saved, and the conflict clause leaves an
        // existing row alone.
        const Result made =
            Pg::Exec(pg,
                     "INSERT INTO velmora.lists (kind, name, name_key, version) VALUES ($1, '', '', 0)"
                     " ON CONFLICT (kind, name_key) DO NOTHING",
                     {Pg::Int(int(ListKind::SeatList))});
        if (!made.ok())
            return unreadable(m_session->failed(made.message()));
    }
    std::optional<Server::Snapshot> snapshot = Server::Lists(m_session->connection()).load(m_ref, &failure);
    if (!snapshot)
        return unreadable(failure);
    m_id = snapshot->id;
    m_version = snapshot->version;
    m_told = m_version;
    // The list has just been read whole, so earlier notices and a commit left in doubt no longer
    // matter: what the server has is now what this desk holds.
    m_missed = false;
    m_unsureSave = 0;
    // The seat list's row was made above if it was not there, so its presence proves nothing; only
    // a version above 0 shows that it was ever saved. attempt uses this to tell a list that is
    // gone from one not yet written.
    m_loadedExisted = m_ref.isEvent() || m_version > 0;
    m_copyWritten = false;
    // Must come before the rows are moved out to the caller below.
    loadedNow(snapshot->rows, snapshot->keys);
    if (m_loadedExisted) {
        opened.status = Status::Loaded;
        opened.rows = std::move(snapshot->rows);
    } else {
        opened.status = Status::Missing;
    }
    Pg::Exec(pg,
             "INSERT INTO velmora.presence (list_id, desk_id) VALUES ($1, $2)"
             " ON CONFLICT (list_id, desk_id) DO NOTHING",
             {Pg::Int(m_id), Pg::Int(m_session->deskId())});
    m_open = true;
    m_checked.start();
    m_session->delivered();
    return opened;
}

// Finds copies of this list kept on this workstation by programs that ended without dropping them.
// The own copy is excluded by pid, and a failed query gives an empty list.
QList<WorkingCopy::Copy> ServerBackend::leftBehind()
{
    QList<WorkingCopy::Copy> found;
    StoreFailure failure;
    PGconn* pg = m_open ? m_session->ready(&failure, false) : nullptr;
    if (!pg)
        return found;
    // A copy is left behind when its desk's connection is gone and so is the
    // program that wrote it (a desk between connections is still at work).
    const QByteArray sql = QByteArray("SELECT c.pid, (extract(epoch FROM c.written) * 1000)::bigint, c.changes,"
                                      " EXISTS (SELECT 1 FROM velmora.desks d WHERE d.id = c.desk_id AND ") +
                           Server::Session::AliveDesk() +
                           ") FROM velmora.copies c WHERE c.list_id = $1 AND c.host = $2 AND c.pid <> $3"
                           " ORDER BY c.written DESC";
    const Result left =
        Pg::Exec(pg, sql.constData(), {Pg::Int(m_id), Pg::Text(Workstation::HostName()), Pg::Int(ownPid())});
    m_session->delivered();
    for (int i = 0; left.ok() && i < left.rows(); ++i) {
        std::optional<WorkingCopy::Copy> copy = WorkingCopy::Parse(left.bytes(i, 2));
        // Three reasons to leave a copy alone: its bytes cannot be read, its desk is still
        // connected, or the process that wrote it is not known to be gone.
        if (!copy || left.text(i, 3) == QLatin1String("t") || !Workstation::Gone(copy->process))
            continue;
        copy->written = QDateTime::fromMSecsSinceEpoch(left.integer(i, 1));
        // What the copy is kept under on the server, to give it up by.
        copy->path = QString::number(left.integer(i, 0));
        found.append(std::move(*copy));
    }
    return found;
}

// Needs no open backend: the list is named by kind and key and the session is passed in. An empty
// answer means nobody else or a failure, and only failure tells the two apart.
QList<ListTypes::Visitor> ServerBackend::Visitors(Server::Session& session, ListKind kind, const QString& key,
                                                 StoreFailure* failure)
{
    QList<ListTypes::Visitor> visitors;
    StoreFailure why;
    PGconn* pg = session.ready(&why, false);
    if (!pg) {
        if (failure)
            *failure = why;
        return visitors;
    }
    const QByteArray sql = QByteArray("SELECT d.host, (extract(epoch FROM p.since) * 1000)::bigint"
                                      " FROM velmora.presence p JOIN velmora.lists l ON l.id = p.list_id"
                                      " JOIN velmora.desks d ON d.id = p.desk_id"
                                      " WHERE l.kind = $1 AND l.name_key = $2 AND p.desk_id <> $3 AND ") +
                           Server::Session::AliveDesk() + " ORDER BY p.since";
    const Result found =
        Pg::Exec(pg, sql.constData(), {Pg::Int(qint64(kind)), Pg::Text(key), Pg::Int(session.deskId())});
    session.delivered();
    if (!found.ok()) {
        if (failure)
            *failure = session.failed(found.message());
        return visitors;
    }
    for (int i = 0; i < found.rows(); ++i) {
        ListTypes::Visitor visitor;
        visitor.host = found.text(i, 0);
        visitor.since = QDateTime::fromMSecsSinceEpoch(found.integer(i, 1));
        visitor.thisWorkstation = visitor.host == Workstation::HostName();
        visitors.append(visitor);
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
    // path holds the pid that leftBehind put there, so 4711 drops the copy of process 4711. The
    // host is this one, which fits because leftBehind lists no copies of other hosts.
    dropCopy(copy.path.toLongLong());
}

void ServerBackend::dropCopy(qint64 pid)
{
    StoreFailure failure;
    if (PGconn* pg = m_session->ready(&failure, false)) {
        Pg::Exec(pg, DropCopy, {Pg::Int(m_id), Pg::Text(Workstation::HostName()), Pg::Int(pid)});
        m_session->delivered();
    }
}

// Keeps the unsaved changes on the server under this host and pid, together with the version they
// were made on. False means that nothing was kept by this call; an earlier copy may still be
// there.
bool ServerBackend::keepCopy(RowMerge::Identity identity, const QList<QByteArray>& records)
{
    if (!m_open || m_id == 0)
        return false;
    StoreFailure failure;
    PGconn* pg = m_session->ready(&failure, false);
    if (!pg)
        return false;
    const QByteArray bytes = WorkingCopy::SerializeRecords(identity, records, QByteArray::number(m_version));
    const Result kept = Pg::Exec(pg, KeepCopy,
                                 {Pg::Int(m_id), Pg::Text(Workstation::HostName()), Pg::Int(ownPid()),
                                  Pg::Int(m_session->deskId()), Pg::Int(HoldHours), Pg::Bytes(bytes)});
    // A failed write does not clear the flag: the copy written before is still in the table and
    // has to be dropped later.
    m_copyWritten = kept.ok() || m_copyWritten;
    m_session->delivered();
    return kept.ok();
}

void ServerBackend::dropCopy()
{
    // Without a copy of its own the desk spares the server the question.
    if (!m_copyWritten)
        return;
    dropCopy(ownPid());
    m_copyWritten = false;
}

// Tells which other desks have unsaved changes to one seat, from the copies they keep. Expired
// copies and those of desks no longer alive do not count, and a failure looks the same as nobody
// holding the seat.
QList<WorkingCopy::Held> ServerBackend::heldOf(QByteArrayView seat, RowMerge::Identity identity)
{
    QList<WorkingCopy::Held> held;
    StoreFailure failure;
    PGconn* pg = m_open ? m_session->ready(&failure, false) : nullptr;
    if (!pg)
        return held;
    // The own copy is excluded by host and pid, not by desk, because the desk number changes with
    // each new connection while these two stay.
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
            // The seat is taken from the row as it was before the edit, so an edit that changes
            // the seat still counts for the one it was loaded under.
            if (RowMerge::SeatOf(changes.rows(), before, identity) != seat)
                continue;
            // The workstation the copy is kept under, whatever its bytes say.
            WorkingCopy::Held hold;
            hold.host = copies.text(i, 0);
            hold.thisWorkstation = hold.host == Workstation::HostName();
            hold.before = changes.rows().bytesAt(before).toByteArray();
            // Below zero there is no row after the edit, and after stays as it was made.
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
        // Both reads share one snapshot, so the rows belong to the version compared.
        Pg::Transaction transaction(pg, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        Current now;
        QString reason;
        if (!transaction.begun(&reason))
            failure = m_session->failed(reason);
        else if (current(pg, false, &now, &failure) == Read::Found && (now.id != m_id || now.version != m_version))
            theirs = readRows(pg, now, true, &failure);
    }
    m_session->delivered();
    // No change and a failure both give nullopt. Nothing of the backend's state moves on here:
    // m_version stays, so takeIn still finds the same difference and takes it in.
    if (!theirs)
        return std::nullopt;
    return std::move(theirs->rows);
}

std::optional<RowList> ServerBackend::takeIn()
{
    if (!m_open)
        return std::nullopt;
    // Due on a notice of a newer version, after a reconnection, or when the time since the last
    // look has run out. The last case catches a change no notice told of.
    const bool due =
        m_told > m_version || m_missed || !m_checked.isValid() || m_checked.elapsed() >= CheckMilliseconds;
    if (!due)
        return std::nullopt;
    StoreFailure failure;
    PGconn* pg = m_session->ready(&failure, false);
    if (!pg)
        return std::nullopt;
    // Started before the reading, so that a failed look also waits its turn, unless a notice still
    // makes the next one due.
    m_checked.start();
    Current now;
    std::optional<RowSync::Keyed> theirs;
    {
        // One snapshot: the version read is the version of the rows read.
        Pg::Transaction transaction(pg, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        QString reason;
        if (!transaction.begun(&reason) || current(pg, false, &now, &failure) != Read::Found) {
            m_session->delivered();
            return std::nullopt;
        }
        if (now.id != m_id || now.version != m_version)
            theirs = readRows(pg, now, true, &failure);
        transaction.commit();
    }
    m_session->delivered();
    // Cleared only once the list was found; on the earlier returns the next call is still due.
    m_missed = false;
    if (!theirs)
        return std::nullopt;
    // The backend takes its own hold of the rows first, because the next line moves them out to
    // the caller.
    held(now, now.version, theirs->rows, theirs->keys);
    return std::move(theirs->rows);
}

// The version the backend holds from now on: the one read or written.
void ServerBackend::held(const Current& now, qint64 version, const RowList& rows,
                         std::shared_ptr<const Server::SortKeys> keys)
{
    m_id = now.id;
    m_version = version;
    // Never lowered: a notice of 15 that came while 14 was being read keeps the next takeIn due.
    m_told = std::max(m_told, m_version);
    m_loadedExisted = true;
    loadedNow(rows, std::move(keys));
}

// Writes target over base (the rows stored at the transaction's version)
// as version: the rows that change, or the whole list.
bool ServerBackend::write(PGconn* pg, const Current& now, qint64 version, const RowSync::Keyed& base,
                       const RowList& target, bool whole, std::shared_ptr<const Server::SortKeys>* keys,
                       QString* reason, bool* inconsistent)
{
    RowSync::Plan plan;
    // Without the keys of the stored rows there is nothing to address single rows by, so the list
    // is written whole.
    if (whole || !base.keys) {
        plan.whole = true;
    } else {
        const RowList* source = m_source ? &*m_source : nullptr;
        plan = RowSync::MakePlan(m_ref.kind, base.rows, *base.keys, target, m_ref.identity(), source);
    }
    const auto failed = [reason](const Result& result) {
        *reason = result.message();
        return false;
    };
    if (plan.whole) {
        auto written = std::make_shared<Server::SortKeys>();
        // A whole write gives the list a new set of keys, and the removed keys of earlier versions
        // say nothing about it. stamp raises forgotten to this version in the same transaction, so
        // desks behind it read the whole list.
        const Result forgot =
            Pg::Exec(pg, "DELETE FROM velmora.removed WHERE list_id = $1", {Pg::Int(now.id)});
        if (!forgot.ok())
            return failed(forgot);
        if (!Server::Table::WriteWhole(pg, now.id, version, m_ref.kind, target, written.get(), reason))
            return false;
        *keys = std::move(written);
        return true;
    }
    // Deletes have to come before inserts, because a new key can equal a deleted one. With kept
    // rows at 1024 and 3072, replacing the single row at 2048 gives 1024 + 2048 * 1 / 2, which is
    // 2048 again.
    if (!plan.deletes.empty()) {
        std::vector<std::optional<QByteArray>> gone(plan.deletes.begin(), plan.deletes.end());
        const Result done =
            Pg::Exec(pg, DeleteRows, {Pg::Int(now.id), Pg::Int(version), Pg::NumberArray(gone)});
        if (!done.ok())
            return failed(done);
        // A planned key was not there. reason stays empty here, since the server refused nothing;
        // inconsistent alone tells attempt what happened.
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
            // A null means that the occurrence did not change, and UpdateRows then keeps the
            // stored one.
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
    // Each insert becomes one place in seven parallel arrays. Three rows between keys 1024 and
    // 2048 have run 3 and k from 1 to 3 and get 1280, 1536 and 1792; three rows after a last key
    // of 2048 get 3072, 4096 and 5120.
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
        // A key already taken by a row this desk does not know of also means that the stored rows
        // are not those expected, so it counts as inconsistent and not as a plain failure.
        if (!done.ok()) {
            *inconsistent = done.sqlState() == Pg::UniqueViolation;
            return failed(done);
        }
        if (done.rows() != int(plan.inserts.size())) {
            *inconsistent = true;
            return false;
        }
        // InsertRows returns the keys in the order of the arrays, so the key at i is that of
        // plan.inserts at i.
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
    // The insert does nothing if another desk made the list first, and made then stays false, so
    // attempt reads and merges that desk's rows instead of writing over them. In both cases the
    // row is then locked and read through current, which fills now with the id to write under.
    Attempt attempt;
    const Result insert = Pg::Exec(pg,
                                   "INSERT INTO velmora.lists (kind, name, name_key, version) VALUES ($1, $2, $3, 0)"
                                   " ON CONFLICT (kind, name_key) DO NOTHING",
                                   {Pg::Int(Server::Lists::KindOf(m_ref)), Pg::Text(m_ref.name),
                                    Pg::Text(Server::Lists::KeyOf(m_ref))});
    StoreFailure failure;
    if (!insert.ok()) {
        attempt.busy = insert.sqlState() == Pg::LockNotAvailable;
        failure = m_session->failed(insert.message());
    } else {
        *made = affected(insert, 1);
        const Read again = current(pg, true, now, &failure);
        if (again == Read::Found)
            return attempt;
        attempt.busy = again == Read::Busy;
        // The list was deleted again between the two statements. There is no server message to
        // pass on, so the failure is made here.
        if (again == Read::Missing)
            failure = m_session->refused(QString());
    }
    if (!attempt.busy) {
        attempt.result.outcome = ListTypes::Outcome::Failed;
        attempt.result.failure = failure;
    }
    return attempt;
}

// Stamps the list with the version written and a number of its own (so a
// desk whose commit went unanswered knows it at its next save), drops this
// desk's copy and tells the others, all in the save's transaction.
bool ServerBackend::stamp(PGconn* pg, const Current& now, qint64 version, bool wholeOrUnkeyed, qint64* stamp,
                          Attempt* attempt)
{
    // A lock that ran out only sets busy, which commit turns into its own result. Other answers
    // become a Failed result, and false makes attempt return before its commit.
    const auto refused = [&](const Result& answer) {
        attempt->busy = answer.sqlState() == Pg::LockNotAvailable;
        if (!attempt->busy) {
            attempt->result.outcome = ListTypes::Outcome::Failed;
            attempt->result.failure = m_session->failed(answer.message());
        }
        return false;
    };
    // Deleted keys older than a thousand versions are forgotten now and then.
    const bool prune = version % 64 == 0;
    // A whole write, or one whose keys are not known, forgets everything before it. Otherwise
    // every 64th version moves the mark: 1088 gives 88, and versions up to 88 are pruned below. At
    // version 64 the number is -936, which StampList ignores.
    const qint64 forgotten = wholeOrUnkeyed ? version : prune ? version - KeptVersions : 0;
    if (prune) {
        const Result pruned = Pg::Exec(pg, "DELETE FROM velmora.removed WHERE list_id = $1 AND version <= $2",
                                       {Pg::Int(now.id), Pg::Int(version - KeptVersions)});
        if (!pruned.ok())
            return refused(pruned);
    }
    *stamp = qint64(QRandomGenerator::global()->generate64() >> 2) + 1;
    // The new version, the forgotten mark and the stamp go into the row together, so a desk that
    // reads the row sees all three from the same save.
    const Result stamped =
        Pg::Exec(pg, StampList, {Pg::Int(now.id), Pg::Int(version), Pg::Int(forgotten), Pg::Int(*stamp)});
    if (!stamped.ok())
        return refused(stamped);
    // Dropped inside the transaction: if the save is not committed, the copy with the unsaved
    // changes is still there.
    const Result dropped =
        Pg::Exec(pg, DropCopy, {Pg::Int(now.id), Pg::Text(Workstation::HostName()), Pg::Int(ownPid())});
    if (!dropped.ok())
        return refused(dropped);
    // PostgreSQL sends the notice only when the transaction commits, so no desk hears of a version
    // it cannot read yet. The text is list, version and desk, as in 5 42 17; the desk lets told
    // pass over its own saves.
    const Result notified =
        Pg::Exec(pg, "SELECT pg_notify('velmora', $1)",
                 {Pg::Text(QStringLiteral("%1 %2 %3").arg(now.id).arg(version).arg(m_session->deskId()))});
    if (!notified.ok())
        return refused(notified);
    return true;
}

// One save from lock to commit. The members that describe the held list change only after the
// commit, or when contested rows are handed back; on other returns the desk still stands on the
// version it had. whole makes it read all the stored rows again and write the full list.
ServerBackend::Attempt ServerBackend::attempt(PGconn* pg, const Commit& commit, bool whole)
{
    Attempt attempt;
    ListTypes::Saved& result = attempt.result;
    const auto failed = [&](const StoreFailure& failure) {
        // Starts from a fresh result, so rows or an outcome set earlier do not go out with a
        // failure.
        result = ListTypes::Saved();
        result.outcome = ListTypes::Outcome::Failed;
        result.failure = failure;
        return attempt;
    };

    Pg::Transaction transaction(pg);
    QString reason;
    if (!transaction.begun(&reason))
        return failed(m_session->failed(reason));
    // Another desk's save is waited for as long as the screen asks, and
    // never longer than the installation allows.
    int wait = std::max(1, commit.options.waitMilliseconds);
    // A limit of 0 seconds sets no bound here. With a limit of 3, a wait of 5000 becomes 3000.
    if (m_session->settings().lockTimeoutSeconds > 0)
        wait = std::min(wait, m_session->settings().lockTimeoutSeconds * 1000);
    // The third argument keeps the setting to this transaction. PostgreSQL takes a lock_timeout of
    // 0 as no limit at all, which is why the wait is at least 1 millisecond.
    const Result waiting = Pg::Exec(pg, "SELECT set_config('lock_timeout', $1, true)", {Pg::Int(wait)});
    if (!waiting.ok()) {
        attempt.busy = waiting.sqlState() == Pg::LockNotAvailable;
        return attempt.busy ? attempt : failed(m_session->failed(waiting.message()));
    }

    // The list's row, locked: the saves of one list take turns.
    Current now;
    StoreFailure failure;
    bool recreated = false;
    switch (current(pg, true, &now, &failure)) {
    case Read::Busy:
        attempt.busy = true;
        return attempt;
    case Read::Failed:
        return failed(failure);
    case Read::Missing:
        // An event, or a seat list that had been saved when it was loaded, must have been deleted
        // by someone; the screen is told and decides whether to make it again. A seat list never
        // saved is simply made.
        if ((m_ref.isEvent() || m_loadedExisted) && !commit.options.recreate) {
            result.outcome = ListTypes::Outcome::Gone;
            result.rows = commit.shown;
            result.loaded = m_loaded;
            return attempt;
        }
        if (Attempt made = recreate(pg, &now, &recreated); made.busy || made.result.failure)
            return made;
        break;
    case Read::Found:
        break;
    }

    // What to write over what stands: the screen's rows over the version it
    // holds, or what the merge makes of another desk's.
    RowSync::Keyed base;
    RowList target;
    ListTypes::Outcome outcome = ListTypes::Outcome::Saved;
    // Nobody saved since this desk read, and the lock keeps it so. The stored rows need no
    // reading, and the screen's rows go over those held.
    if (now.id == m_id && now.version == m_version && m_keys && !whole) {
        base = {m_loaded, m_keys};
        target = commit.shown;
    } else if (recreated && now.version == 0) {
        // The list was made a moment ago in this transaction and has no rows. There is nothing to
        // merge with, and the screen's rows become the whole list.
        whole = true;
        target = commit.shown;
    } else {
        std::optional<RowSync::Keyed> theirs = readRows(pg, now, !whole, &failure);
        if (!theirs)
            return failed(failure);
        // This desk's own commit, whose answer was lost: nothing of
        // another desk's to tell.
        const bool own = m_unsureSave != 0 && now.lastSave == m_unsureSave && now.version == m_unsureVersion;
        // The version moved on but the rows are those this desk loaded, so there is nothing to
        // merge and the screen's rows can stand as they are.
        if (SharedSave::SameRows(theirs->rows, m_loaded) && !whole) {
            target = commit.shown;
        } else {
            RowMerge::Result merged = commit.merge(theirs->rows);
            if (!merged.contested.isEmpty()) {
                result.outcome = ListTypes::Outcome::Contested;
                result.rows = std::move(merged.rows);
                result.loaded = theirs->rows;
                result.contested = std::move(merged.contested);
                // Nothing is written, yet the other desk's version is now the one held. If theirs
                // is 43, the save that follows the user's choice starts from 43 and writes 44
                // without meeting the same conflict again.
                held(now, now.version, theirs->rows, std::move(theirs->keys));
                return attempt;
            }
            target = std::move(merged.rows);
            // Merged tells the screen that rows of another desk came in. A version that was this
            // desk's own unanswered commit does not count as that.
            if (!own && !SharedSave::SameRows(theirs->rows, m_loaded))
                outcome = ListTypes::Outcome::Merged;
        }
        // The plan is worked out against what is stored now, so the rows the other desk wrote are
        // the base and not those this desk loaded.
        base = std::move(*theirs);
    }

    const qint64 version = now.version + 1;
    std::shared_ptr<const Server::SortKeys> keys;
    bool inconsistent = false;
    const bool writeWhole = whole || !base.keys;
    if (!write(pg, now, version, base, target, writeWhole, &keys, &reason, &inconsistent)) {
        // Only a write by rows can be put right by starting over. A whole write already replaces
        // everything, so its failure is final.
        if (inconsistent && !writeWhole) {
            attempt.inconsistent = true;
            return attempt;
        }
        return failed(m_session->failed(reason));
    }
    qint64 stamped = 0;
    // When the new keys could not be worked out, other desks are sent to a whole read as well, by
    // the same raise of forgotten as after a whole write.
    if (!stamp(pg, now, version, writeWhole || !keys, &stamped, &attempt))
        return attempt;
    // The history of this desk's own changes, in the save's transaction: it
    // stands exactly when the save does.
    if (commit.entries) {
        const std::vector<::History::Entry> entries =
            commit.entries(outcome == ListTypes::Outcome::Merged ? &base.rows : nullptr);
        // A history that cannot be appended fails the save: the return comes before the commit.
        if (!entries.empty() &&
            !Server::History::Append(pg, now.id, !m_ref.isEvent(), version,
                                     ::History::NewStamp(::History::Desk::This(), m_ref.fileName()), entries,
                                     &reason))
            return failed(m_session->failed(reason));
    }
    if (!transaction.commit(&reason)) {
        // Lost with its answer, it may have been made: the next save knows.
        m_unsureSave = stamped;
        // m_version stays at the old number. If 42 was written from 41 and did land, the next save
        // finds 42 with this very stamp, knows it for its own and does not report a merge.
        m_unsureVersion = version;
        return failed(m_session->failed(reason));
    }
    m_unsureSave = 0;
    // stamp dropped the copy in the transaction that has just been committed.
    m_copyWritten = false;
    held(now, version, target, std::move(keys));
    result.outcome = outcome;
    result.rows = target;
    result.loaded = target;
    return attempt;
}

// Runs the save and turns its state into the one result the screen gets. A busy list is not waited
// for again here; the caller gets Busy with the holder's name.
ListTypes::Saved ServerBackend::commit(const Commit& commit)
{
    StoreFailure failure;
    PGconn* pg = m_session->ready(&failure);
    if (!pg) {
        ListTypes::Saved result;
        result.outcome = ListTypes::Outcome::Failed;
        result.failure = failure;
        return result;
    }
    Attempt tried = attempt(pg, commit, false);
    // Rows not where this desk's copy had them (changed by hand on the
    // server): read again and written whole.
    if (tried.inconsistent)
        tried = attempt(pg, commit, true);
    // Asked after attempt has returned, outside the save's transaction. What attempt left in
    // result is thrown away first.
    if (tried.busy) {
        tried.result = ListTypes::Saved();
        tried.result.outcome = ListTypes::Outcome::Busy;
        tried.result.holder = m_session->holderOf(Server::Lists::KindOf(m_ref), Server::Lists::KeyOf(m_ref));
    } else if (tried.inconsistent) {
        tried.result = ListTypes::Saved();
        tried.result.outcome = ListTypes::Outcome::Failed;
        tried.result.failure = m_session->refused(QStringLiteral("le righe sul server non sono quelle attese"));
    }
    // Comes last, when the save is over and the held version is settled, since the session may
    // have notices to hand on.
    m_session->delivered();
    return tried.result;
}

void ServerBackend::close()
{
    if (!m_open)
        return;
    // Cleared before the connection is asked for: should that make a new one, rejoin finds the
    // backend closed and does not mark the desk present again.
    m_open = false;
    StoreFailure failure;
    if (PGconn* pg = m_session->ready(&failure, false)) {
        Pg::Exec(pg, "DELETE FROM velmora.presence WHERE list_id = $1 AND desk_id = $2",
                 {Pg::Int(m_id), Pg::Int(m_session->deskId())});
        // The copy goes with the presence: a list closed in order leaves nothing for leftBehind to
        // find.
        if (m_copyWritten)
            Pg::Exec(pg, DropCopy, {Pg::Int(m_id), Pg::Text(Workstation::HostName()), Pg::Int(ownPid())});
        m_session->delivered();
    }
    m_copyWritten = false;
}
