/*
 * Holds one loaded version of a list and treats everything a screen did as the difference between
 * that version and the rows it shows. Once open has succeeded, changed turns this difference into
 * working-copy records, written at once or left pending until keepChanges; the pending records are
 * the one part of the state behind a lock. Other desks' saves arrive through fetchChanges and then
 * bringIn, or inside save through its merge callback. The loaded version is replaced in loadedNow
 * alone, which also makes the cached records and any fetch still on its way out of date.
 */
#include "ListSession.h"

#include "core/history/SaveEntries.h"
#include "core/sharing/SharedSave.h"

#include <algorithm>

ListSession::ListSession(const ListRef& list, std::unique_ptr<ListBackend> backend, QObject* parent)
    : QObject(parent), m_list(list), m_backend(std::move(backend))
{
    connect(m_backend.get(), &ListBackend::savedElsewhere, this, &ListSession::savedElsewhere);
}

ListSession::~ListSession()
{
    if (m_open)
        close();
}

ListSession::Opened ListSession::open()
{
    if (m_open)
        close();
    Opened opened = m_backend->open();
    if (opened.status == Opened::Status::Unreadable) {
        // The session stays closed over an empty version, so changed keeps nothing and
        // fetchChanges brings nothing until an open succeeds.
        loadedNow(RowList());
        return opened;
    }
    m_open = true;
    m_copyKept = false;
    m_saves.clear();
    m_operation = History::Operation::None;
    loadedNow(opened.rows);
    m_recoverable.clear();
    for (WorkingCopy::Copy& copy : opened.leftBehind)
        if (copy.changes.identity() == identity())
            m_recoverable.append(std::move(copy));
    // The copies that fit were moved into m_recoverable and are hollow here, so the caller gets an
    // empty list and asks recoverable instead.
    opened.leftBehind.clear();
    return opened;
}

// Cached records were encoded against the old version, so they go with it. The count lets bringIn
// recognise a stale fetch: one begun at 3 is refused once a save has made it 4.
void ListSession::loadedNow(RowList rows)
{
    m_loaded = std::move(rows);
    m_records.clear();
    ++m_held;
}

RowMerge::Changes ListSession::changesOf(const RowList& base, const RowList& rows) const
{
    if (const std::optional<std::vector<int>> positions = rows.rewrittenFrom(base))
        return RowMerge::DiffInPlace(base, rows, identity(), *positions);
    return RowMerge::Diff(base, rows, identity());
}

// Starts from theirs, puts this desk's lost saves back one by one, then the unsaved changes on
// top. With saves 7 and 9 lost, the result is theirs, plus 7, plus 9, plus what the screen did
// since loading. told receives each change of a lost save, whether or not it met a contest.
RowMerge::Result ListSession::bringBack(const RowList& theirs, const std::vector<qint64>& lost,
                                        const RowList& loaded, const RowList& shown,
                                        QList<LostChange>* told) const
{
    RowMerge::Result result{theirs, {}};
    // In the order they were saved, each onto what the ones before made.
    for (const auto& [stamp, changes] : m_saves) {
        if (std::find(lost.begin(), lost.end(), stamp) == lost.end())
            continue;
        RowMerge::Result step = RowMerge::Apply(changes, result.rows);
        result.rows = std::move(step.rows);
        result.contested.append(step.contested);
        const RowList& named = changes.rows();
        for (const RowMerge::Changes::Edit& edit : changes.edits()) {
            LostChange change;
            change.before = named.at(changes.loadedRow(edit.position));
            // A negative after means the edit removed the row; there is then no row to look up,
            // and after stays unset.
            change.deleted = edit.after < 0;
            if (!change.deleted)
                change.after = named.at(edit.after);
            told->append(change);
        }
        for (const RowMerge::Changes::Addition& addition : changes.additions()) {
            LostChange change;
            change.after = named.at(addition.row);
            told->append(change);
        }
    }
    RowMerge::Result mine = RowMerge::Apply(RowMerge::Diff(loaded, shown, identity()), result.rows, &loaded);
    mine.contested.append(result.contested);
    return mine;
}

// Must run after bringBack, which reads the same saves; one left in m_saves could be put back a
// second time.
void ListSession::forget(const std::vector<qint64>& lost)
{
    std::erase_if(m_saves, [&lost](const auto& save) {
        return std::find(lost.begin(), lost.end(), save.first) != lost.end();
    });
}

QList<ListSession::Visitor> ListSession::others()
{
    return m_open ? m_backend->others() : QList<Visitor>();
}

bool ListSession::hasUnsavedChanges(const RowList& shown) const
{
    return !SharedSave::SameRows(m_loaded, shown);
}

QList<ListSession::Recovery> ListSession::recoverable() const
{
    QList<Recovery> found;
    // The id is the index in m_recoverable. recover and discard leave that list as it is, so ids
    // already handed out stay valid until the next open.
    for (int i = 0; i < m_recoverable.size(); ++i)
        found.append({m_recoverable[i].written, m_recoverable[i].changes.count(), i});
    return found;
}

