/*
 * Serves one list from a file that several workstations may share. Opening reads the file and
 * keeps its rows in m_loaded, the base a later commit hands to SharedSave together with the
 * screen's rows; what comes back becomes the next base. After a successful read, take-in or merge
 * the history log is given the same rows, so log and base have to move together. Unsaved changes
 * travel apart from this, as records in a working copy beside the file.
 */
#include "FolderBackend.h"

#include "core/files/FileStore.h"
#include "core/rows/Rows.h"
#include "core/store/ListRef.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

FolderBackend::FolderBackend(const QString& path, const QString& name, bool seatList, const QString& fileName,
                             QObject* parent)
    : ListBackend(parent), m_path(path), m_name(name), m_seatList(seatList), m_fileName(fileName), m_log(path)
{
}

FolderBackend::~FolderBackend() = default;

ListTypes::Opened FolderBackend::open()
{
    using Status = ListTypes::Opened::Status;
    ListTypes::Opened opened;
    // The file's status is taken first, so a save that lands while it is
    // read is seen at the next look.
    m_watch.start(m_path, RowList());
    FileStore::ReadFailure refused;
    std::optional<RowList> rows = Rows::LoadRows(m_path, &refused);
    if (rows) {
        opened.status = Status::Loaded;
        // Has to be a copy: the same rows are moved into m_loaded just below.
        opened.rows = *rows;
        m_loadedExisted = true;
        m_loaded = std::move(*rows);
    } else if (m_seatList && !FileStore::Exists(m_path)) {
        // A dangling link counts as existing: it must not lead a save away.
        opened.status = Status::Missing;
        m_loadedExisted = false;
        m_loaded = RowList();
    } else {
        opened.status = Status::Unreadable;
        opened.failure = StoreFailure::Refusal(m_name, refused, m_fileName);
        m_loaded = RowList();
        // Returns before the history log, the presence mark and the folder notices are set up, as
        // there are no rows to work on.
        return opened;
    }
    m_watch.setRows(m_loaded);
    m_log.opened(m_loaded);
    m_presence.enter(m_path);
    listen();
    return opened;
}

// A save replaces the list's file by a rename into its folder, so the folder
// is what tells of it; everything else that changes there (working copies,
// marks) costs one look at the file's status.
void FolderBackend::listen()
{
    // Opening again replaces the earlier watcher and its connection with it, so one change in the
    // folder is not signalled twice.
    m_notices = std::make_unique<QFileSystemWatcher>();
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_notices->addPath(folder)) {
        // The list works without a watcher too: a save made elsewhere is then found when takeIn is
        // next called.
        m_notices.reset();
        return;
    }
    const auto maybeSaved = [this] {
        if (m_watch.changed())
            emit savedElsewhere();
    };
    connect(m_notices.get(), &QFileSystemWatcher::directoryChanged, this, maybeSaved);
}

void FolderBackend::close()
{
    // Goes first, since removing the working copy is itself a change in the folder and would call
    // for another look at the file.
    m_notices.reset();
    WorkingCopy::Remove(m_path);
    m_presence.leave();
}

QList<ListTypes::Visitor> FolderBackend::others()
{
    QList<ListTypes::Visitor> visitors;
    for (const Presence::Visitor& visitor : Presence::Others(m_path))
        visitors.append({visitor.host, visitor.since, visitor.thisWorkstation});
    return visitors;
}

std::optional<RowList> FolderBackend::takeIn()
{
    if (!m_watch.changed())
        return std::nullopt;
    RowList disk = m_watch.take();
    m_loaded = disk;
    m_log.opened(m_loaded);
    // A seat list opened as missing had this false; with rows taken in from the disk, the next
    // commit passes on that the list existed.
    m_loadedExisted = true;
    return disk;
}

std::optional<RowList> FolderBackend::peek()
{
    // Leaves m_loaded as it is, so a look at the disk does not shift the base the next commit
    // merges against.
    return m_watch.rows();
}

ListTypes::Saved FolderBackend::commit(const Commit& commit)
{
    SharedSave::Request request;
    request.path = m_path;
    request.loaded = m_loaded;
    request.loadedExisted = m_loadedExisted;
    request.shown = commit.shown;
    request.recreate = commit.options.recreate;
    request.waitMilliseconds = commit.options.waitMilliseconds;
    request.identity = IdentityOf(m_seatList ? ListKind::SeatList : ListKind::Event);
    request.merge = commit.merge;
    // The entries go in before the list is written and count once it has
    // landed: a save killed half-way leaves none that counts.
    std::optional<History::FolderLog::Pending> pending;
    // Both callbacks hold commit and pending by reference, so they may run only while this
    // function does.
    request.writing = [&](const SharedSave::Request::Writing& writing) {
        if (!commit.entries)
            return;
        const std::vector<History::Entry> entries = commit.entries(writing.theirs);
        if (!entries.empty())
            pending = m_log.begin(writing.before, writing.written, entries);
    };
    request.landed = [&] {
        // Nothing is pending when the commit brought no entries, and entries that were not
        // recorded must not be counted as landed.
        if (pending && pending->recorded)
            m_log.landed(*pending);
    };
    const SharedSave::Result result = SharedSave::Save(request);
    ListTypes::Saved saved;
    saved.outcome = result.outcome;
    saved.rows = result.rows;
    saved.loaded = result.loaded;
    saved.contested = result.contested;
    saved.holder = result.holder;
    saved.abandoned = result.abandoned;
    saved.freedInMilliseconds = result.freedInMilliseconds;
    // Looked at apart from the outcome, so the caller has to read the failure even beside an
    // outcome that is not Failed.
    if (result.lockObstacle != SaveLock::Obstacle::None) {
        StoreFailure failure;
        failure.kind = StoreFailure::Kind::LockObstructed;
        failure.obstacle = result.lockObstacle;
        failure.lockFile = QFileInfo(result.lockPath).fileName();
        failure.name = m_name;
        saved.failure = failure;
    }
    switch (result.outcome) {
    case SharedSave::Outcome::Saved:
    case SharedSave::Outcome::Merged:
        m_loadedExisted = true;
        m_loaded = result.loaded;
        m_watch.setRows(m_loaded);
        m_watch.forget();
        m_log.opened(m_loaded);
        WorkingCopy::Remove(m_path);
        break;
    // The base moves on as after a merge, but the working copy stays, because the contested
    // changes still have to be settled.
    case SharedSave::Outcome::Contested:
        m_loadedExisted = true;
        m_loaded = result.loaded;
        m_watch.setRows(m_loaded);
        m_watch.forget();
        m_log.opened(m_loaded);
        break;
    // The base stays too, so another try merges against the same loaded rows.
    case SharedSave::Outcome::Gone:
    case SharedSave::Outcome::Busy:
    case SharedSave::Outcome::Failed:
        break;
    }
    return saved;
}

bool FolderBackend::keepCopy(RowMerge::Identity identity, const QList<QByteArray>& records)
{
    // The version ties the records to the state of the file they were made against, which a later
    // recovery needs to know.
    return WorkingCopy::WriteRecords(m_path, identity, records, m_watch.version());
}

void FolderBackend::dropCopy()
{
    WorkingCopy::Remove(m_path);
}

QList<WorkingCopy::Copy> FolderBackend::leftBehind()
{
    return WorkingCopy::Abandoned(m_path);
}

void FolderBackend::discard(const WorkingCopy::Copy& copy)
{
    WorkingCopy::Discard(copy);
}

QList<WorkingCopy::Held> FolderBackend::heldOf(QByteArrayView seat, RowMerge::Identity identity)
{
    return WorkingCopy::HeldOf(m_path, seat, identity);
}
