/*
 * Opens, saves and refreshes one list stored as rows on the server and shared with other desks.
 * m_loaded, m_keys, m_id and m_version together describe the stored state this desk last took in;
 * what the screen shows is compared with it, and other desks' rows are merged against it. open()
 * fills that state, takeInChanges() moves it on when another desk has saved, and save() writes the
 * difference in a transaction that locks the list. Unsaved changes are kept on the server as a
 * copy, through which other desks see held rows and a later program can recover them. Once ready()
 * has given a connection, delivered() follows the statements made on it.
 */
#include "ServerList.h"

#include "core/rows/Rows.h"
#include "core/sharing/Presence.h"
#include "server/Pg.h"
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

// The columns stand in the same order as in LockList, because current() reads the answer of either
// by position.
constexpr char FindList[] = "SELECT id, version, forgotten, last_save FROM velmora.lists"
                            " WHERE kind = $1 AND name_key = $2";
// FOR UPDATE makes saves of one list take turns: a second desk waits here until the first commits
// or its lock_timeout runs out.
constexpr char LockList[] = "SELECT id, version, forgotten, last_save FROM velmora.lists"
                            " WHERE kind = $1 AND name_key = $2 FOR UPDATE";

// Rows written since a version, and the keys of rows deleted since.
constexpr char RowsSince[] = "SELECT sort_key::text, bytes FROM velmora.rows"
                             " WHERE list_id = $1 AND changed > $2 ORDER BY sort_key";
// Complete only for a desk whose version is not below the list's forgotten value, since older keys
// are no longer kept.
constexpr char RemovedSince[] =
    "SELECT sort_key::text FROM velmora.removed WHERE list_id = $1 AND version > $2";

// One statement deletes the rows and notes their keys. The count it reports is that of the INSERT,
// which is fed by the rows really deleted, so a key that was not there makes the count fall short.
constexpr char DeleteRows[] =
    "WITH gone AS (DELETE FROM velmora.rows WHERE list_id = $1 AND sort_key = ANY ($3::numeric[])"
    " RETURNING sort_key)"
    " INSERT INTO velmora.removed (list_id, version, sort_key) SELECT $1, $2, sort_key FROM gone";

// A null in one of the arrays leaves that column as stored, so a change of occurrence alone need
// not carry the bytes. The changed column is set in any case, so that RowsSince finds the row.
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

// Because of greatest, the forgotten version never goes down; passing 0 leaves it as it is.
constexpr char StampList[] = "UPDATE velmora.lists SET version = $2, forgotten = greatest(forgotten, $3),"
                             " last_save = $4 WHERE id = $1";

// There is one copy for each list, host and pid, so a later write replaces the earlier one and
// puts off its expiry.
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

// An absent key passes through as absent and reaches the server as NULL, which InsertRows takes as
// no row on that side.
std::optional<QByteArray> number(const std::optional<QByteArray>& text)
{
    return text;
}

std::optional<QByteArray> number(qint64 value)
{
    return QByteArray::number(value);
}

// Compares the count the server reports for the statement with the number of rows the plan meant
// to touch. A failed statement gives false.
bool affected(const Result& result, size_t rows)
{
    return result.ok() && QByteArray(PQcmdTuples(result.get())).toULongLong() == rows;
}

} // namespace

// What one try at saving came to. result counts only when both flags are false; otherwise save()
// builds the answer itself.
struct ServerList::Attempt {
    SharedSave::Result result;
    // The stored rows did not stand as this desk believed: try again whole.
    bool inconsistent = false;
    // A lock was not granted in time.
    bool busy = false;
};

// Only ties the list to the session's signals; nothing is read or written on the server before
// open().
ServerList::ServerList(Kind kind, const QString& name, std::shared_ptr<Server::Session> session,
                       QObject* parent)
    : SharedList(kind, parent), m_session(std::move(session)),
      m_ref(kind == Kind::SeatList ? Server::ListRef::Seats() : Server::ListRef::Event(name))
{
    connect(m_session.get(), &Server::Session::committed, this, &ServerList::told);
    connect(m_session.get(), &Server::Session::reconnected, this, &ServerList::rejoin);
}

ServerList::~ServerList()
{
    if (m_open)
        close();
}

// Never at once: a signal may come while a save of this list waits for its
// connection, and the screen must not take in rows then.
void ServerList::tellLater()
{
    QMetaObject::invokeMethod(
        this, [this] { emit savedElsewhere(); }, Qt::QueuedConnection);
}

// Takes note of another desk's commit without reading anything; takeInChanges() does that later.
// Passed over are other lists, this desk's own commits and versions already taken in.
void ServerList::told(qint64 listId, qint64 version, qint64 desk)
{
    if (!m_open || listId != m_id || desk == m_session->deskId() || version <= m_version)
        return;
    // The highest version wins, so a notice that comes late cannot lower it.
    m_told = std::max(m_told, version);
    tellLater();
}