ListSession::Update ListSession::recover(const Recovery& recovery, const RowList& shown)
{
    Update update;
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
    keepChanges();
    m_backend->discard(copy);
    return update;
}

void ListSession::discard(const Recovery& recovery)
{
    if (recovery.id >= 0 && recovery.id < m_recoverable.size())
        m_backend->discard(m_recoverable[recovery.id]);
}

void ListSession::keep(const QList<QByteArray>& records, Keep when)
{
    if (when == Keep::Now) {
        // Older pending records must go first, or a later keepChanges would write them over the
        // newer ones.
        dropPending();
        return write(records);
    }
    const std::lock_guard lock(m_pendingLock);
    // Replaces what was pending instead of adding to it: each set of records describes the whole
    // difference from the loaded version.
    m_pending = records;
    m_due = true;
}

bool ListSession::copyDue() const
{
    const std::lock_guard lock(m_pendingLock);
    return m_due;
}

void ListSession::keepChanges()
{
    QList<QByteArray> records;
    {
        // The records are taken out under the lock and written after it is released, so a slow
        // write holds up neither keep nor copyDue. m_due is separate from the records because an
        // empty set still has work to do: it drops the copy.
        const std::lock_guard lock(m_pendingLock);
        if (!m_due)
            return;
        records = std::move(m_pending);
        m_pending.clear();
        m_due = false;
    }
    write(records);
}

void ListSession::write(const QList<QByteArray>& records)
{
    if (records.isEmpty()) {
        if (m_copyKept)
            m_backend->dropCopy();
        m_copyKept = false;
        return;
    }
    // keepCopy stands first so that it runs each time. A failed write does not clear the flag,
    // since an earlier copy may still be there to drop.
    m_copyKept = m_backend->keepCopy(identity(), records) || m_copyKept;
}

// The everyday case: rows rewritten in place, each re-encoded only when it
// changed since its record was made. Anything else goes through the whole diff.
bool ListSession::keepRewrittenRows(const RowList& shown, Keep when)
{
    const std::optional<std::vector<int>> positions = shown.rewrittenFrom(m_loaded);
    if (!positions)
        return false;
    QList<QByteArray> records;
    records.reserve(qsizetype(positions->size()));
    // The records are kept in place, walked beside the positions (both in
    // order): a booking among many unsaved ones touches only its own.
    auto cached = m_records.begin();
    // With records for 2, 5 and 9 and rewritten positions 5 and 7, the record of 2 is erased, 5 is
    // reused or encoded again, 7 is inserted before 9, and 9 falls to the final erase.
    for (const int position : *positions) {
        while (cached != m_records.end() && cached->first < position)
            cached = m_records.erase(cached);
        const RowList::Row row = shown.rowAt(position);
        // A row with exact set is not compared by its bytes, so its record is made anew each time.
        const QByteArrayView now = row.exact ? QByteArrayView() : row.bytes;
        const bool found = cached != m_records.end() && cached->first == position;
        if (row.exact == nullptr && found && QByteArrayView(cached->second.row) == now) {
            records.append(cached->second.encoded);
            ++cached;
            continue;
        }
        // The row was rewritten back to what was loaded: it is no change any more, and an older
        // record of it must not stay.
        if (RowMerge::SameRow(m_loaded, position, shown, position)) {
            if (found)
                cached = m_records.erase(cached);
            continue;
        }
        Record record;
        record.row = row.exact ? QByteArray() : now.toByteArray();
        record.encoded = WorkingCopy::EditRecord(m_loaded, shown, position);
        records.append(record.encoded);
        if (found) {
            cached->second = std::move(record);
            ++cached;
        } else {
            m_records.emplace_hint(cached, position, std::move(record));
        }
    }
    m_records.erase(cached, m_records.end());
    keep(records, when);
    return true;
}

void ListSession::changed(const RowList& shown, Keep when)
{
    if (!m_open || keepRewrittenRows(shown, when))
        return;
    // Positions no longer match the loaded rows one to one here, so records cached by position
    // cannot be reused.
    m_records.clear();
    keep(WorkingCopy::Records(RowMerge::Diff(m_loaded, shown, identity())), when);
}

