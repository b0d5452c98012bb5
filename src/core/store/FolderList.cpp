#include "FolderList.h"

#include "core/files/FileStore.h"
#include "core/rows/Rows.h"

FolderList::FolderList(Kind kind, const QString& path, QObject* parent) : SharedList(kind, parent), m_path(path) {}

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
        opened.refused = {};
        m_loadedExisted = false;
        loadedNow(RowList());
    } else {
        opened.status = Opened::Status::Unreadable;
        m_loaded = RowList();
        return opened;
    }
    m_copyWritten = false;
    m_presence.enter(m_path);
    m_recoverable = WorkingCopy::Abandoned(m_path);
    return opened;
}

void FolderList::loadedNow(RowList rows)
{
    // An index still being made of the rows before waits to be done.
    m_indexing = {};
    m_loaded = std::move(rows);
    m_index.reset();
    m_records.clear();
    m_watch.setRows(m_loaded);
}

namespace {

// Below this a diff looks every row up faster than an index is made.
constexpr int IndexedRows = 4096;

} // namespace

const RowMerge::Index* FolderList::index()
{
    if (m_loaded.count() < IndexedRows)
        return nullptr;
    if (!m_index) {
        if (m_indexing.valid())
            m_index.emplace(m_indexing.get());
        else
            m_index.emplace(m_loaded, identity());
    }
    return &*m_index;
}

void FolderList::prepare()
{
    if (m_index || m_indexing.valid() || m_loaded.count() < IndexedRows)
        return;
    // The thread has a copy of the loaded rows, whose bytes nothing changes.
    m_indexing = std::async(std::launch::async,
                            [rows = m_loaded, identity = identity()] { return RowMerge::Index(rows, identity); });
}

RowMerge::Changes FolderList::changesOf(const RowList& shown)
{
    return RowMerge::Diff(m_loaded, shown, identity(), index());
}

QList<Presence::Visitor> FolderList::others()
{
    return Presence::Others(m_path);
}

QList<SharedList::Recovery> FolderList::recoverable()
{
    QList<Recovery> found;
    for (int i = 0; i < m_recoverable.size(); ++i)
        found.append({m_recoverable[i].written, m_recoverable[i].changes.count(), i});
    return found;
}

SharedList::Update FolderList::recover(const Recovery& recovery, const RowList& shown)
{
    Update update;
    if (recovery.id < 0 || recovery.id >= m_recoverable.size()) {
        update.rows = shown;
        return update;
    }
    const WorkingCopy::Copy& copy = m_recoverable[recovery.id];
    RowMerge::Result merged = RowMerge::Apply(copy.changes, shown);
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

// The everyday case on a large list: rows rewritten in place, each a seat of
// its own name. Anything else goes through the whole diff.
bool FolderList::keepRewrittenSeats(const RowList& shown)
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
        // The same row as when its record was made: nothing to look at again.
        if (row.exact == nullptr && cached != m_records.end() && QByteArrayView(cached->second.row) == now) {
            records.append(cached->second.encoded);
            kept.insert(kept.end(), *cached);
            continue;
        }
        if (RowMerge::SameRow(m_loaded, position, shown, position))
            continue;
        // Only a changed seat needs the index: a list just opened, or with
        // every change undone, makes none.
        const RowMerge::Index* seats = index();
        if (!seats)
            return false;
        const RowMerge::Key key = seats->keyAt(position);
        if (seats->count(key.seat) != 1 ||
            RowMerge::SeatOf(shown, position, identity()) != key.seat) // booked, not renamed
            return false;
        Record record;
        record.row = row.exact ? QByteArray() : now.toByteArray();
        record.encoded =
            WorkingCopy::SeatRecord(RowMerge::DiffInPlace(m_loaded, shown, identity(), {position}, *seats), 0);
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
    m_copyWritten = WorkingCopy::WriteRecords(m_path, identity(), int(records.size()), records, m_watch.version()) || m_copyWritten;
    return true;
}

void FolderList::changed(const RowList& shown)
{
    if (keepRewrittenSeats(shown))
        return;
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
    const QList<WorkingCopy::Copy> copies = WorkingCopy::Others(m_path);
    if (copies.isEmpty())
        return std::nullopt;
    // The seat's place among the rows of its name takes a look at every row
    // before it: only when another desk is changing a seat of that name.
    const QByteArray name = RowMerge::SeatOf(shown, position, identity());
    std::optional<RowMerge::Key> seat;
    for (const WorkingCopy::Copy& copy : copies) {
        for (const RowMerge::Changes::Seat& changed : copy.changes.seats()) {
            if (changed.name != name)
                continue;
            if (!seat)
                seat = RowMerge::KeyOf(shown, position, identity());
            Hold hold;
            hold.host = copy.host;
            hold.thisWorkstation = copy.host == Presence::HostName();
            const size_t k = size_t(seat->occurrence);
            hold.deleted = k >= changed.shown.size();
            if (!hold.deleted)
                hold.row = copy.changes.rows().at(changed.shown[k].row);
            return hold;
        }
    }
    return std::nullopt;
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
        loadedNow(disk);
        return std::nullopt;
    }
    RowMerge::Result merged = RowMerge::Apply(changesOf(shown), disk);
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
    case SharedSave::Outcome::Contested:
        m_loadedExisted = true;
        loadedNow(result.loaded);
        m_watch.forget();
        break;
    case SharedSave::Outcome::Gone:
    case SharedSave::Outcome::Busy:
    case SharedSave::Outcome::Failed:
        break;
    }
    return result;
}

void FolderList::close()
{
    if (m_copyWritten)
        WorkingCopy::Remove(m_path);
    m_copyWritten = false;
    m_presence.leave();
}