// A new connection is a new desk: the marks of the old one are gone with it.
void ServerList::rejoin()
{
    if (!m_open || m_id == 0)
        return;
    PGconn* pg = m_session->connection().pg();
    Pg::Exec(pg,
             "INSERT INTO velmora.presence (list_id, desk_id) VALUES ($1, $2)"
             " ON CONFLICT (list_id, desk_id) DO NOTHING",
             {Pg::Int(m_id), Pg::Int(m_session->deskId())});
    // heldElsewhere() on other desks finds a copy through its desk, so a copy left under the old
    // desk id would no longer be seen there.
    if (m_copyWritten)
        Pg::Exec(
            pg, "UPDATE velmora.copies SET desk_id = $4 WHERE list_id = $1 AND host = $2 AND pid = $3",
            {Pg::Int(m_id), Pg::Text(Presence::HostName()), Pg::Int(ownPid()), Pg::Int(m_session->deskId())});
    // Commits made while there was no connection were not notified to this desk, so the next
    // takeInChanges() has to look whatever m_told says.
    m_missed = true;
    tellLater();
}

// Replaces the rows and keys that everything else is compared with. keys may be null: readRows()
// then reads the whole list instead of a difference.
void ServerList::loadedNow(RowList rows, std::shared_ptr<const Server::SortKeys> keys)
{
    // The rows as read stay beside the saves rewritten in place over them.
    if (rows.isSource())
        m_source = rows;
    else if (m_source && !rows.rewrittenFrom(*m_source))
        m_source.reset();
    m_loaded = std::move(rows);
    m_keys = std::move(keys);
    // The cached records were encoded against the former m_loaded and mean nothing against the new
    // one.
    m_records.clear();
}

RowMerge::Changes ServerList::changesOf(const RowList& shown)
{
    return RowMerge::Diff(m_loaded, shown, identity());
}

// Reads the list's row, with lock holding it until the transaction ends. failure is filled only
// for Read::Failed; Busy and Missing leave it alone.
ServerList::Read ServerList::current(PGconn* pg, bool lock, Current* now, StoreFailure* failure)
{
    const Result found =
        Pg::Exec(pg, lock ? LockList : FindList,
                 {Pg::Int(Server::Lists::KindOf(m_ref)), Pg::Text(Server::Lists::KeyOf(m_ref))});
    if (!found.ok()) {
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
std::optional<RowSync::Keyed> ServerList::readRows(PGconn* pg, const Current& now, bool delta,
                                                   StoreFailure* failure)
{
    // A difference will do only while the deleted keys since m_version are still kept. With
    // forgotten at 24, a desk at version 24 needs keys above 24 and finds them; a desk at 23 reads
    // the whole list. A list made again under the same name has another id, and its versions
    // cannot be compared.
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
            // A key that does not fit after the ones before it spoils the difference but is no
            // failure: the whole list is read instead.
            sound = sound && change.keys.append(rows.text(i, 0).toLatin1());
            bytes += rows.bytes(i, 1);
            bytes += "\r\n";
        }
        // Checked as the rows of a file: a row that is not one line is read
        // with the whole list.
        std::optional<RowList> written = Rows::LoadRowsFromBytes(std::move(bytes));
        // The count would differ if a stored row held a line break, since it would load as two
        // rows; keys and rows would then no longer pair up.
        if (sound && written && written->count() == rows.rows()) {
            change.rows = std::move(*written);
            for (int i = 0; i < removed.rows(); ++i)
                if (const std::optional<QByteArray> key =
                        Server::SortKeys::Normalise(removed.text(i, 0).toLatin1()))
                    change.removed.push_back(*key);
            // When the difference cannot be brought onto m_loaded, control goes on to the full
            // read below.
            if (std::optional<RowSync::Keyed> advanced = RowSync::Advance({m_loaded, m_keys}, change))
                return advanced;
        }
    }
    QString reason;
    std::optional<Server::Table::Stored> stored = Server::Table::ReadRows(pg, now.id, &reason);
    if (!stored) {
        *failure = m_session->failed(reason);
        return std::nullopt;
    }
    std::optional<Server::Snapshot> checked = Server::Table::Checked(std::move(*stored), &reason);
    // Rows that were read but do not pass the check are reported as Unreadable with the list's
    // name, apart from a statement the server refused.
    if (!checked) {
        *failure = m_session->connection().failure(StoreFailure::Kind::Unreadable, reason);
        failure->name = m_ref.name;
        return std::nullopt;
    }
    return RowSync::Keyed{std::move(checked->rows), std::move(checked->keys)};
}

