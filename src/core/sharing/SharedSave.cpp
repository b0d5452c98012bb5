/*
 * Saves a screen's rows to a list file that other workstations may write too, and tells a screen
 * what they have written. Save holds the lock beside the file while it compares the disk with the
 * rows the screen loaded, then writes the screen's rows or a merge, or returns an outcome with
 * nothing written. Its writes all go through one helper, which runs the caller's callbacks around
 * them. Between saves, DiskWatch rereads the file when its status changes, and ChangedElsewhere
 * checks one row against what was read.
 */
#include "SharedSave.h"

#include "core/files/FileStore.h"
#include "core/files/SaveLock.h"
#include "core/rows/Rows.h"

#include <QFile>

#include <atomic>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

std::atomic<bool> s_checkEnabled{true};
std::atomic<int> s_staleMilliseconds{SharedSave::StaleLockMilliseconds};

// Whether the file still holds bytes, compared piece by piece in one reused
// buffer: the common case of a save costs one read of the file.
bool fileHolds(const QString& path, QByteArrayView bytes)
{
    FileStore::Reader file;
    if (!file.open(path) || file.size() != bytes.size())
        return false;
    static thread_local std::vector<char> buffer(256 * 1024);
    qsizetype compared = 0;
    for (;;) {
        const qint64 got = file.read(buffer.data(), qint64(buffer.size()));
        if (got < 0)
            return false;
        // End of file: the answer is yes only if all the expected bytes were seen. An empty file
        // matches empty bytes on the first read.
        if (got == 0)
            return compared == bytes.size();
        // The file can grow after the size check, so the length is tested first; otherwise memcmp
        // would run past the end of bytes.
        if (compared + got > bytes.size() ||
            std::memcmp(buffer.data(), bytes.data() + compared, size_t(got)) != 0)
            return false;
        compared += got;
    }
}

SharedSave::Result failed(SharedSave::Result::Step step)
{
    SharedSave::Result result;
    result.outcome = SharedSave::Outcome::Failed;
    result.failedAt = step;
    return result;
}

// On failure landed is not called, although writing already was. On success rows and loaded both
// become what was written, so the next save compares the disk with that. The references handed to
// writing are good only during the call.
SharedSave::Result write(const SharedSave::Request& request, const RowList& before, const RowList& rows,
                         SharedSave::Outcome outcome, const RowList* theirs = nullptr)
{
    if (request.writing)
        request.writing({before, rows, theirs});
    FileStore::WriteFailure refused;
    if (!Rows::SaveRows(request.path, rows, &refused)) {
        SharedSave::Result result = failed(SharedSave::Result::Step::Write);
        result.write = refused;
        return result;
    }
    if (request.landed)
        request.landed();
    SharedSave::Result result;
    result.outcome = outcome;
    result.rows = rows;
    result.loaded = rows;
    return result;
}

} // namespace

