#pragma once

#include "core/rows/RowList.h"
#include "core/sharing/RowMerge.h"
#include "core/sharing/WorkingCopy.h"
#include "core/sharing/SaveOutcome.h"
#include "core/store/StoreFailure.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

/// What the list session and the stores beneath it hand each other and the
/// screens: values only, the same whatever store keeps the list.
namespace ListTypes {

/// Another desk or window that has the list open.
struct Visitor {
    QString host;
    QDateTime since;
    /// Another program of this very workstation, not another workstation.
    bool thisWorkstation = false;
};

struct Opened {
    enum class Status {
        Loaded,    // rows holds the list
        Missing,   // nobody has saved it yet: an empty list (the seat list only)
        Unreadable // it exists but cannot be read: nothing may be written over it
    };
    Status status = Status::Unreadable;
    RowList rows;
    /// Why it is unreadable: the file layer's or the server's facts.
    std::optional<StoreFailure> failure;
    /// Read with the list, as one step: the other desks and windows that
    /// have it open, and this workstation's copies of changes left by
    /// programs that stopped.
    QList<Visitor> others;
    QList<WorkingCopy::Copy> leftBehind;
};

/// A change this desk saved, and was told was saved, that the store no
/// longer has: lost with a server whose standby took its place before it
/// had received the save, or undone by a restore of an older backup. It
/// comes back as an unsaved change of the screen.
struct LostChange {
    /// The row as it was before the change (empty for a row this desk added).
    QString before;
    /// The row as this desk saved it (empty when it deleted the row).
    QString after;
    bool deleted = false;
};

/// How the list kept now stands to the version a desk holds: a later
/// version of it, or another history (replaced): what the desk held is not
/// in the list's history there, and the saves of this desk (Saved::stamp)
/// that the store no longer has are lost.
struct Since {
    bool replaced = false;
    std::vector<qint64> lost;
};

/// What other desks saved, as a look read it and before it is taken in: read
/// off the screen's thread, taken in on it with the rows shown then.
struct Incoming {
    RowList rows;
    Since since;
    /// Which version the session held when the look began: what it read is
    /// taken in only over that one (ListSession).
    int held = 0;
};

/// Changes of this workstation that nobody saved, left by a program that
/// stopped (a crash, a power cut, a kill) while it had the list open.
struct Recovery {
    QDateTime written;
    int changedRows = 0;
    int id = 0;
};

/// Another desk's unsaved change of a seat: it holds the seat until it
/// saves, and the first save wins.
struct Hold {
    QString host;
    bool thisWorkstation = false; // another window of this workstation
    bool deleted = false;
    QString row; // the seat's row on that desk, unless deleted
};

/// The rows a screen shows once something from elsewhere came in, and the
/// seats of its own changes that clash with it (shown in the other desk's
/// version, as after a save).
struct Update {
    RowList rows;
    QList<RowMerge::Contest> contested;
    /// The list kept was not a later version of the one loaded here (a
    /// standby taking its server's place, a restore): it was read whole.
    bool replaced = false;
    /// This desk's saved changes that the list kept no longer has, shown
    /// again as unsaved changes (save the others contested).
    QList<LostChange> lost;
};

/// What came of creating an event, and of deleting one.
enum class Created { Created, AlreadyUsed, Refused, Failed };
enum class Deleted { Deleted, AlreadyGone, ReadOnly, InUse, Busy, Failed };

struct SaveOptions {
    /// The user agreed to create again a list deleted meanwhile.
    bool recreate = false;
    /// How long to wait for another desk's save.
    int waitMilliseconds = 2000;
};

using Outcome = SaveOutcome;

struct Saved {
    Outcome outcome = Outcome::Failed;
    /// What the screen shows from now on (the merged list when merged or contested).
    RowList rows;
    /// What the screen counts as loaded from now on: what was written, or the
    /// version a contested merge was made against.
    RowList loaded;
    QList<RowMerge::Contest> contested;
    /// Busy: the workstation saving it, when it says; whether it looks
    /// abandoned (its save stopped half-way), and roughly how long until it
    /// is freed if it stays as it is.
    QString holder;
    bool abandoned = false;
    int freedInMilliseconds = 0;
    /// Failed: why, when the store can say more than that it failed.
    std::optional<StoreFailure> failure;
    /// Saved or merged, with something the person must know all the same (a
    /// commit its server's standby did not confirm in time).
    std::optional<StoreFailure> notice;
    /// Saved or merged: the store's own name for this save, by which it may
    /// later find the save gone; 0 when it keeps none (a folder).
    qint64 stamp = 0;
    /// As for Update: the list kept was found not to be a later version of
    /// the one loaded, and this desk's saved changes it no longer had were
    /// brought onto it with the screen's (and written with them, unless
    /// contested).
    bool replaced = false;
    QList<LostChange> lost;
};

} // namespace ListTypes