// Loads the list, marks this desk as present and gathers copies left behind. Opening again closes
// first, so that the marks of the former opening are taken away.
SharedList::Opened ServerList::open()
{
    if (m_open)
        close();
    Opened opened;
    StoreFailure failure;
    PGconn* pg = m_session->ready(&failure);
    const auto unreadable = [&](const StoreFailure& why) {
        opened.status = Opened::Status::Unreadable;
        opened.failure = why;
        m_loaded = RowList();
        m_session->delivered();
        return opened;
    };
    if (!pg)
        return unreadable(failure);
    // The seat list's row is there from the first opening, so that what
    // marks a list has a list to mark.
    if (kind() == Kind::SeatList) {
        // Made at version 0, which a first save raises to 1. That is how an empty seat list that
        // was never saved is told from one saved empty.
        const Result made =
            Pg::Exec(pg,
                     "INSERT INTO velmora.lists (kind, name, name_key, version) VALUES ($1, '', '', 0)"
                     " ON CONFLICT (kind, name_key) DO NOTHING",
                     {Pg::Int(int(Server::ListKind::Seats))});
        if (!made.ok())
            return unreadable(m_session->failed(made.message()));
    }
    std::optional<Server::Snapshot> snapshot = Server::Lists(m_session->connection()).load(m_ref, &failure);
    if (!snapshot)
        return unreadable(failure);
    m_id = snapshot->id;
    m_version = snapshot->version;
    m_told = m_version;
    m_missed = false;
    m_unsureSave = 0;
    // An event that loaded is there by that fact; the seat list counts as existing only after a
    // first save. attempt() uses this to tell a list that vanished from one not made yet.
    m_loadedExisted = kind() == Kind::Event || m_version > 0;
    m_copyWritten = false;
    loadedNow(snapshot->rows, snapshot->keys);
    if (m_loadedExisted) {
        opened.status = Opened::Status::Loaded;
        opened.rows = std::move(snapshot->rows);
    } else {
        opened.status = Opened::Status::Missing;
    }
    Pg::Exec(pg,
             "INSERT INTO velmora.presence (list_id, desk_id) VALUES ($1, $2)"
             " ON CONFLICT (list_id, desk_id) DO NOTHING",
             {Pg::Int(m_id), Pg::Int(m_session->deskId())});

    // Changes left by programs of this workstation that are gone.
    m_recoverable.clear();
    // A copy is left behind when its desk's connection is gone and so is the
    // program that wrote it (a desk between connections is still at work).
    const QByteArray leftSql =
        QByteArray("SELECT c.pid, (extract(epoch FROM c.written) * 1000)::bigint, c.changes,"
                   " EXISTS (SELECT 1 FROM velmora.desks d WHERE d.id = c.desk_id AND ") +
        Server::Session::AliveDesk() +
        ") FROM velmora.copies c WHERE c.list_id = $1 AND c.host = $2 AND c.pid <> $3"
        " ORDER BY c.written DESC";
    // A failure here does not fail the opening: the loop below then finds no rows and nothing is
    // offered for recovery.
    const Result left =
        Pg::Exec(pg, leftSql.constData(), {Pg::Int(m_id), Pg::Text(Presence::HostName()), Pg::Int(ownPid())});
    for (int i = 0; left.ok() && i < left.rows(); ++i) {
        const qint64 pid = left.integer(i, 0);
        std::optional<WorkingCopy::Copy> copy = WorkingCopy::Parse(left.bytes(i, 2));
        // A copy is offered only if it can be parsed, is for a list of this identity, its desk is
        // no longer alive and its process is gone. The server sends a boolean as text, so "t"
        // means the desk is alive.
        if (!copy || copy->changes.identity() != identity() || left.text(i, 3) == QLatin1String("t") ||
            !Presence::Gone(copy->process))
            continue;
        copy->written = QDateTime::fromMSecsSinceEpoch(left.integer(i, 1));
        m_recoverable.append({pid, std::move(*copy)});
    }
    m_open = true;
    m_checked.start();
    m_session->delivered();
    return opened;
}

// Lists the desks that have the list open, longest there first. Only the asking desk is left out,
// by its id, so a second program on the same workstation appears with thisWorkstation set. An
// empty result may also mean a failure, which failure then tells.
QList<Presence::Visitor> ServerList::Visitors(Server::Session& session, Server::ListKind kind,
                                              const QString& key, StoreFailure* failure)
{
    QList<Presence::Visitor> visitors;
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
        Presence::Visitor visitor;
        visitor.host = found.text(i, 0);
        visitor.since = QDateTime::fromMSecsSinceEpoch(found.integer(i, 1));
        visitor.thisWorkstation = visitor.host == Presence::HostName();
        visitors.append(visitor);
    }
    return visitors;
}

QList<Presence::Visitor> ServerList::others()
{
    if (!m_open)
        return {};
    return Visitors(*m_session, m_ref.kind, Server::Lists::KeyOf(m_ref));
}

QList<SharedList::Recovery> ServerList::recoverable()
{
    QList<Recovery> found;
    // The id is the position in m_recoverable. recover() and discard() do not shorten that list,
    // so ids handed out stay right until the next open().
    for (int i = 0; i < m_recoverable.size(); ++i)
        found.append({m_recoverable[i].copy.written, m_recoverable[i].copy.changes.count(), i});
    return found;
}

