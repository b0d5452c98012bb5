#pragma once

#include "core/rows/RowList.h"
#include "core/sharing/RowMerge.h"
#include "core/sharing/SaveOutcome.h"
#include "core/store/StoreFailure.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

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
};

} // namespace ListTypes
