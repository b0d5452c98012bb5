#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cerrno>
#include <functional>
#include <optional>
#include <vector>

/// The one way Velmora reads and replaces its files. Data files are regular
/// files: a link or a special file (a FIFO, a device) is refused, never
/// followed or waited on. A file is replaced whole or not at all, through a
/// temporary file of its own beside it.
namespace FileStore {

/// Every file Velmora keeps beside a data file (temporary, lock, presence)
/// starts with this, so they are told from data files and never listed.
inline constexpr char SidePrefix[] = ".~vlm-";

/// The path of a file kept beside a data file: the side prefix, 16 hex digits
/// of a hash of the data file's name (letter case ignored, since the folder
/// may live on a file system that ignores it) and the suffix, e.g. ".tmp".
/// The name is at most 32 bytes whatever the data file's name.
QString SideFilePath(const QString& dataPath, QStringView suffix);
/// A name starting with the side prefix in any letter case: on a file system
/// that ignores case, ".~VLM-" is the same file.
bool IsSideFileName(QStringView fileName);

/// Why a file could not be read: the fact alone, for a window to word (with
/// what to do about it) in its own language.
struct ReadFailure {
    enum class Cause {
        None,
        Missing,      // nothing stands at the path
        Link,         // a link, which is never followed out of the folder
        Special,      // not a regular file: a folder, a FIFO, a device, a socket
        TooLarge,     // more bytes than the reader takes: limit
        TextAfterNul, // a list with text after a NUL, whose rows a save would drop
        Denied,       // no permission to read it
        System,       // any other refusal of the system or the disk: code
    };
    Cause cause = Cause::None;
    /// The system's error number (Denied, System).
    int code = 0;
    /// The most bytes taken (TooLarge).
    qint64 limit = 0;

    bool failed() const { return cause != Cause::None; }
};

/// Why a file could not be written (or made): the fact alone, for a window
/// to word. The file stays as it was.
struct WriteFailure {
    enum class Cause {
        None,
        Link,        // a link, which is never written through
        Special,     // not a regular file: a folder, a FIFO, a device, a socket
        ReadOnly,    // nobody may write it (no write bit, or no permission)
        LockLost,    // the save lock passed to another workstation during the write
        PathTooLong, // a path longer than a list file's may be: limit characters
        System,      // any other refusal of the system or the disk: code
        // A file the user chose (an export):
        NoName,    // no file name, only a folder
        Reserved,  // a name the program keeps for its own side files
        NoFolder,  // the folder is not there
        IsFolder,  // a folder stands under that name
    };
    Cause cause = Cause::None;
    /// The system's error number (System).
    int code = 0;
    /// The most characters a path may have (PathTooLong).
    int limit = 0;

