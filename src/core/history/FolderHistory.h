#pragma once

#include "core/history/HistoryEntry.h"
#include "core/history/HistoryRecords.h"
#include "core/rows/RowList.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <vector>

/// A list's history in a program folder: files beside the list, named by
/// the rule for side files (FileStore::SideFilePath), so they follow the
/// list's name in any letter case and never pass for a list.
///
/// - "<side>-<workstation>.hi", one per workstation (six hex digits of its
///   name, letter case ignored): each save's stamp and entries are appended
///   to the file of the workstation that saved, as checksummed frames
///   (HistoryFrames.h). A file is only ever appended to, and only under the
///   list's save lock, so no two writers append to one file at once.
/// - "<side>.hs", the seal: which save wrote the list as it stands. It has
///   two slots, written in turn and each checksummed, so a write cut short
///   leaves the one before.
///
/// A change is in the history if and only if it is in a saved list: a save
/// appends its entries, then marks itself pending in the seal (with the
/// fingerprint of the rows it is about to write), and only then is the list
/// file renamed into place; afterwards the seal names it as landed. A save
/// whose list never landed is pending at most, and the list on disk does
/// not have its fingerprint: its entries are never shown. A desk killed
/// after the rename leaves its save pending, and the list has its
/// fingerprint: it counts as landed, for the readers and for the next save,
/// which names it as the save it follows. Every save names the one it
/// follows, so the history is read back from the seal's save, one save to
/// the one before, whatever the workstations' clocks say.
namespace History {

namespace Folder {
/// This workstation's history file beside listPath.
QString FilePath(const QString& listPath, const QString& host);
QString SealPath(const QString& listPath);
/// Every workstation's history file beside listPath, by name (letter case
/// ignored, as a share may have changed it).
QStringList Files(const QString& listPath);
/// Removes the list's history (its files, then its seal): a deleted list
/// takes its history with it, and a new list of the same name starts with
/// none. Links are removed, never followed. False when something stayed.
bool RemoveBeside(const QString& listPath);
} // namespace Folder

/// What the seal says: the save that landed last, and a save that may
/// have landed after it (begun, its list perhaps renamed into place).
struct Seal {
    /// How many saves before the last landed the seal keeps.
    static constexpr int Earlier = 16;

    quint64 sequence = 0;
    quint64 landed = 0;
    quint64 landedFingerprint = 0;
    quint64 pending = 0;
    quint64 pendingFingerprint = 0;
    /// The saves that landed before landed, newest first.
    std::vector<quint64> earlier;

    /// The save that wrote a list whose rows have fingerprint (0: unknown).
    quint64 headFor(quint64 fingerprint) const
    {
        return pending != 0 && fingerprint == pendingFingerprint ? pending : landed;
    }
    /// landed becomes the save before id, which lands.
    void land(quint64 id, quint64 fingerprint);
};
enum class SealState { Read, Missing, Unreadable };
/// The seal beside listPath: the newest sound slot.
std::optional<Seal> ReadSeal(const QString& listPath, SealState* state = nullptr);

/// Why a history could not be written, for the caller to say.
struct WriteFailure {
    enum class Cause : quint8 {
        None,
        Link,            // a link stands where a history file goes
        NotAFile,        // something that is no file stands there
        SealNotOpen,     // the seal was not held open
        FileFull,        // this workstation's history file has reached 4 GB
        RestoreTooLarge, // the history brought in passes 4 GB for one workstation
        System,          // the system refused: code (errno) says why
    };
    Cause cause = Cause::None;
    int code = 0;

    bool failed() const { return cause != Cause::None; }
};

/// Writes one list's saves into its history, this workstation's file.
/// Called by the session under the list's save lock, in this order:
///
///     History::FolderLog log(path);                        // with the list's session
///     log.opened(loaded);                                   // at opening, and after a take-in
///     auto pending = log.begin(onDisk, written, entries);  // before the list is written
///     ... the list file is written and renamed into place ...
///     log.landed(pending);                                  // once it is
///
/// begin() writes nothing when there are no entries. It never stops the
/// save: when it cannot write, pending says why and records nothing, and the
/// save goes on without history. landed() may fail or never come (the desk
/// killed): the save still counts as landed, since the list holds its rows.
class SealFile;

class FolderLog {
public:
    explicit FolderLog(QString listPath, Desk desk = Desk::This());

    /// The rows as loaded (at opening, after a save or a take-in): a save's
    /// fingerprints then cost only the rows it changed.
    void opened(const RowList& loaded);

    struct Pending {
        SaveStamp stamp;
        /// The entries are in the history and the save is pending in the seal.
        bool recorded = false;
        /// Why not, when it is not (none when a test's seam stopped it).
        WriteFailure failure;
        /// The seal, held open from begin() to landed().
        std::shared_ptr<SealFile> seal;
    };
    /// onDisk: the list as it stands before this save (read under the lock:
    /// the rows loaded, when the file still holds them); written: the rows
    /// about to be written; entries: Derive() of this desk's own changes.
    Pending begin(const RowList& onDisk, const RowList& written, const std::vector<Entry>& entries);
    /// The list file is in place: the save is landed.
    bool landed(const Pending& pending, WriteFailure* failure = nullptr);

private:
    quint64 fingerprint(const RowList& rows);

    QString m_listPath;
    Desk m_desk;
    // The rows of the file last loaded, and their sum.
    RowList m_pristine;
    Records::RowSum m_pristineSum;
    // Summed on a worker from the opening on; the first save that needs the
    // sum waits for it.
    std::future<Records::RowSum> m_summing;
    bool m_knowsPristine = false;
};

/// Writes saves made elsewhere (a server's history, exported) beside a list
/// that has no history yet, oldest first, each following the one before,
/// each in the file of the workstation that made it; finish() seals the
/// last as the save that wrote the list's rows.
class FolderRestore {
public:
    explicit FolderRestore(QString listPath);
    ~FolderRestore();
    FolderRestore(const FolderRestore&) = delete;
    FolderRestore& operator=(const FolderRestore&) = delete;

    bool add(SaveStamp stamp, const std::vector<Entry>& entries, WriteFailure* failure = nullptr);
    /// rows: the list as written beside the history.
    bool finish(const RowList& rows, WriteFailure* failure = nullptr);
    int saves() const { return m_saves; }

private:
    QString m_listPath;
    std::map<QString, int> m_files; // path -> descriptor
    std::map<QString, qint64> m_sizes;
    quint64 m_last = 0;
    std::vector<quint64> m_earlier;
    int m_saves = 0;
};

/// Lets tests stop a save where a desk killed at that moment would.
namespace Seam {
/// Called after each step of FolderLog::begin (1: entries appended, 2: seal
/// marked pending); false leaves everything as it stands then and returns,
/// as a killed desk would. An empty function removes it.
void SetAfterStep(std::function<bool(int step)> hook);
} // namespace Seam

} // namespace History
