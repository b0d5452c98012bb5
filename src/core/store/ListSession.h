#pragma once

#include "core/store/ListBackend.h"
#include "core/store/ListRef.h"
#include "core/store/ListTypes.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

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
///
/// The session also keeps what each of its saves changed, for as long as
/// the list is open: a store that later finds it no longer has one (a
/// server replaced by its standby before the standby had it, a restore of
/// an older backup) names it, and its changes come back as the screen's
/// unsaved changes, brought onto the list as it is kept then.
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
    using Incoming = ListTypes::Incoming;
    using LostChange = ListTypes::LostChange;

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

    /// The screen's rows changed: kept as this desk's unsaved changes, at
    /// once or (Later, for a store whose calls run off the screen's thread)
    /// once keepChanges() is called, copyDue() until then.
    enum class Keep { Now, Later };
    void changed(const RowList& shown, Keep keep = Keep::Now);
    bool copyDue() const;
    /// Keeps the changes changed() left to keep: on the worker the store is
    /// lent to, or on the screen's thread.
    void keepChanges();
    /// Another desk's unsaved change of the seat at position of shown.
    std::optional<Hold> heldElsewhere(const RowList& shown, int position);
    /// What another desk saved for the seat at position of shown since this
    /// screen loaded the list: the contest a change of it would meet.
    std::optional<RowMerge::Contest> changedElsewhere(const RowList& shown, int position);
    /// Looks for what other desks saved; when there is something, brings it
    /// into shown, keeping this screen's own changes, and counts the saved
    /// version as loaded from then on. Cheap when nothing changed.
    std::optional<Update> takeInChanges(const RowList& shown);
    /// The two halves of takeInChanges: the look, which may run on a worker
    /// the store is lent to, and the taking in, on the screen's thread with
    /// the rows it shows then. What a look read is taken in only over the
    /// version it was read against (nothing otherwise: a save came between).
    std::optional<Incoming> fetchChanges();
    std::optional<Update> bringIn(const Incoming& incoming, const RowList& shown);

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

    /// Whether the screen makes its saves and looks on a worker thread
    /// (ListBackend::worksOffThread).
    bool worksOffThread() const { return m_backend->worksOffThread(); }
    /// From any thread: the calls of the worker the store is lent to give up.
    void interrupt() { m_backend->interrupt(); }

    /// The store lent to the calls of one worker thread: made on the
    /// screen's thread before the worker starts, and destroyed there once
    /// it ended; the worker makes its calls of this session through run().
    /// A look (background) is given up when the screen uses the store.
    class Lent {
    public:
        Lent(ListSession& session, bool background)
            : m_session(session), m_lent(session.m_backend->lend(background))
        {
        }
        ~Lent() { m_session.m_backend->takeBack(m_lent); }
        Lent(const Lent&) = delete;
        Lent& operator=(const Lent&) = delete;
        explicit operator bool() const { return m_lent != 0; }
        /// On the worker.
        void run(const std::function<void()>& calls) const { m_session.m_backend->run(m_lent, calls); }

    private:
        ListSession& m_session;
        int m_lent;
    };

signals:
    /// Another desk saved the list; takeInChanges brings it in.
    void savedElsewhere();

private:
    void loadedNow(RowList rows);
    bool keepRewrittenRows(const RowList& shown, Keep keep);
    void keep(const QList<QByteArray>& records, Keep when);
    void write(const QList<QByteArray>& records);
    void dropPending();
    RowMerge::Changes changesOf(const RowList& base, const RowList& rows) const;
    // theirs with this desk's lost saves, then shown's changes of loaded,
    // brought onto it; told receives the lost changes.
    RowMerge::Result bringBack(const RowList& theirs, const std::vector<qint64>& lost, const RowList& loaded,
                               const RowList& shown, QList<LostChange>* told) const;
    void forget(const std::vector<qint64>& lost);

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
    // The records changed() left for keepChanges().
    mutable std::mutex m_pendingLock;
    QList<QByteArray> m_pending;
    bool m_due = false;
    // Counts the versions held: a look's rows are taken in over its own only.
    std::atomic<int> m_held{0};
    // This desk's saves since the list was opened, by the store's stamp,
    // with what each changed.
    std::vector<std::pair<qint64, RowMerge::Changes>> m_saves;
    History::Operation m_operation = History::Operation::None;
};
