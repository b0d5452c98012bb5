/*
 * Keeps a shared list file in step with a screen that holds its own edited rows and passes them in
 * as shown. What the screen changed is the difference between m_loaded and shown; that difference
 * is written to the working copy after each change and applied to the disk's rows when another
 * desk has saved. Opening comes first, as the other calls measure against the rows it loaded. When
 * the base is replaced by rows read or saved, loadedNow also resets the record cache and the watch
 * that depend on it.
 */
#include "FolderList.h"

#include "core/files/FileStore.h"
#include "core/rows/Rows.h"

FolderList::FolderList(Kind kind, const QString& path, QObject* parent)
    : SharedList(kind, parent), m_path(path)
{
}

FolderList::~FolderList() = default;

SharedList::Opened FolderList::open()
{
    Opened opened;
    // The file's status is taken first, so a save that lands while it is
    // read is seen at the next look.
    m_watch.start(m_path, RowList());
    std::optional<RowList> rows = Rows::LoadRows(m_path, nullptr, &opened.refused);
    if (rows) {
        opened.status = Opened::Status::Loaded;
        opened.rows = *rows;
        m_loadedExisted = true;
        loadedNow(std::move(*rows));
    } else if (kind() == Kind::SeatList && !FileStore::Exists(m_path)) {
        // A dangling link counts as existing: it must not lead a save away.
        opened.status = Opened::Status::Missing;
        // LoadRows may have noted a refusal for the absent file, but a seat list that does not
        // exist yet is no failure.
        opened.refused = {};
        m_loadedExisted = false;
        loadedNow(RowList());
    } else {
        opened.status = Opened::Status::Unreadable;
        m_loaded = RowList();
        return opened;
    }
    // Nothing has been written since this opening; copies found by Abandoned belong to programs
    // that are gone, and this flag does not cover them.
    m_copyWritten = false;
    m_presence.enter(m_path);
    m_recoverable = WorkingCopy::Abandoned(m_path);
    return opened;
}

// The cached records are keyed by position in the old base and encoded against it, so they must go
// whenever the base changes; kept, they would describe edits of rows that may have moved.
void FolderList::loadedNow(RowList rows)
{
    m_loaded = std::move(rows);
    m_records.clear();
    m_watch.setRows(m_loaded);
}

RowMerge::Changes FolderList::changesOf(const RowList& shown)
{
    return RowMerge::Diff(m_loaded, shown, identity());
}

QList<Presence::Visitor> FolderList::others()
{
    return Presence::Others(m_path);
}

QList<SharedList::Recovery> FolderList::recoverable()
{
    QList<Recovery> found;
    // The id is the index in m_recoverable: three copies get 0, 1 and 2. Neither recover nor
    // discard takes an entry out, so ids hold until the next open.
    for (int i = 0; i < m_recoverable.size(); ++i)
        found.append({m_recoverable[i].written, m_recoverable[i].changes.count(), i});
    return found;
}

SharedList::Update FolderList::recover(const Recovery& recovery, const RowList& shown)
{
    Update update;
    // An id out of range changes nothing: the screen gets its own rows back.
    if (recovery.id < 0 || recovery.id >= m_recoverable.size()) {
        update.rows = shown;
        return update;
    }
    const WorkingCopy::Copy& copy = m_recoverable[recovery.id];
    // Made against the list as loaded now, or found in it by the rows it names.
    RowMerge::Result merged = RowMerge::Apply(copy.changes, shown, &m_loaded);
    update.rows = std::move(merged.rows);
    update.contested = std::move(merged.contested);
    // Kept as this screen's own working copy before the old one goes.
    changed(update.rows);
    WorkingCopy::Discard(copy);
    return update;
}

void FolderList::discard(const Recovery& recovery)
{
    if (recovery.id >= 0 && recovery.id < m_recoverable.size())
        WorkingCopy::Discard(m_recoverable[recovery.id]);
}

// The everyday case: rows rewritten in place, each re-encoded only when it
// changed since its record was made. Anything else goes through the whole diff.
bool FolderList::keepRewrittenRows(const RowList& shown)
{
    const std::optional<std::vector<int>> positions = shown.rewrittenFrom(m_loaded);
    if (!positions)
        return false;
    // Built afresh from the rows that still differ, so a row put back to its loaded text drops out
    // of the cache.
    std::map<int, Record> kept;
    QList<QByteArray> records;
    for (const int position : *positions) {
        const RowList::Row row = shown.rowAt(position);
        const QByteArrayView now = row.exact ? QByteArrayView() : row.bytes;
        const auto cached = m_records.find(position);
        // A row with exact set is not looked up in the cache and is encoded again each time.
        if (row.exact == nullptr && cached != m_records.end() && QByteArrayView(cached->second.row) == now) {
            records.append(cached->second.encoded);
            kept.insert(kept.end(), *cached);
            continue;
        }
        // A row typed back to what was loaded needs no record. If row 5 went from A to B and now
        // reads A again, its cached B does not match, this test skips it, and with no other edits
        // the working copy is removed below.
        if (RowMerge::SameRow(m_loaded, position, shown, position))
            continue;
        Record record;
        record.row = row.exact ? QByteArray() : now.toByteArray();
        record.encoded = WorkingCopy::EditRecord(m_loaded, shown, position);
        records.append(record.encoded);
        kept.insert(kept.end(), {position, std::move(record)});
    }
    m_records = std::move(kept);
    if (records.isEmpty()) {
        if (m_copyWritten)
            WorkingCopy::Remove(m_path);
        m_copyWritten = false;
        return true;
    }
    // The write must stand left of the ||: the other way round, once a copy exists no later change
    // would be written. A failed write leaves the flag as it was, so an earlier copy is still
    // removed on close.
    m_copyWritten =
        WorkingCopy::WriteRecords(m_path, identity(), records, m_watch.version()) || m_copyWritten;
    return true;
}