// Applies the changes of a left copy to what the screen shows now; rows where the two disagree
// come back as contested. An id out of range gives back the rows as shown.
SharedList::Update ServerList::recover(const Recovery& recovery, const RowList& shown)
{
    Update update;
    if (recovery.id < 0 || recovery.id >= m_recoverable.size()) {
        update.rows = shown;
        return update;
    }
    const Left& left = m_recoverable[recovery.id];
    RowMerge::Result merged = RowMerge::Apply(left.copy.changes, shown, &m_loaded);
    update.rows = std::move(merged.rows);
    update.contested = std::move(merged.contested);
    // Kept as this screen's own copy before the old one goes.
    changed(update.rows);
    dropCopy(left.pid);
    return update;
}

void ServerList::discard(const Recovery& recovery)
{
    if (recovery.id >= 0 && recovery.id < m_recoverable.size())
        dropCopy(m_recoverable[recovery.id].pid);
}

void ServerList::dropCopy(qint64 pid)
{
    StoreFailure failure;
    if (PGconn* pg = m_session->ready(&failure, false)) {
        Pg::Exec(pg, DropCopy, {Pg::Int(m_id), Pg::Text(Presence::HostName()), Pg::Int(pid)});
        m_session->delivered();
    }
}

// The bytes of this screen's unsaved changes; nothing when there are none.
// A list rewritten in place re-encodes only the rows it changed since.
std::optional<QByteArray> ServerList::copyOf(const RowList& shown)
{
    // The quick way, for a list that differs from m_loaded only by rows rewritten in place: just
    // the positions touched are looked at. Added, removed or moved rows take the full comparison
    // further down.
    if (const std::optional<std::vector<int>> positions = shown.rewrittenFrom(m_loaded)) {
        std::map<int, Record> kept;
        QList<QByteArray> records;
        for (const int position : *positions) {
            const RowList::Row row = shown.rowAt(position);
            const QByteArrayView now = row.exact ? QByteArrayView() : row.bytes;
            const auto cached = m_records.find(position);
            // The record encoded last time serves again if the row's bytes are the same as then. A
            // row with exact set is encoded afresh each time.
            if (row.exact == nullptr && cached != m_records.end() &&
                QByteArrayView(cached->second.row) == now) {
                records.append(cached->second.encoded);
                kept.insert(kept.end(), *cached);
                continue;
            }
            // A row changed and then changed back is no longer a change and gets no record.
            if (RowMerge::SameRow(m_loaded, position, shown, position))
                continue;
            Record record;
            record.row = row.exact ? QByteArray() : now.toByteArray();
            record.encoded = WorkingCopy::EditRecord(m_loaded, shown, position);
            records.append(record.encoded);
            kept.insert(kept.end(), {position, std::move(record)});
        }
        // Only the records of this round are kept, so rows that no longer differ drop out of the
        // cache.
        m_records = std::move(kept);
        if (records.isEmpty())
            return std::nullopt;
        return WorkingCopy::SerializeRecords(identity(), records, QByteArray::number(m_version));
    }
    m_records.clear();
    const RowMerge::Changes changes = changesOf(shown);
    if (changes.isEmpty())
        return std::nullopt;
    return WorkingCopy::SerializeRecords(identity(), WorkingCopy::Records(changes),
                                         QByteArray::number(m_version));
}

// One statement: the copy written, or taken away when nothing is unsaved.
void ServerList::keepCopy(const std::optional<QByteArray>& bytes)
{
    // Nothing unsaved and no copy on the server, so there is nothing to send.
    if (!bytes && !m_copyWritten)
        return;
    StoreFailure failure;
    PGconn* pg = m_session->ready(&failure, false);
    if (!pg)
        return;
    if (!bytes) {
        Pg::Exec(pg, DropCopy, {Pg::Int(m_id), Pg::Text(Presence::HostName()), Pg::Int(ownPid())});
        m_copyWritten = false;
    } else {
        const Result kept = Pg::Exec(pg, KeepCopy,
                                     {Pg::Int(m_id), Pg::Text(Presence::HostName()), Pg::Int(ownPid()),
                                      Pg::Int(m_session->deskId()), Pg::Int(HoldHours), Pg::Bytes(*bytes)});
        // If the write fails, an earlier copy may still be there; the flag stays set so that
        // close() takes it away.
        m_copyWritten = kept.ok() || m_copyWritten;
    }
    m_session->delivered();
}

void ServerList::changed(const RowList& shown)
{
    if (!m_open || m_id == 0)
        return;
    keepCopy(copyOf(shown));
}

