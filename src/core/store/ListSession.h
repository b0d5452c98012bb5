#pragma once

#include "core/store/ListBackend.h"
#include "core/store/ListRef.h"
#include "core/store/ListTypes.h"

#include <QObject>

#include <map>
#include <memory>
#include <optional>

/// One list, the master seat list or an event, as a screen holds it while
/// other desks may change it too: the half of a shared list that does not
/// depend on where it is kept. A screen talks to this and to nothing else
/// about its list; a folder and a server are two backends beneath it.
///
/// The session keeps the version the screen loaded; everything the screen
/// did since is the difference between that version and the rows it shows,
/// row by row (RowMerge): kept as this desk's working copy after every
/// change, brought onto what other desks save (taken in while the screen is
/// open, merged when it saves), and offered back when a program that
/// stopped left it.
class ListSession : public QObject {
    Q_OBJECT
public:
    using Opened = ListTypes::Opened;
    using Recovery = ListTypes::Recovery;
    using Hold = ListTypes::Hold;
    using Update = ListTypes::Update;
    using SaveOptions = ListTypes::SaveOptions;
    using Saved = ListTypes::Saved;
    using Outcome = ListTypes::Outcome;
    using Visitor = ListTypes::Visitor;

    ListSession(const ListRef& list, std::unique_ptr<ListBackend> backend, QObject* parent = nullptr);
    ~ListSession() override;

    const ListRef& list() const { return m_list; }
    ListKind kind() const { return m_list.kind; }
    RowMerge::Identity identity() const { return m_list.identity(); }

    /// Loads the list and marks it as open here.
    Opened open();
    /// The other desks and windows that have it open now.
    QList<Visitor> others();

    /// Changes left by programs of this workstation that stopped, newest first.
    QList<Recovery> recoverable() const;
    /// Brings a recovery's changes to shown (the list as loaded now), row by
    /// row as a save would; the changes become this screen's own.
    Update recover(const Recovery& recovery, const RowList& shown);
    /// Gives a recovery up for good.
    void discard(const Recovery& recovery);

    /// The screen's rows changed: kept as this desk's unsaved changes.
    void changed(const RowList& shown);
    /// Another desk's unsaved change of the seat at position of shown.
    std::optional<Hold> heldElsewhere(const RowList& shown, int position);
    /// What another desk saved for the seat at position of shown since this
    /// screen loaded the list: the contest a change of it would meet.
    std::optional<RowMerge::Contest> changedElsewhere(const RowList& shown, int position);
    /// Looks for what other desks saved; when there is something, brings it
    /// into shown, keeping this screen's own changes, and counts the saved
    /// version as loaded from then on. Cheap when nothing changed.
    std::optional<Update> takeInChanges(const RowList& shown);

    /// What the screen did to the whole list since it was loaded (cleared it,
    /// imported the seat list, numbered it anew): its changes go into the
    /// history as one entry of that kind at the next save.
    void wholeListChanged(History::Operation operation) { m_operation = operation; }

    /// Saves shown, merged with what other desks saved meanwhile, with the
    /// history of this screen's own changes.
    Saved save(const RowList& shown, const SaveOptions& options);
    /// The screen leaves the list: its unsaved changes are given up.
    void close();

    /// The version the screen loaded (or last saved or took in).
    const RowList& loaded() const { return m_loaded; }
    /// Whether shown differs from what was loaded.
    bool hasUnsavedChanges(const RowList& shown) const;

signals:
    /// Another desk saved the list; takeInChanges brings it in.
    void savedElsewhere();

private:
    void loadedNow(RowList rows);
    bool keepRewrittenRows(const RowList& shown);
    void keep(const QList<QByteArray>& records);

    ListRef m_list;
    std::unique_ptr<ListBackend> m_backend;
    bool m_open = false;
    RowList m_loaded;
    bool m_copyKept = false;
    // The encoded change of each row rewritten in place, with the row it was
    // made for: a booking re-encodes its own row only.
    struct Record {
        QByteArray row;
        QByteArray encoded;
    };
    std::map<int, Record> m_records;
    QList<WorkingCopy::Copy> m_recoverable;
    History::Operation m_operation = History::Operation::None;
};