void FolderList::changed(const RowList& shown)
{
    if (keepRewrittenRows(shown))
        return;
    // Rows may have been added, deleted or moved, so positions no longer match the cache; it fills
    // again at the next rewrite in place.
    m_records.clear();
    const RowMerge::Changes changes = changesOf(shown);
    if (changes.isEmpty()) {
        if (m_copyWritten)
            WorkingCopy::Remove(m_path);
        m_copyWritten = false;
        return;
    }
    m_copyWritten = WorkingCopy::Write(m_path, changes, m_watch.version()) || m_copyWritten;
}

std::optional<SharedList::Hold> FolderList::heldElsewhere(const RowList& shown, int position)
{
    if (position < 0 || position >= shown.count())
        return std::nullopt;
    // Other desks hold loaded rows, by the names they were loaded with.
    const int origin = RowMerge::OriginOf(m_loaded, shown, position, identity());
    // A row added on this screen has no loaded row behind it, so no other desk can hold it.
    if (origin < 0)
        return std::nullopt;
    // The seat name narrows the search first; HoldOn then picks the change made to this very row,
    // since several loaded rows may share a name.
    const QList<WorkingCopy::Held> held =
        WorkingCopy::HeldOf(m_path, RowMerge::SeatOf(m_loaded, origin, identity()), identity());
    const std::optional<WorkingCopy::Held> hold = WorkingCopy::HoldOn(m_loaded, origin, held, identity());
    if (!hold)
        return std::nullopt;
    Hold found;
    found.host = hold->host;
    found.thisWorkstation = hold->thisWorkstation;
    // No row afterwards means the other desk deleted it; found.row is then empty, so callers must
    // test deleted first.
    found.deleted = !hold->after;
    found.row = hold->after.value_or(QString());
    return found;
}

std::optional<RowMerge::Contest> FolderList::changedElsewhere(const RowList& shown, int position)
{
    return SharedSave::ChangedElsewhere(m_loaded, shown, position, m_watch.rows(), identity());
}

std::optional<SharedList::Update> FolderList::takeInChanges(const RowList& shown)
{
    if (!m_watch.changed())
        return std::nullopt;
    const RowList disk = m_watch.rows();
    // Touched or saved alike: the same bytes need no merge.
    if (m_loaded.isSource() && disk.isSource() ? m_loaded.sourceBytes() == disk.sourceBytes()
                                               : SharedSave::SameRows(disk, m_loaded)) {
        // The base still moves to the disk's rows, though the screen has nothing to redraw.
        loadedNow(disk);
        return std::nullopt;
    }
    // The diff must be taken before loadedNow. With A loaded, B shown and C on disk, it gives A to
    // B, which can be seen to clash with C; taken afterwards it would give C to B and hide the
    // other desk's change.
    RowMerge::Result merged = RowMerge::Apply(changesOf(shown), disk, &m_loaded);
    loadedNow(disk);
    m_loadedExisted = true;
    Update update;
    update.rows = std::move(merged.rows);
    update.contested = std::move(merged.contested);
    return update;
}

SharedSave::Result FolderList::save(const RowList& shown, const SaveOptions& options)
{
    SharedSave::Request request;
    request.path = m_path;
    request.loaded = m_loaded;
    request.loadedExisted = m_loadedExisted;
    request.shown = shown;
    request.recreate = options.recreate;
    request.identity = identity();
    request.waitMilliseconds = options.waitMilliseconds;
    SharedSave::Result result = SharedSave::Save(request);
    switch (result.outcome) {
    case SharedSave::Outcome::Saved:
    case SharedSave::Outcome::Merged:
        m_loadedExisted = true;
        loadedNow(result.loaded);
        m_watch.forget();
        WorkingCopy::Remove(m_path);
        m_copyWritten = false;
        break;
    // The working copy and its flag stay, as the changes are not all saved; the new base keeps the
    // next save from meeting the same difference again.
    case SharedSave::Outcome::Contested:
        m_loadedExisted = true;
        loadedNow(result.loaded);
        m_watch.forget();
        break;
    // Base, cache and working copy stay untouched, so the save can be tried again.
    case SharedSave::Outcome::Gone:
    case SharedSave::Outcome::Busy:
    case SharedSave::Outcome::Failed:
        break;
    }
    return result;
}

void FolderList::close()
{
    // A copy left behind would be offered as unsaved changes at a later opening, once this program
    // is gone.
    if (m_copyWritten)
        WorkingCopy::Remove(m_path);
    m_copyWritten = false;
    m_presence.leave();
}