// Tells whether another desk has an unsaved change to the row at position. The copies of the other
// desks are parsed, their edits to the same seat collected, and HoldOn decides among them. Without
// a connection or on a failed query the answer is that nobody holds it.
std::optional<SharedList::Hold> ServerList::heldElsewhere(const RowList& shown, int position)
{
    if (!m_open || position < 0 || position >= shown.count())
        return std::nullopt;
    StoreFailure failure;
    PGconn* pg = m_session->ready(&failure, false);
    if (!pg)
        return std::nullopt;
    // Left out are this program's own copy, copies past their expiry and those whose desk is no
    // longer alive.
    const QByteArray sql =
        QByteArray("SELECT c.host, c.changes FROM velmora.copies c JOIN velmora.desks d ON d.id = c.desk_id"
                   " WHERE c.list_id = $1 AND NOT (c.host = $2 AND c.pid = $3)"
                   " AND c.expires > now() AND ") +
        Server::Session::AliveDesk() + " ORDER BY c.written";
    const Result copies =
        Pg::Exec(pg, sql.constData(), {Pg::Int(m_id), Pg::Text(Presence::HostName()), Pg::Int(ownPid())});
    m_session->delivered();
    if (!copies.ok())
        return std::nullopt;
    // Other desks hold loaded rows, by the names they were loaded with.
    const int origin = RowMerge::OriginOf(m_loaded, shown, position, identity());
    // A row with no loaded row behind it is new on this screen, so no other desk can hold it.
    if (origin < 0)
        return std::nullopt;
    // The name comes from the loaded row, so a seat renamed here but not yet saved is still
    // recognised in the other desks' copies.
    const QByteArray seat = RowMerge::SeatOf(m_loaded, origin, identity());
    QList<WorkingCopy::Held> held;
    for (int i = 0; i < copies.rows(); ++i) {
        const std::optional<WorkingCopy::Copy> copy = WorkingCopy::Parse(copies.bytes(i, 1));
        if (!copy)
            continue;
        const RowMerge::Changes& changes = copy->changes;
        for (const RowMerge::Changes::Edit& edit : changes.edits()) {
            const int before = changes.loadedRow(edit.position);
            if (RowMerge::SeatOf(changes.rows(), before, identity()) != seat)
                continue;
            // The workstation the copy is kept under, whatever its bytes say.
            WorkingCopy::Held hold;
            hold.host = copies.text(i, 0);
            hold.thisWorkstation = hold.host == Presence::HostName();
            hold.before = changes.rows().bytesAt(before).toByteArray();
            // A negative after means that the other desk deleted the row; hold.after then stays
            // empty, which becomes deleted in the answer below.
            if (edit.after >= 0)
                hold.after = changes.rows().at(edit.after);
            held.append(hold);
        }
    }
    const std::optional<WorkingCopy::Held> hold = WorkingCopy::HoldOn(m_loaded, origin, held, identity());
    if (!hold)
        return std::nullopt;
    Hold found;
    found.host = hold->host;
    found.thisWorkstation = hold->thisWorkstation;
    found.deleted = !hold->after;
    found.row = hold->after.value_or(QString());
    return found;
}

