#pragma once

#include "core/store/ListSession.h"
#include "kit/SharingNotices.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

class QWidget;
class RowListModel;
class RowListView;

namespace BusyWork {
class Job;
}

/// Keeps a list screen and the shared list behind it in step: the list is
/// loaded into the screen's model; every change on screen is kept as this
/// desk's unsaved changes at once; what other desks save comes in while the
/// screen is open, keeping this desk's own changes, the selection and the
/// scroll position; a seat another desk is changing is told before it is
/// changed here; changes a stopped program left are offered back on
/// opening; the close box asks before unsaved changes are dropped; and
/// "Salva e chiudi" goes through the save conversation.
///
/// When the list's store waits on a network (a server), nothing of it waits
/// on the screen's thread that could wait long: the looks and the keeping of
/// the unsaved changes run on a worker in the background, one at a time
/// (what a look read is taken in on the screen's thread, with the rows shown
/// then), and the save and the look before a seat changes run on a worker
/// while the screen waits for them, painting, with a way to give up
/// (kit/BusyWork).
class SharedListLink : public QObject {
    Q_OBJECT
public:
    SharedListLink(QWidget* screen, RowListModel* model, RowListView* view, SharingNotices::ListKind kind);
    ~SharedListLink() override;

    /// How often other desks' saves are looked for while the screen is open
    /// (a look costs a file status while nothing changed).
    static constexpr int LookMilliseconds = 1000;
    /// Every so many looks the link also notes who else has the list open.
    static constexpr int OthersEveryLooks = 5;

    /// Opens list for the screen, and says what came of it (why, when it
    /// could not be read). An unreadable list leaves the model as it is and
    /// is not held: nothing can be saved over it.
    ListSession::Opened open(std::unique_ptr<ListSession> list);
    ListSession* list() const { return m_list.get(); }

    /// Before the operator changes the seat at position: what other desks
    /// are doing with it (an unsaved change there, or a save since).
    void beforeChanging(int position);
    /// Whether the screen may close now: nothing unsaved, or the user agrees
    /// to drop it.
    bool mayClose();
    /// The screen closed: the list is left and its unsaved changes dropped.
    void closed();
    /// "Salva e chiudi": true when the screen should close.
    bool save();
    /// Looks for other desks' saves now; a timer and the window's activation
    /// call it too.
    void look();

signals:
    /// Rows came in from elsewhere (or back from a recovery) and are shown.
    void rowsReplaced();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rowsChanged();
    void showRows(RowList rows);
    void show(const std::optional<ListSession::Update>& update);
    // A background job on the store's worker: the changes left to keep, then
    // (look) what other desks saved, and (others) who has the list open.
    void work(bool look, bool others);
    void stopWork();
    void offerRecovery();
    void noteOthers(const QList<ListSession::Visitor>& others);
    /// Who may have saved since the list was opened here.
    SharingNotices::Party party();

    QWidget* m_screen;
    RowListModel* m_model;
    RowListView* m_view;
    SharingNotices::ListKind m_kind;
    std::unique_ptr<ListSession> m_list;
    QTimer m_timer;
    bool m_quiet = false;
    // Who else had the list open while this screen had it: a save from
    // elsewhere is worded as another window of this workstation only when
    // nobody else was seen.
    bool m_sawWindowHere = false;
    bool m_sawOtherWorkstation = false;
    int m_looks = 0;
    // After m_list: it goes first, its worker done with the list.
    std::unique_ptr<BusyWork::Job> m_job;
};
