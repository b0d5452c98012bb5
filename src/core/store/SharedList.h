#pragma once

#include "core/files/FileStore.h"
#include "core/rows/RowList.h"
#include "core/sharing/Presence.h"
#include "core/sharing/RowMerge.h"
#include "core/sharing/SharedSave.h"
#include "core/sharing/StoreFailure.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

/// One list, the master seat list or an event, as a screen holds it while
/// other desks may change it too. A screen talks to this and to nothing
/// else about its list: a file of the program folder (FolderList) and the
/// rows of a database server are two kinds of it.
///
/// The list keeps the version the screen loaded; everything the screen did
/// since is the difference between that version and the rows it shows.
class SharedList : public QObject {
    Q_OBJECT
public:
    enum class Kind { SeatList, Event };

    struct Opened {
        enum class Status {
            Loaded,    // rows holds the list
            Missing,   // nobody has saved it yet: an empty list (the seat list only)
            Unreadable // it exists but cannot be read: nothing may be written over it
        };
        Status status = Status::Unreadable;
        RowList rows;
        /// Unreadable on a server: which server, and why.
        std::optional<StoreFailure> failure;
        /// Unreadable in a folder: why the file was refused.
        FileStore::ReadFailure refused;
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
    /// seats of its own changes that clash with it (shown in the other
    /// desk's version, as after a save).
    struct Update {
        RowList rows;
        QList<RowMerge::Contest> contested;
    };

    struct SaveOptions {
        /// The user agreed to create again a list deleted meanwhile.
        bool recreate = false;
        /// How long to wait for another desk's save.
        int waitMilliseconds = SharedSave::LockWaitMilliseconds;
    };

    explicit SharedList(Kind kind, QObject* parent = nullptr) : QObject(parent), m_kind(kind) {}

    Kind kind() const { return m_kind; }
    RowMerge::Identity identity() const
    {
        return m_kind == Kind::SeatList ? RowMerge::Identity::WholeRow : RowMerge::Identity::SeatField;
    }

    /// Loads the list and marks it as open here.
    virtual Opened open() = 0;
    /// The other desks and windows that have it open now.
    virtual QList<Presence::Visitor> others() = 0;

    /// Changes left by programs of this workstation that stopped, newest first.
    virtual QList<Recovery> recoverable() = 0;
    /// Brings a recovery's changes to shown (the list as loaded now), seat by
    /// seat as a save would; the changes become this screen's own.
    virtual Update recover(const Recovery& recovery, const RowList& shown) = 0;
    /// Gives a recovery up for good.
    virtual void discard(const Recovery& recovery) = 0;

    /// The screen's rows changed: kept as this desk's unsaved changes.
    virtual void changed(const RowList& shown) = 0;
    /// Another desk's unsaved change of the seat at position of shown.
    virtual std::optional<Hold> heldElsewhere(const RowList& shown, int position) = 0;
    /// What another desk saved for the seat at position of shown since this
    /// screen loaded the list: the contest a change of it would meet.
    virtual std::optional<RowMerge::Contest> changedElsewhere(const RowList& shown, int position) = 0;
    /// Looks for what other desks saved; when there is something, brings it
    /// into shown, keeping this screen's own changes, and counts the saved
    /// version as loaded from then on. Cheap when nothing changed.
    virtual std::optional<Update> takeInChanges(const RowList& shown) = 0;

    /// Saves shown, merged with what other desks saved meanwhile.
    virtual SharedSave::Result save(const RowList& shown, const SaveOptions& options) = 0;
    /// The screen leaves the list: its unsaved changes are given up.
    virtual void close() = 0;

    /// The version the screen loaded (or last saved or took in).
    virtual const RowList& loaded() const = 0;
    /// Whether shown differs from what was loaded.
    bool hasUnsavedChanges(const RowList& shown) const { return !SharedSave::SameRows(loaded(), shown); }

signals:
    /// Another desk saved the list; takeInChanges brings it in.
    void savedElsewhere();

private:
    Kind m_kind;
};