std::optional<RowMerge::Contest> ServerList::changedElsewhere(const RowList& shown, int position)
{
    // Nothing was told since the screen took in: the loaded rows are the
    // server's.
    if (!m_open || m_told <= m_version)
        return std::nullopt;
    // Only looks: m_loaded and m_version stay as they are, so the next takeInChanges() or save
    // still brings in the other desk's rows.
    StoreFailure failure;
    PGconn* pg = m_session->ready(&failure, false);
    if (!pg)
        return std::nullopt;
    std::optional<RowSync::Keyed> theirs;
    {
        // Repeatable read gives both queries one snapshot, so the rows belong to the version read
        // with them.
        Pg::Transaction transaction(pg, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        Current now;
        QString reason;
        if (!transaction.begun(&reason))
            failure = m_session->failed(reason);
        else if (current(pg, false, &now, &failure) == Read::Found)
            theirs = readRows(pg, now, true, &failure);
    }
    m_session->delivered();
    if (!theirs)
        return std::nullopt;
    return SharedSave::ChangedElsewhere(m_loaded, shown, position, theirs->rows, identity());
}

// Brings other desks' saves onto the screen and keeps its unsaved changes on top of them. Returns
// nothing when no look is due, when nothing changed or when the server could not be read; the
// screen then stays as it is.
std::optional<SharedList::Update> ServerList::takeInChanges(const RowList& shown)
{
    if (!m_open)
        return std::nullopt;
    // A notice, a new connection or the time since the last look makes a look due. The timer also
    // catches commits of which no notice came.
    const bool due =
        m_told > m_version || m_missed || !m_checked.isValid() || m_checked.elapsed() >= CheckMilliseconds;
    if (!due)
        return std::nullopt;
    StoreFailure failure;
    PGconn* pg = m_session->ready(&failure, false);
    if (!pg)
        return std::nullopt;
    m_checked.start();
    Current now;
    std::optional<RowSync::Keyed> theirs;
    {
        // One snapshot: the version read is the version of the rows read.
        Pg::Transaction transaction(pg, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        QString reason;
        if (!transaction.begun(&reason)) {
            failure = m_session->failed(reason);
            m_session->delivered();
            return std::nullopt;
        }
        if (current(pg, false, &now, &failure) != Read::Found) {
            m_session->delivered();
            return std::nullopt;
        }
        // With the id and version unchanged no rows are read; theirs stays empty and the method
        // ends below without an update.
        if (now.id != m_id || now.version != m_version)
            theirs = readRows(pg, now, true, &failure);
        transaction.commit();
    }
    m_session->delivered();
    m_missed = false;
    if (!theirs)
        return std::nullopt;
    m_id = now.id;
    m_version = now.version;
    // A look may find more than was told: at version 7 and told of 9, reading version 10 sets both
    // to 10, and the notice of 10 is then passed over by told().
    m_told = std::max(m_told, m_version);
    // The version moved on but the rows are the same. The new keys are taken in, and the screen
    // need not be drawn again.
    if (SharedSave::SameRows(theirs->rows, m_loaded)) {
        loadedNow(std::move(theirs->rows), std::move(theirs->keys));
        return std::nullopt;
    }
    // Has to come before loadedNow(), since both changesOf() and Apply measure against the rows
    // loaded before.
    RowMerge::Result merged = RowMerge::Apply(changesOf(shown), theirs->rows, &m_loaded);
    loadedNow(std::move(theirs->rows), std::move(theirs->keys));
    m_loadedExisted = true;
    Update update;
    update.rows = std::move(merged.rows);
    update.contested = std::move(merged.contested);
    return update;
}

// Writes target over base (the rows stored at the transaction's version)
// as version: the rows that change, or the whole list.
bool ServerList::write(PGconn* pg, const Current& now, qint64 version, const RowSync::Keyed& base,
                       const RowList& target, bool whole, std::shared_ptr<const Server::SortKeys>* keys,
                       QString* reason, bool* inconsistent)
{
    RowSync::Plan plan;
    // Without keys there is no telling which stored row is which, so the whole list is written.
    if (whole || !base.keys) {
        plan.whole = true;
    } else {
        const RowList* source = m_source ? &*m_source : nullptr;
        plan = RowSync::MakePlan(m_ref.kind, base.rows, *base.keys, target, identity(), source);
    }
    const auto failed = [reason](const Result& result) {
        *reason = result.message();
        return false;
    };
    if (plan.whole) {
        auto written = std::make_shared<Server::SortKeys>();
        // After a whole write the old deleted keys are of no use. attempt() raises forgotten to
        // the new version in the same transaction, so desks further behind read the whole list.
        const Result forgot =
            Pg::Exec(pg, "DELETE FROM velmora.removed WHERE list_id = $1", {Pg::Int(now.id)});
        if (!forgot.ok())
            return failed(forgot);
        if (!Server::Table::WriteWhole(pg, now.id, version, m_ref.kind, target, written.get(), reason))
            return false;
        *keys = std::move(written);
        return true;
    }
    if (!plan.deletes.empty()) {
        std::vector<std::optional<QByteArray>> gone(plan.deletes.begin(), plan.deletes.end());
        const Result done =
            Pg::Exec(pg, DeleteRows, {Pg::Int(now.id), Pg::Int(version), Pg::NumberArray(gone)});
        if (!done.ok())
            return failed(done);
        // Fewer rows than planned means the server's rows are not those in base. The flag lets
        // save() try again from what is really stored; reason stays unset because no statement
        // failed.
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
            // An occurrence that does not change goes as NULL, and UpdateRows keeps the stored
            // one.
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
        // The server works out the keys from these arrays. Three rows between keys 1024 and 2048
        // get 1280, 1536 and 1792; one row after a last key of 2048 gets 3072; one row before a
        // first key of 1024 gets 512. Two rows before a first key of 0 get -2048 and -1024.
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
        // A unique violation points to a stored row that this desk does not know of, so it counts
        // as inconsistent and not as a plain failure.
        if (!done.ok()) {
            *inconsistent = done.sqlState() == Pg::UniqueViolation;
            return failed(done);
        }
        if (done.rows() != int(plan.inserts.size())) {
            *inconsistent = true;
            return false;
        }
        // InsertRows returns the keys in the order of its input, so inserted[i] is the key of
        // plan.inserts[i].
        for (int i = 0; i < done.rows(); ++i)
            inserted.push_back(done.text(i, 0).toLatin1());
    }
    // Keys the server gave that do not fit leave the list to be read again.
    *keys = plan.sameKeys ? base.keys : plan.keysOf(*base.keys, inserted);
    return true;
}

// One try at a save in one transaction: lock the list, find out what is stored, merge if another
// desk saved, write, stamp, notify, commit. Returning before the commit leaves the server
// unchanged. The fields of this object change only after the commit, except on a contest, and for
// the note of a commit whose answer was lost.
ServerList::Attempt ServerList::attempt(PGconn* pg, const RowList& shown, const SaveOptions& options,
                                        bool whole)
{
    Attempt attempt;
    SharedSave::Result& result = attempt.result;
    const auto failed = [&](const StoreFailure& failure) {
        result = SharedSave::Result();
        result.outcome = SharedSave::Outcome::Failed;
        result.failure = failure;
        result.error = failure.cause;
        return attempt;
    };
    // A lock not granted in time means busy and not failed, whichever statement met it.
    const auto refused = [&](const Result& answer) {
        if (answer.sqlState() == Pg::LockNotAvailable) {
            attempt.busy = true;
            return attempt;
        }
        return failed(m_session->failed(answer.message()));
    };

    Pg::Transaction transaction(pg);
    QString reason;
    if (!transaction.begun(&reason))
        return failed(m_session->failed(reason));
    // Another desk's save is waited for as long as the screen asks, and
    // never longer than the installation allows.
    int wait = std::max(1, options.waitMilliseconds);
    // With 15000 milliseconds asked for and a setting of 5 seconds, the wait is 5000. The least is
    // 1, because PostgreSQL takes a lock_timeout of 0 as no limit.
    if (m_session->settings().lockTimeoutSeconds > 0)
        wait = std::min(wait, m_session->settings().lockTimeoutSeconds * 1000);
    // The last argument, true, keeps the value to this transaction; afterwards the connection has
    // its usual lock timeout again.
    const Result waiting = Pg::Exec(pg, "SELECT set_config('lock_timeout', $1, true)", {Pg::Int(wait)});
    if (!waiting.ok())
        return refused(waiting);

    Current now;
    StoreFailure failure;
    bool recreated = false;
    switch (current(pg, true, &now, &failure)) {
    case Read::Busy:
        attempt.busy = true;
        return attempt;
    case Read::Failed:
        return failed(failure);
    case Read::Missing: {
        // An event, or a seat list that had been saved, was deleted by someone: nothing is written
        // unless the caller asked for it to be made again. A seat list never saved is made without
        // asking.
        if ((kind() == Kind::Event || m_loadedExisted) && !options.recreate) {
            result.outcome = SharedSave::Outcome::Gone;
            result.rows = shown;
            result.loaded = m_loaded;
            return attempt;
        }
        // Made again, empty; another desk making it at the same moment
        // makes it once.
        const Result made =
            Pg::Exec(pg,
                     "INSERT INTO velmora.lists (kind, name, name_key, version) VALUES ($1, $2, $3, 0)"
                     " ON CONFLICT (kind, name_key) DO NOTHING",
                     {Pg::Int(Server::Lists::KindOf(m_ref)), Pg::Text(m_ref.name),
                      Pg::Text(Server::Lists::KeyOf(m_ref))});
        if (!made.ok())
            return refused(made);
        // Made here: the screen's rows are the whole list, as a file
        // written anew would be. Made by another desk at the same moment:
        // merged with what it saved.
        recreated = affected(made, 1);
        // The row is there now, made here or by another desk, but it still has to be locked and
        // its version read.
        const Read again = current(pg, true, &now, &failure);
        if (again == Read::Busy) {
            attempt.busy = true;
            return attempt;
        }
        if (again != Read::Found)
            return failed(again == Read::Failed ? failure : m_session->refused(QString()));
        break;
    }
    case Read::Found:
        break;
    }

    RowSync::Keyed base;
    RowList target;
    SharedSave::Outcome outcome = SharedSave::Outcome::Saved;
    // Nobody saved since this desk took in the list, so the stored rows are m_loaded and need not
    // be read. With whole set this way is barred, because the first try showed that belief to be
    // wrong.
    if (now.id == m_id && now.version == m_version && m_keys && !whole) {
        base = {m_loaded, m_keys};
        target = shown;
    } else if (recreated && now.version == 0) {
        whole = true;
        target = shown;
    } else {
        std::optional<RowSync::Keyed> theirs = readRows(pg, now, !whole, &failure);
        if (!theirs)
            return failed(failure);
        // This desk's own commit, whose answer was lost: nothing of
        // another desk's to tell.
        const bool own = m_unsureSave != 0 && now.lastSave == m_unsureSave && now.version == m_unsureVersion;
        // Another version but the same rows: there is nothing to merge, and the screen's rows are
        // written as they are.
        if (SharedSave::SameRows(theirs->rows, m_loaded) && !whole) {
            target = shown;
        } else {
            RowMerge::Result merged = RowMerge::Merge(m_loaded, shown, theirs->rows, identity());
            // Both sides changed the same row, so nothing is written. The server's rows become the
            // loaded ones, and a save made after the choice is then measured against them without
            // raising the same contest again.
            if (!merged.contested.isEmpty()) {
                result.outcome = SharedSave::Outcome::Contested;
                result.rows = std::move(merged.rows);
                result.loaded = theirs->rows;
                result.contested = std::move(merged.contested);
                m_id = now.id;
                m_version = now.version;
                m_told = std::max(m_told, m_version);
                m_loadedExisted = true;
                loadedNow(std::move(theirs->rows), std::move(theirs->keys));
                return attempt;
            }
            target = std::move(merged.rows);
            // Merged tells the screen that another desk's rows came in. Rows that are this desk's
            // own commit, whose answer was lost, are reported as a plain save.
            if (!own && !SharedSave::SameRows(theirs->rows, m_loaded))
                outcome = SharedSave::Outcome::Merged;
        }
        base = std::move(*theirs);
    }

    const qint64 version = now.version + 1;
    std::shared_ptr<const Server::SortKeys> keys;
    bool inconsistent = false;
    const bool writeWhole = whole || !base.keys;
    if (!write(pg, now, version, base, target, writeWhole, &keys, &reason, &inconsistent)) {
        // Only a try by differences can be mended by writing whole. A whole write that fails is
        // reported, so there is no third try.
        if (inconsistent && !writeWhole) {
            attempt.inconsistent = true;
            return attempt;
        }
        return failed(m_session->failed(reason));
    }
    // Deleted keys older than a thousand versions are forgotten now and then.
    const bool prune = version % 64 == 0;
    // A whole write, or missing keys, sets forgotten to the new version. Otherwise every 64th
    // version moves it: version 1088 gives 88. Any other version passes 0, and at version 64 the
    // value is -936; StampList lets neither lower what is stored.
    const qint64 forgotten = writeWhole || !keys ? version : prune ? version - KeptVersions : 0;
    if (prune) {
        const Result pruned = Pg::Exec(pg, "DELETE FROM velmora.removed WHERE list_id = $1 AND version <= $2",
                                       {Pg::Int(now.id), Pg::Int(version - KeptVersions)});
        if (!pruned.ok())
            return refused(pruned);
    }
    // Shifting by two bits and adding one gives a number from 1 to 2^62: it fits a signed bigint
    // and is never 0, which m_unsureSave uses for no doubtful save.
    const qint64 stamp = qint64(QRandomGenerator::global()->generate64() >> 2) + 1;
    const Result stamped =
        Pg::Exec(pg, StampList, {Pg::Int(now.id), Pg::Int(version), Pg::Int(forgotten), Pg::Int(stamp)});
    if (!stamped.ok())
        return refused(stamped);
    // Inside the transaction, so the copy of the unsaved changes goes if and only if the save that
    // makes it needless is committed.
    const Result dropped =
        Pg::Exec(pg, DropCopy, {Pg::Int(now.id), Pg::Text(Presence::HostName()), Pg::Int(ownPid())});
    if (!dropped.ok())
        return refused(dropped);
    // PostgreSQL delivers the notice only once the transaction commits. The text is list, version
    // and desk: "12 57 3" says that desk 3 brought list 12 to version 57.
    const Result notified =
        Pg::Exec(pg, "SELECT pg_notify('velmora', $1)",
                 {Pg::Text(QStringLiteral("%1 %2 %3").arg(now.id).arg(version).arg(m_session->deskId()))});
    if (!notified.ok())
        return refused(notified);
    if (!transaction.commit(&reason)) {
        // Lost with its answer, it may have been made: the next save knows.
        m_unsureSave = stamp;
        m_unsureVersion = version;
        return failed(m_session->failed(reason));
    }
    // From here on the save is known to be made, and the state of this object moves to it in one
    // go.
    m_unsureSave = 0;
    m_id = now.id;
    m_version = version;
    m_told = std::max(m_told, m_version);
    m_loadedExisted = true;
    m_copyWritten = false;
    loadedNow(target, std::move(keys));
    result.outcome = outcome;
    result.rows = target;
    result.loaded = target;
    return attempt;
}

// Runs attempt() once by differences and, if the stored rows were not as expected, once more with
// the whole list. The result is passed on as it is unless a flag of Attempt is set.
SharedSave::Result ServerList::save(const RowList& shown, const SaveOptions& options)
{
    StoreFailure failure;
    PGconn* pg = m_session->ready(&failure);
    if (!pg) {
        SharedSave::Result result;
        result.outcome = SharedSave::Outcome::Failed;
        result.failure = failure;
        result.error = failure.cause;
        return result;
    }
    Attempt tried = attempt(pg, shown, options, false);
    // Rows not where this desk's copy had them (changed by hand on the
    // server): read again and written whole.
    if (tried.inconsistent)
        tried = attempt(pg, shown, options, true);
    if (tried.busy) {
        // A busy attempt carries no result of its own. The desk holding the list is asked for
        // here, after the attempt's transaction has gone out of scope.
        tried.result = SharedSave::Result();
        tried.result.outcome = SharedSave::Outcome::Busy;
        tried.result.holder = m_session->holderOf(Server::Lists::KindOf(m_ref), Server::Lists::KeyOf(m_ref));
    } else if (tried.inconsistent) {
        tried.result = SharedSave::Result();
        tried.result.outcome = SharedSave::Outcome::Failed;
        tried.result.failure =
            m_session->refused(QStringLiteral("le righe sul server non sono quelle attese"));
    }
    m_session->delivered();
    return tried.result;
}

// Takes away this desk's mark and its copy of unsaved changes, so that a list closed in the
// ordinary way leaves nothing to recover. Without a connection both stay on the server, and the
// list still counts as closed here.
void ServerList::close()
{
    if (!m_open)
        return;
    m_open = false;
    StoreFailure failure;
    if (PGconn* pg = m_session->ready(&failure, false)) {
        Pg::Exec(pg, "DELETE FROM velmora.presence WHERE list_id = $1 AND desk_id = $2",
                 {Pg::Int(m_id), Pg::Int(m_session->deskId())});
        if (m_copyWritten)
            Pg::Exec(pg, DropCopy, {Pg::Int(m_id), Pg::Text(Presence::HostName()), Pg::Int(ownPid())});
        m_session->delivered();
    }
    m_copyWritten = false;
}
