#pragma once

#include "core/history/HistoryEntry.h"
#include "core/sharing/WorkingCopy.h"
#include "core/store/ListTypes.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>
#include <vector>

/// Where one list is kept, as the list session (ListSession) needs it: what
/// a folder and a server each do, and nothing the two could do alike. The
/// backend holds one version of the list, the one the session loaded (read,
/// saved or taken in since), and tells the session's rows against it.
class ListBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// Reads the list, holds that version, and marks it as open here.
    virtual ListTypes::Opened open() = 0;
    /// Leaves the list: its mark and this desk's working copy go.
    virtual void close() = 0;
    /// The other desks and windows that have the list open now.
    virtual QList<ListTypes::Visitor> others() = 0;

    /// The rows another desk saved since the version held, now held
    /// instead; nothing when nobody saved (cheap then).
    virtual std::optional<RowList> takeIn() = 0;
    /// The rows as saved now, when another desk saved since the version
    /// held; nothing otherwise. The version held stays.
    virtual std::optional<RowList> peek() = 0;

    struct Commit {
        const RowList& shown;
        ListTypes::SaveOptions options;
        /// Brings this screen's changes onto what another desk saved since:
        /// the rows to write, or the contests that stop the save.
        std::function<RowMerge::Result(const RowList& theirs)> merge;
        /// The history entries of this screen's own changes, given the rows
        /// of another desk's save the write replaces, when it merged one.
        std::function<std::vector<History::Entry>(const RowList* theirs)> entries;
    };
    /// Saves shown over the version held, or, when another desk saved since,
    /// what merge makes of its rows, as one step no other save comes between,
    /// and with them the history of the changes (entries): a history entry
    /// stands for a change exactly when the list that holds it landed.
    /// Saved or merged, the rows written are held and the working copy goes;
    /// contested, the other desk's version is held.
    virtual ListTypes::Saved commit(const Commit& commit) = 0;

    /// Keeps this desk's unsaved changes, as working-copy records, against
    /// the version held; false when they could not be kept (the screen goes
    /// on: the copy is a safeguard).
    virtual bool keepCopy(RowMerge::Identity identity, const QList<QByteArray>& records) = 0;
    virtual void dropCopy() = 0;
    /// Copies of this workstation whose programs stopped, newest first.
    virtual QList<WorkingCopy::Copy> leftBehind() = 0;
    virtual void discard(const WorkingCopy::Copy& copy) = 0;
    /// What other desks' copies hold of the loaded rows named seat.
    virtual QList<WorkingCopy::Held> heldOf(QByteArrayView seat, RowMerge::Identity identity) = 0;

signals:
    /// Another desk saved the list (as far as the store is told at once).
    void savedElsewhere();
};
