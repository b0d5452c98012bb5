#include "ListSession.h"

#include "core/history/SaveEntries.h"
#include "core/sharing/SharedSave.h"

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
        loadedNow(RowList());
        return opened;
    }
    m_open = true;
    m_copyKept = false;
    m_operation = History::Operation::None;
    loadedNow(opened.rows);
    m_recoverable.clear();
    for (WorkingCopy::Copy& copy : m_backend->leftBehind())
        if (copy.changes.identity() == identity())
            m_recoverable.append(std::move(copy));
    return opened;
}

void ListSession::loadedNow(RowList rows)
{
    m_loaded = std::move(rows);
    m_records.clear();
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
    m_backend->discard(copy);
    return update;
}

void ListSession::discard(const Recovery& recovery)
{
    if (recovery.id >= 0 && recovery.id < m_recoverable.size())
        m_backend->discard(m_recoverable[recovery.id]);
}

void ListSession::keep(const QList<QByteArray>& records)
{
    if (records.isEmpty()) {
        if (m_copyKept)
            m_backend->dropCopy();
        m_copyKept = false;
        return;
    }
    m_copyKept = m_backend->keepCopy(identity(), records) || m_copyKept;
}

// The everyday case: rows rewritten in place, each re-encoded only when it
// changed since its record was made. Anything else goes through the whole diff.
bool ListSession::keepRewrittenRows(const RowList& shown)
{
    const std::optional<std::vector<int>> positions = shown.rewrittenFrom(m_loaded);
    if (!positions)
        return false;
    std::map<int, Record> kept;
    QList<QByteArray> records;
    for (const int position : *positions) {
        const RowList::Row row = shown.rowAt(position);
        const QByteArrayView now = row.exact ? QByteArrayView() : row.bytes;
        const auto cached = m_records.find(position);
        if (row.exact == nullptr && cached != m_records.end() && QByteArrayView(cached->second.row) == now) {
            records.append(cached->second.encoded);
            kept.insert(kept.end(), *cached);
            continue;
        }
        if (RowMerge::SameRow(m_loaded, position, shown, position))
            continue;
        Record record;
        record.row = row.exact ? QByteArray() : now.toByteArray();
        record.encoded = WorkingCopy::EditRecord(m_loaded, shown, position);
        records.append(record.encoded);
        kept.insert(kept.end(), {position, std::move(record)});
    }
    m_records = std::move(kept);
    keep(records);
    return true;
}

void ListSession::changed(const RowList& shown)
{
    if (!m_open || keepRewrittenRows(shown))
        return;
    m_records.clear();
    keep(WorkingCopy::Records(RowMerge::Diff(m_loaded, shown, identity())));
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
    const std::optional<RowList> now = m_backend->peek();
    if (!now)
        return std::nullopt;
    return SharedSave::ChangedElsewhere(m_loaded, shown, position, *now, identity());
}

std::optional<ListSession::Update> ListSession::takeInChanges(const RowList& shown)
{
    if (!m_open)
        return std::nullopt;
    std::optional<RowList> theirs = m_backend->takeIn();
    if (!theirs)
        return std::nullopt;
    // Touched or saved alike: the same rows need no merge.
    if (m_loaded.isSource() && theirs->isSource() ? m_loaded.sourceBytes() == theirs->sourceBytes()
                                                  : SharedSave::SameRows(*theirs, m_loaded)) {
        loadedNow(std::move(*theirs));
        return std::nullopt;
    }
    RowMerge::Result merged =
        RowMerge::Apply(RowMerge::Diff(m_loaded, shown, identity()), *theirs, &m_loaded);
    loadedNow(std::move(*theirs));
    Update update;
    update.rows = std::move(merged.rows);
    update.contested = std::move(merged.contested);
    return update;
}

ListSession::Saved ListSession::save(const RowList& shown, const SaveOptions& options)
{
    const RowList loaded = m_loaded;
    const RowMerge::Identity identity = this->identity();
    const History::Operation operation = m_operation;
    Saved saved = m_backend->commit(
        {shown, options,
         [&loaded, &shown, identity](const RowList& theirs) { return RowMerge::Merge(loaded, shown, theirs, identity); },
         [&loaded, &shown, identity, operation](const RowList* theirs) {
             return History::Derive(loaded, shown, identity, operation, theirs);
         }});
    switch (saved.outcome) {
    case Outcome::Saved:
    case Outcome::Merged:
        m_copyKept = false;
        m_operation = History::Operation::None;
        loadedNow(saved.loaded);
        break;
    case Outcome::Contested:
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
}