    bool failed() const { return cause != Cause::None; }
};

/// A regular file opened for reading without following a link and without
/// blocking on a FIFO; closed when destroyed.
class Reader {
public:
    Reader() = default;
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    /// False when the path is missing, is a link or anything but a regular
    /// file, or cannot be opened; failure() says which.
    bool open(const QString& path);
    /// The size when it was opened.
    qint64 size() const { return m_size; }
    /// Reads up to max bytes; 0 at the end, -1 on an error (failure() says it).
    qint64 read(char* data, qint64 max);
    /// Why the last open or read failed (Cause::None after a success).
    const ReadFailure& failure() const { return m_failure; }

private:
    int m_fd = -1;
    qint64 m_size = 0;
    ReadFailure m_failure;
};

/// The whole content of a regular file, refused when it holds more than
/// maxSize bytes (TooLarge, limit maxSize). A missing file is a failure too.
std::optional<QByteArray> ReadAll(const QString& path, qint64 maxSize, ReadFailure* failure = nullptr);

/// Whether anything (a file, a link, a folder) stands at path.
bool Exists(const QString& path);

/// Makes a system call again for as long as a signal interrupts it.
template <class Call> auto Retry(Call call)
{
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

/// Hands the writer one piece of the new content after another; false when
/// a piece could not be written.
using Sink = std::function<bool(const char* data, qsizetype size)>;

/// Replaces the file at path with what produce writes, or leaves it exactly
/// as it was. Refuses a path that is a link or not a regular file, and a
/// file nobody may write to (even when running as root). The new file keeps
/// the old one's permissions, and its owner when running as root.
///
/// Each call writes a temporary file of its own beside the data file (a
/// side file ending "-<6 hex digits>.t", made exclusively) and never touches
/// another writer's, so overlapping writers of one file cannot publish each
/// other's half-written content.
/// On failure, failure receives why (nothing, when produce gave up on its
/// own rather than for a piece the sink could not write).
bool Replace(const QString& path, const std::function<bool(const Sink&)>& produce,
             WriteFailure* failure = nullptr);
bool Replace(const QString& path, const QByteArray& bytes, WriteFailure* failure = nullptr);
/// As Replace, for a file the user chose anywhere outside the program folder
/// (an export): the same temporary file, sync and rename, and the same
/// refusals at the target (a link, a special file, a file nobody may write),
/// and also no file name, a name that the program keeps for its own side
/// files, a folder that is not there, and a name that is a folder; each told
/// with its cause.
bool ReplaceChosen(const QString& path, const std::function<bool(const Sink&)>& produce,
                   WriteFailure* failure = nullptr);
/// As Replace, for a side file that only says something while its writer
/// runs (a presence mark, judged by its process): written and renamed the
/// same way, so no reader ever sees it half-written, but neither it nor its
/// folder is synced, so opening a list never waits for the disk (or for a
/// file server's round trip) on its account.
bool ReplaceUnsynced(const QString& path, const QByteArray& bytes, WriteFailure* failure = nullptr);
/// As Replace, for a side file that must outlive its writer's process but
/// should not keep a screen waiting for the disk (a screen's working copy):
/// written and renamed before it returns, so a process killed the moment
/// after leaves it whole, then its data and its folder are synced by a
/// thread of the file layer, some 20 ms later (once the writer has done
/// with what follows the write, and a burst of writes synced once). Only a
/// power cut in those milliseconds, or before the sync ends, may lose it.
bool ReplaceSyncedLater(const QString& path, const QByteArray& bytes, WriteFailure* failure = nullptr);
/// How a held side file reaches the disk: synced before its rename, synced
/// a moment later (as ReplaceSyncedLater), or left to the system.
enum class HeldSync { Now, Later, Never };
/// Replaces a side file that says its writer is alive for as long as the
/// writer keeps it open (a working copy, a presence mark), and returns its
/// descriptor, open for writing, or -1. A byte of the file stays locked
/// through that descriptor, taken before the rename publishes the name, so
/// a reader never finds the file unheld while its writer runs; closing the
/// descriptor, or the writer's end however it comes, lets it go. Unlike a
/// process id, a lock cannot pass to another program by chance.
int ReplaceHeld(const QString& path, const QByteArray& bytes, HeldSync sync, WriteFailure* failure = nullptr);
/// Takes that hold through a descriptor already open for writing (a file
/// made some other way); false when the file system keeps no locks.
bool Hold(int fd);
/// Whether the side file at path is held by a writer now; nothing when the
/// file is not there or its file system cannot tell (it keeps no locks).
std::optional<bool> HeldByWriter(const QString& path);
/// Hands a file already in place (written in place by its one writer) to
/// the same thread, to have its data and its folder synced.
void SyncLater(const QString& path);
/// Returns once every sync handed over by ReplaceSyncedLater and SyncLater
/// so far is done, starting those still held back at once.
void WaitForLaterSyncs();

/// Held, on the thread that writes, by a writer for as long as it holds the
/// save lock of the data file at dataPath. While it lives, Replace of that
/// file on this thread:
/// - calls keepAlive every few megabytes written and once more before the
///   rename; keepAlive refreshes the lock, and false from it means the lock
///   was lost, so the write is given up and the file left as it was;
/// - removes the temporary files that writers killed half-way left beside
///   it, once older than staleMilliseconds by the file system's own clock
///   (their time against that of the new temporary file; never this
///   workstation's clock, which may disagree with the file server's).
class LockedWrite {
public:
    LockedWrite(const QString& dataPath, int staleMilliseconds, std::function<bool()> keepAlive = {});
    ~LockedWrite();
    LockedWrite(const LockedWrite&) = delete;
    LockedWrite& operator=(const LockedWrite&) = delete;

    /// The innermost one of this thread for the data file at path, if any.
    static const LockedWrite* Find(const QString& path);
    int staleMilliseconds() const { return m_staleMilliseconds; }
    /// False when the lock was lost.
    bool keepAlive() const { return !m_keepAlive || m_keepAlive(); }

private:
    QString m_side;
    int m_staleMilliseconds;
    std::function<bool()> m_keepAlive;
    const LockedWrite* m_outer;
};

/// Creates a new empty file; fails when anything already stands at path.
bool CreateNew(const QString& path, WriteFailure* failure = nullptr);

/// The time of the file system that holds folder, in milliseconds since
/// 1970, read off a file made there for the moment: the clock against which
/// the times of the files there compare, whatever this workstation's clock
/// says. Nothing when no file can be made there.
std::optional<qint64> FileSystemNow(const QString& folder);
/// A file's modification time in milliseconds since 1970, by the clock of
/// its file system; nothing when it cannot be read.
std::optional<qint64> ModifiedAt(const QString& path);

/// Lets tests make the file layer fail like a full disk, a pulled USB stick
/// or a locked share: every operation of a save (open, write, flush, rename,
/// lock) is counted, and the one chosen fails.
namespace Faults {
enum class Operation { Open, Write, Flush, Rename, Lock };
/// The n-th operation from now fails (1 is the next one); 0 fails none.
void FailAt(int n);
/// Operations counted since the last FailAt.
int Count();
/// Called by the file layer before each operation: true means fail it.
bool Hit(Operation operation);
/// Starts a record, on this thread, of the operations the file layer is
/// about to do (Flush is the sync of the temporary file's data), so a test
/// can check their order.
void StartRecording();
/// The operations of this thread since StartRecording, in order; ends the record.
std::vector<Operation> Recorded();
} // namespace Faults

/// Lets tests interleave writers at chosen points.
namespace Seam {
/// Called on this thread by Replace once the temporary file is written,
/// flushed and closed, just before it is renamed over the data file; an
/// empty function removes it.
void SetBeforeRename(std::function<void(const QString& temporaryPath)> hook);
/// Called, on the file layer's own thread, after each sync that
/// ReplaceSyncedLater handed over, with the path synced; an empty function
/// removes it.
void SetLaterSynced(std::function<void(const QString& path)> hook);
} // namespace Seam

} // namespace FileStore
