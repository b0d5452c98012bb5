#pragma once

#include "core/files/FileStore.h"
#include "core/files/SaveLock.h"
#include "core/sharing/RowMerge.h"
#include "core/sharing/SaveOutcome.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/// Saving a list file that other workstations of the network may save too.
/// A short lock beside the file lets one save at a time; under it the file
/// is read again and compared with what the screen loaded, and another
/// workstation's changes are merged in rather than written over.
namespace SharedSave {

/// A lock seen unchanged this long was left by a workstation that stopped
/// while saving (a save of a million rows takes well under a second).
inline constexpr int StaleLockMilliseconds = SaveLock::DefaultStaleMilliseconds;
/// How long a save waits for another workstation's save before asking.
inline constexpr int LockWaitMilliseconds = SaveLock::DefaultWaitMilliseconds;

/// The lock beside a data file, named by the rule for files beside it.
QString LockPath(const QString& dataPath);

using Outcome = SaveOutcome;

struct Result {
    Outcome outcome = Outcome::Failed;
    /// What the screen shows from now on (the merged list when merged or contested).
    RowList rows;
    /// What the screen counts as loaded from now on: what was written, or the
    /// disk version a contested merge was made against.
    RowList loaded;
    QList<RowMerge::Contest> contested;
    /// The workstation that holds the lock (Busy); empty when its lock does not say.
    QString holder;
    /// Busy: the lock looks abandoned (unchanged all the time the save
    /// waited, or its process gone), and roughly how long until it is
    /// judged stale and taken over, if it stays as it is.
    bool abandoned = false;
    int freedInMilliseconds = 0;
    /// Failed: the step that failed, and the file layer's finding there.
    enum class Step {
        None,
        Lock,  // the save lock could not be made (lockObstacle may say what is in its place)
        Read,  // the file could not be read again: read
        Write, // the file could not be written: write
    };
    Step failedAt = Step::None;
    FileStore::ReadFailure read;
    FileStore::WriteFailure write;
    /// Failed because something else stands where the save lock goes: what,
    /// and the lock's path.
    SaveLock::Obstacle lockObstacle = SaveLock::Obstacle::None;
    QString lockPath;
};

struct Request {
    QString path;
    /// The rows the screen loaded, and whether the file existed then (a
    /// missing file counts as an empty list).
    RowList loaded;
    bool loadedExisted = true;
    /// The rows the screen shows now.
    RowList shown;
    /// The user agreed to create again a file deleted meanwhile.
    bool recreate = false;
    /// What names a seat in this list: an event's seat field, or the seat
    /// list's whole row.
    RowMerge::Identity identity = RowMerge::Identity::SeatField;
    /// How long to wait for another workstation's save (longer on a retry).
    int waitMilliseconds = LockWaitMilliseconds;
    /// Brings the screen's changes onto what another workstation saved since
    /// loading: the merge of loaded, shown and theirs when not given.
    std::function<RowMerge::Result(const RowList& theirs)> merge = {};

    /// What a save is about to write, under the lock: the list as it stands
    /// before (the rows loaded, when the file still holds them; none, when
    /// the file is made anew), the rows about to be written, and the rows of
    /// another workstation's save the write replaces, when it merged one.
    struct Writing {
        const RowList& before;
        const RowList& written;
        const RowList* theirs;
    };
    /// Told just before the rows are written, and once they are in place:
    /// what must be written with a save (its history) is written around it.
    std::function<void(const Writing& writing)> writing = {};
    std::function<void()> landed = {};
};

Result Save(const Request& request);

/// Rows equal but for trailing blanks, which a save and a load drop.
bool SameRows(const RowList& a, const RowList& b);

/// Notices cheaply that another workstation saved a list file: the file is
/// read again only when its size, time or identity changed since the last look.
class DiskWatch {
public:
    /// Starts watching path, whose rows are loaded (call before loading them).
    void start(const QString& path, const RowList& loaded);
    /// The rows loaded after start: the file's status was taken before.
    void setRows(const RowList& loaded) { m_rows = loaded; }
    /// Reads the file again at the next look, whatever its status says (after
    /// a save, whose status was not taken under its lock).
    void forget()
    {
        m_taken.clear();
        m_read.clear();
    }
    /// The rows on disk as of now (the loaded rows while the file is
    /// unchanged). A look only: what was taken in stays as it was.
    const RowList& rows();
    /// The rows on disk as of now, taken in: changed() is false until the
    /// file changes again.
    const RowList& take();
    /// Whether the file's status changed since it was loaded or last taken
    /// in, without reading it.
    bool changed() const { return stamp() != m_taken; }
    /// The file's status when it was loaded or last taken in: its identity,
    /// size and times.
    QByteArray version() const { return m_taken; }

private:
    QByteArray stamp() const;

    QString m_path;
    QByteArray m_taken; // the status of the version loaded or taken in
    QByteArray m_read;  // the status of m_rows
    RowList m_rows;
};

/// What another workstation saved for the seat of the row at position of
/// shown, when it differs from what this screen loaded for that seat: the
/// contest a save would meet if this screen changed the seat.
std::optional<RowMerge::Contest>
ChangedElsewhere(const RowList& loaded, const RowList& shown, int position, const RowList& onDisk,
                 RowMerge::Identity identity = RowMerge::Identity::SeatField);

/// Lets a benchmark measure a save without the check (lock, read, compare).
namespace Seam {
void SetCheckEnabled(bool enabled);
/// Lets a test see a lock left by a stopped save freed sooner (0: as shipped).
void SetStaleMilliseconds(int milliseconds);
} // namespace Seam

} // namespace SharedSave