namespace SharedSave {

QString LockPath(const QString& dataPath)
{
    return SaveLock::PathFor(dataPath);
}

// Compares position by position, so the same rows in another order count as different. Lists
// sharing one source skip the row loop.
bool SameRows(const RowList& a, const RowList& b)
{
    if (a.sharesSourceWith(b))
        return true;
    if (a.count() != b.count())
        return false;
    for (int i = 0; i < a.count(); ++i)
        if (!RowMerge::SameRow(a, i, b, i))
            return false;
    return true;
}

Result Save(const Request& request)
{
    if (!s_checkEnabled)
        return write(request, request.loaded, request.shown, Outcome::Saved);

    // Held until Save returns, so the read, the merge, the write and both callbacks happen under
    // one lock.
    SaveLock lock(LockPath(request.path), s_staleMilliseconds);
    if (!lock.tryLock(request.waitMilliseconds)) {
        if (lock.error() != SaveLock::Error::Held) {
            Result result = failed(Result::Step::Lock);
            result.lockObstacle = lock.obstacle();
            result.lockPath = lock.path();
            return result;
        }
        Result result;
        result.outcome = Outcome::Busy;
        result.holder = lock.holder();
        result.abandoned = lock.looksAbandoned();
        result.freedInMilliseconds = lock.freedInMilliseconds();
        return result;
    }
    // A long write keeps the lock fresh, and what killed saves left is cleared.
    const FileStore::LockedWrite locked(request.path, s_staleMilliseconds,
                                        [&lock] { return lock.refreshIfDue(); });

    // Stays empty when the file is missing now and was missing at loading, so the comparison below
    // treats it as an empty list.
    RowList onDisk;
    if (FileStore::Exists(request.path)) {
        // A screen that changed nothing of what it loaded compares the file's
        // own bytes; otherwise the file is read as its rows.
        if (request.loaded.isSource() && fileHolds(request.path, request.loaded.sourceBytes()))
            return write(request, request.loaded, request.shown, Outcome::Saved);
        FileStore::ReadFailure refused;
        std::optional<RowList> rows = Rows::LoadRows(request.path, &refused);
        if (!rows) {
            Result result = failed(Result::Step::Read);
            result.read = refused;
            return result;
        }
        onDisk = std::move(*rows);
    } else if (request.loadedExisted && !request.recreate) {
        Result result;
        result.outcome = Outcome::Gone;
        result.rows = request.shown;
        result.loaded = request.loaded;
        return result;
    } else if (request.recreate) {
        return write(request, RowList(), request.shown, Outcome::Saved);
    }

    // The bytes may differ while the rows agree, for example in trailing blanks; no merge is
    // needed then.
    if (SameRows(onDisk, request.loaded))
        return write(request, onDisk, request.shown, Outcome::Saved);

    RowMerge::Result merged = request.merge ? request.merge(onDisk)
                                            : RowMerge::Merge(request.loaded, request.shown, onDisk, request.identity);
    if (!merged.contested.isEmpty()) {
        Result result;
        result.outcome = Outcome::Contested;
        result.rows = std::move(merged.rows);
        // The disk version becomes the loaded one, so if the file stays as it is, the next save
        // finds it equal and writes the screen's rows without merging again.
        result.loaded = std::move(onDisk);
        result.contested = std::move(merged.contested);
        return result;
    }
    return write(request, onDisk, merged.rows, Outcome::Merged, &onDisk);
}

void DiskWatch::start(const QString& path, const RowList& loaded)
{
    m_path = path;
    m_rows = loaded;
    // stamp() reads m_path, so the path must be set first.
    m_taken = stamp();
    m_read = m_taken;
}

// A missing file gives "-", so deletion and reappearance both count as changes. The result is
// never empty, which is why clearing the stamps in forget() forces a read.
QByteArray DiskWatch::stamp() const
{
    struct stat info {};
    if (::lstat(QFile::encodeName(m_path).constData(), &info) != 0)
        return QByteArray("-");
    // A save replaces the file, so its identity changes even where times are coarse.
    return QByteArray::number(qulonglong(info.st_ino)) + ' ' + QByteArray::number(qlonglong(info.st_size)) +
           ' ' + QByteArray::number(qlonglong(info.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(info.st_mtim.tv_nsec)) + ' ' +
           QByteArray::number(qlonglong(info.st_ctim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(info.st_ctim.tv_nsec));
}

const RowList& DiskWatch::rows()
{
    // Taken before the file is read: a save landing during the read leaves an older stamp here,
    // and the next look reads again.
    const QByteArray now = stamp();
    if (now != m_read) {
        m_read = now;
        if (std::optional<RowList> rows = Rows::LoadRows(m_path))
            m_rows = std::move(*rows);
    }
    return m_rows;
}

const RowList& DiskWatch::take()
{
    rows();
    // Copies the stamp that goes with the rows just looked at; a fresh one could hide a save made
    // since then.
    m_taken = m_read;
    return m_rows;
}

std::optional<RowMerge::Contest> ChangedElsewhere(const RowList& loaded, const RowList& shown, int position,
                                                  const RowList& onDisk, RowMerge::Identity identity)
{
    if (position < 0 || position >= shown.count() || SameRows(loaded, onDisk))
        return std::nullopt;
    // The loaded row the seat on screen came from, and what stands for it on disk.
    const int origin = RowMerge::OriginOf(loaded, shown, position, identity);
    if (origin < 0)
        return std::nullopt; // added on this screen: nobody else has it
    // Rows are matched by seat, not by position: if loaded row 3 now stands at 5 on disk with the
    // same content, the check below finds no contest. A negative value means the row is gone from
    // disk.
    const int now = RowMerge::Align(loaded, onDisk, identity).sideOf[size_t(origin)];
    if (now >= 0 && RowMerge::SameRow(loaded, origin, onDisk, now))
        return std::nullopt;
    RowMerge::Contest found;
    found.position = position;
    found.mine = shown.at(position);
    found.theirsDeleted = now < 0;
    if (now >= 0)
        found.theirs = onDisk.at(now);
    return found;
}

namespace Seam {
void SetCheckEnabled(bool enabled)
{
    s_checkEnabled = enabled;
}

void SetStaleMilliseconds(int milliseconds)
{
    s_staleMilliseconds = milliseconds > 0 ? milliseconds : StaleLockMilliseconds;
}
} // namespace Seam

} // namespace SharedSave