std::optional<ListSession::Hold> ListSession::heldElsewhere(const RowList& shown, int position)
{
    if (!m_open || position < 0 || position >= shown.count())
        return std::nullopt;
    // Other desks hold loaded rows, by the names they were loaded with.
    const int origin = RowMerge::OriginOf(m_loaded, shown, position, identity());
    if (origin < 0)
        return std::nullopt;
    const QList<WorkingCopy::Held> held =
        m_backend->heldOf(RowMerge::SeatOf(m_loaded, origin, identity()), identity());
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

std::optional<RowMerge::Contest> ListSession::changedElsewhere(const RowList& shown, int position)
{
    if (!m_open)
        return std::nullopt;
    // Only peeks: taking the rows in here would move the backend's version on while m_loaded
    // stayed behind.
    const std::optional<RowList> now = m_backend->peek();
    if (!now)
        return std::nullopt;
    return SharedSave::ChangedElsewhere(m_loaded, shown, position, *now, identity());
}

std::optional<ListSession::Update> ListSession::takeInChanges(const RowList& shown)
{
    const std::optional<Incoming> incoming = fetchChanges();
    if (!incoming)
        return std::nullopt;
    return bringIn(*incoming, shown);
}

std::optional<ListSession::Incoming> ListSession::fetchChanges()
{
    if (!m_open)
        return std::nullopt;
    // Read before the backend is asked, so the fetch is tied to the version it was started from.
    const int held = m_held;
    std::optional<Incoming> incoming = m_backend->takeIn();
    if (incoming)
        incoming->held = held;
    return incoming;
}

std::optional<ListSession::Update> ListSession::bringIn(const Incoming& incoming, const RowList& shown)
{
    // The version was replaced since the fetch, so its rows are dropped; merging them could bring
    // back an older state.
    if (!m_open || incoming.held != m_held)
        return std::nullopt;
    m_backend->takenIn();
    const RowList& theirs = incoming.rows;
    // Touched or saved alike: the same rows need no merge.
    if (incoming.since.lost.empty() &&
        (m_loaded.isSource() && theirs.isSource() ? m_loaded.sourceBytes() == theirs.sourceBytes()
                                                  : SharedSave::SameRows(theirs, m_loaded))) {
        loadedNow(theirs);
        return std::nullopt;
    }
    Update update;
    RowMerge::Result merged;
    if (incoming.since.lost.empty())
        merged = RowMerge::Apply(RowMerge::Diff(m_loaded, shown, identity()), theirs, &m_loaded);
    else
        merged = bringBack(theirs, incoming.since.lost, m_loaded, shown, &update.lost);
    // The restored changes now exist as the difference between theirs and update.rows: they count
    // as this screen's unsaved changes and go out with its next save.
    forget(incoming.since.lost);
    loadedNow(theirs);
    update.rows = std::move(merged.rows);
    update.contested = std::move(merged.contested);
    update.replaced = incoming.since.replaced;
    return update;
}

ListSession::Saved ListSession::save(const RowList& shown, const SaveOptions& options)
{
    const RowList loaded = m_loaded;
    const RowMerge::Identity identity = this->identity();
    const History::Operation operation = m_operation;
    // What the save was written over, when it was not the loaded version,
    // and this desk's saved changes found lost on the way.
    std::optional<RowList> base;
    ListTypes::Since since;
    QList<LostChange> lost;
    // The rows written when saves of this desk were brought back: the
    // history then holds them again with this screen's changes.
    std::optional<RowList> restored;
    // commit calls merge only when another desk saved since, so base stays empty after a plain
    // save. The callbacks use locals of this function by reference and are good only during this
    // call.
    Saved saved = m_backend->commit(
        {shown, options,
         [&](const RowList& theirs, const ListTypes::Since& found) {
             // Each run starts afresh, so should commit merge more than once, the last run alone
             // decides base, lost and restored.
             base = theirs;
             since = found;
             lost.clear();
             restored.reset();
             if (found.lost.empty())
                 return RowMerge::Merge(loaded, shown, theirs, identity);
             RowMerge::Result merged = bringBack(theirs, found.lost, loaded, shown, &lost);
             restored = merged.rows;
             return merged;
         },
         [&](const RowList* theirs) {
             if (restored && theirs)
                 return History::Derive(*theirs, *restored, identity, operation);
             return History::Derive(loaded, shown, identity, operation, theirs);
         }});
    switch (saved.outcome) {
    case Outcome::Saved:
    case Outcome::Merged:
        m_copyKept = false;
        m_operation = History::Operation::None;
        // Measured from the rows written over, so that only this desk's part is remembered. If the
        // other desk changed row 3 and this one row 5, the difference from base holds row 5; from
        // loaded it would claim row 3 too.
        if (saved.stamp != 0)
            m_saves.emplace_back(saved.stamp, changesOf(base ? *base : loaded, saved.loaded));
        // A contested save moves to the new version as well, but keeps m_operation, as its changes
        // have yet to reach the history.
        [[fallthrough]];
    case Outcome::Contested:
        // What was left to keep was made against the version loaded before.
        dropPending();
        forget(since.lost);
        saved.replaced = since.replaced;
        saved.lost = std::move(lost);
        loadedNow(saved.loaded);
        break;
    case Outcome::Gone:
    case Outcome::Busy:
    case Outcome::Failed:
        // Nothing written: the screen goes on showing its rows, unsaved.
        saved.rows = shown;
        saved.loaded = m_loaded;
        break;
    }
    return saved;
}

void ListSession::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_backend->close();
    m_copyKept = false;
    // keepChanges does not look at m_open, so records left pending would be written as a copy of a
    // list already left.
    dropPending();
}

void ListSession::dropPending()
{
    const std::lock_guard lock(m_pendingLock);
    m_pending.clear();
    m_due = false;
}
