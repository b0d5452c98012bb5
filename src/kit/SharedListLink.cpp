/*
 * Ties the rows of a screen's model to a stored list session, passing on local edits and bringing
 * in those made elsewhere. Model signals report each change to the session, while a timer, the
 * session's own signal and window activation trigger looks that fetch foreign changes, merge them
 * and replace the rows shown. Sessions that work off the thread are lent to one background job at
 * a time, whose results are applied when it finishes; others are called directly. A session is in
 * place only between a successful open() and closed(), so methods that may run outside that span
 * check m_list first.
 */
#include "SharedListLink.h"

#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "kit/BusyWork.h"
#include "kit/MessageBox.h"
#include "kit/RowListView.h"
#include "kit/SaveDialogue.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

SharedListLink::SharedListLink(QWidget* screen, RowListModel* model, RowListView* view,
                               SharingNotices::ListKind kind)
    : QObject(screen), m_screen(screen), m_model(model), m_view(view), m_kind(kind)
{
    m_timer.setInterval(LookMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &SharedListLink::look);
    // Every change on screen, whichever command made it.
    connect(model, &QAbstractItemModel::rowsInserted, this, &SharedListLink::rowsChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &SharedListLink::rowsChanged);
    connect(model, &QAbstractItemModel::dataChanged, this, &SharedListLink::rowsChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &SharedListLink::rowsChanged);
    // Lets eventFilter() see the window being activated, so that a look need not wait for the
    // timer.
    screen->installEventFilter(this);
}

SharedListLink::~SharedListLink()
{
    // The job's callbacks use this object and the list, so the job goes before either does.
    stopWork();
}

ListSession::Opened SharedListLink::open(std::unique_ptr<ListSession> list)
{
    closed();
    m_quiet = true;
    ListSession::Opened opened = list->open();
    switch (opened.status) {
    // The new list is dropped here and the previous one is already closed, so the link stays
    // without a list and the timer stays stopped.
    case ListSession::Opened::Status::Unreadable:
        m_quiet = false;
        return opened;
    case ListSession::Opened::Status::Loaded:
        showRows(opened.rows);
        break;
    case ListSession::Opened::Status::Missing:
        // A list nobody has saved yet: the rows already shown stay.
        break;
    }
    m_list = std::move(list);
    m_quiet = false;
    // Changes signalled while the rows were loaded went unreported, so the list is told now what
    // the screen holds. For a missing list these are the rows that were already shown.
    rowsChanged();
    connect(m_list.get(), &ListSession::savedElsewhere, this, &SharedListLink::look);
    m_timer.start();
    m_sawWindowHere = m_sawOtherWorkstation = false;
    m_looks = 0;
    const QList<ListSession::Visitor> others = opened.others;
    noteOthers(others);
    const QString notice = SharingNotices::OpenedElsewhere(m_kind, others);
    // Queued, so that the caller has its result before a dialog opens.
    if (!notice.isEmpty())
        QMetaObject::invokeMethod(
            this, [notice] { ShowInformation(notice); }, Qt::QueuedConnection);
    if (!m_list->recoverable().isEmpty())
        QMetaObject::invokeMethod(this, &SharedListLink::offerRecovery, Qt::QueuedConnection);
    return opened;
}

void SharedListLink::rowsChanged()
{
    if (!m_list || m_quiet)
        return;
    if (!m_list->worksOffThread())
        return m_list->changed(m_model->list());
    // The list only notes the rows here; keepChanges() in the job started below does the rest. If
    // a job is already running, work() returns at once and that job's end checks copyDue().
    m_list->changed(m_model->list(), ListSession::Keep::Later);
    work(false, false);
}

// The rows of the model replaced, the same rows selected and at the top:
// each followed to the row that stands for it now.
void SharedListLink::showRows(RowList rows)
{
    // The old rows are compared with the new before setRows() discards them. followed[0] is the
    // new position of the selected row and followed[1] that of the top one, negative when there is
    // none to scroll to.
    const RowMerge::Identity identity = IdentityOf(m_kind);
    const std::vector<int> followed = RowMerge::Follow(
        m_model->list(), rows, {m_model->selectedIndex(), m_view->indexAt(QPoint(0, 0)).row()}, identity);
    m_model->setRows(std::move(rows));
    m_view->setItemWidth(m_view->itemWidth());
    if (followed[1] >= 0)
        m_view->scrollTo(m_model->index(followed[1]), QAbstractItemView::PositionAtTop);
    m_model->select(followed[0]);
    emit rowsReplaced();
}

// Flags are only ever raised here and are cleared by open(), so someone seen once still counts
// after leaving.
void SharedListLink::noteOthers(const QList<ListSession::Visitor>& others)
{
    for (const ListSession::Visitor& visitor : others)
        (visitor.thisWorkstation ? m_sawWindowHere : m_sawOtherWorkstation) = true;
}

SharingNotices::Party SharedListLink::party()
{
    // A store on a network is asked only by the looks, off this thread.
    if (m_list && !m_list->worksOffThread())
        noteOthers(m_list->others());
    return SharingNotices::PartyOf(m_sawWindowHere, m_sawOtherWorkstation);
}

void SharedListLink::offerRecovery()
{
    // This call was queued, and the list may have been closed since.
    if (!m_list)
        return;
    for (const ListSession::Recovery& recovery : m_list->recoverable()) {
        if (!AskConfirmation(SaveDialogue::RecoveryQuestion(recovery, m_kind))) {
            m_list->discard(recovery);
            continue;
        }
        // The model's list is read afresh each round, so a second recovery builds on the rows the
        // first one left.
        ListSession::Update update = m_list->recover(recovery, m_model->list());
        showRows(std::move(update.rows));
        if (!update.contested.isEmpty())
            ShowWarning(SaveDialogue::ContestsRecovered(update.contested, m_kind, party()));
    }
}

void SharedListLink::look()
{
    // Never under an open dialog, which works on the selected row, nor
    // while the screen waits for its store.
    if (!m_list || !m_screen->isVisible() || QApplication::activeModalWidget() || BusyWork::Running())
        return;
    // Who has the list open, now and then: a window that saves and closes at
    // once is gone by the time its save is taken in here.
    const bool others = ++m_looks % OthersEveryLooks == 0;
    // m_looks starts at 0 in open() and skipped looks don't count, so others are first asked for
    // at look number OthersEveryLooks.
    if (m_list->worksOffThread())
        return work(true, others);
    if (others)
        noteOthers(m_list->others());
    show(m_list->takeInChanges(m_model->list()));
}

void SharedListLink::show(const std::optional<ListSession::Update>& update)
{
    if (!update)
        return;
    // Rows are replaced before any warning, so the screen behind the dialog already shows the
    // result. Lost changes take precedence over a plain replacement, while contests are told in
    // addition to either.
    showRows(update->rows);
    if (!update->lost.isEmpty())
        ShowWarning(SaveDialogue::LostChanges(update->lost, m_kind, false));
    else if (update->replaced)
        ShowWarning(SaveDialogue::Replaced(m_kind));
    if (!update->contested.isEmpty())
        ShowWarning(SaveDialogue::ContestsTakenIn(update->contested, m_kind, party()));
}

void SharedListLink::work(bool look, bool others)
{
    if (m_job || !m_list)
        return;
    // Shared by both callbacks, the loan lasts until the finishing one releases it.
    auto lent = std::make_shared<ListSession::Lent>(*m_list, true);
    if (!*lent)
        return;
    // An empty optional means not asked, as distinct from asked with nothing found.
    struct Found {
        std::optional<QList<ListSession::Visitor>> others;
        std::optional<ListSession::Incoming> incoming;
    };
    auto found = std::make_shared<Found>();
    ListSession* list = m_list.get();
    m_job = std::make_unique<BusyWork::Job>(
        [lent, found, list, look, others] {
            lent->run([&] {
                list->keepChanges();
                if (others)
                    found->others = list->others();
                if (look)
                    found->incoming = list->fetchChanges();
            });
        },
        [this, lent, found]() mutable {
            // The job is cleared first because work() refuses to start while one is set, and the
            // loan ends before this thread uses the list again.
            m_job.reset();
            lent.reset();
            if (found->others)
                noteOthers(*found->others);
            // A call the screen waits for came first: what was read is
            // read again at the next look.
            if (BusyWork::Running() || !m_list)
                return;
            if (found->incoming && !QApplication::activeModalWidget())
                show(m_list->bringIn(*found->incoming, m_model->list()));
            // Checked again because show() may have run dialogs, during which the list can be
            // closed. Changes noted while the job ran get a job of their own.
            if (m_list && m_list->copyDue())
                work(false, false);
        });
}

void SharedListLink::stopWork()
{
    if (!m_job)
        return;
    // The interrupt comes before the job is dropped, so that a store call under way is told to
    // stop first.
    if (m_list)
        m_list->interrupt();
    m_job.reset();
}

void SharedListLink::beforeChanging(int position)
{
    if (!m_list)
        return;
    // A copy: the look may run on a worker.
    const RowList shown = m_model->list();
    const QString seat = Rows::SplitBookingRow(shown.at(position)).seat;
    // Both stay empty if the list can't be lent or the wait is cancelled before an answer, and
    // then no warning is shown.
    std::optional<ListSession::Hold> hold;
    std::optional<RowMerge::Contest> elsewhere;
    // Writes to locals by reference, so it must have ended before this method returns.
    const auto look = [&] {
        hold = m_list->heldElsewhere(shown, position);
        elsewhere = m_list->changedElsewhere(shown, position);
    };
    if (!m_list->worksOffThread()) {
        look();
    } else if (const ListSession::Lent lent(*m_list, false); lent) {
        BusyWork::Run(
            QStringLiteral("Il server non ha ancora detto se altre postazioni stanno cambiando questo "
                           "posto.\r\n\r\nSi può attendere la risposta, oppure premere Annulla per "
                           "continuare senza saperlo."),
            [&] { lent.run(look); }, [this] { m_list->interrupt(); });
    }
    if (hold)
        ShowWarning(SaveDialogue::HeldElsewhere(seat, *hold));
    if (elsewhere)
        ShowWarning(SaveDialogue::ChangedElsewhere(seat, *elsewhere, party()));
}

// Only asks; closing the list is left to closed().
bool SharedListLink::mayClose()
{
    if (!m_list || !m_list->hasUnsavedChanges(m_model->list()))
        return true;
    return AskConfirmation(SaveDialogue::CloseQuestion(m_kind));
}

void SharedListLink::closed()
{
    m_timer.stop();
    // The worker holds a bare pointer to the list, so it is stopped before the list is closed and
    // destroyed. With no list held, all of this does nothing, which lets open() call it every
    // time.
    stopWork();
    if (m_list) {
        disconnect(m_list.get(), nullptr, this, nullptr);
        m_list->close();
    }
    m_list.reset();
}

// Returns whether the screen may close, which is true at once when no list is held. Rows handed
// back by the dialogue are shown whether or not it closes.
bool SharedListLink::save()
{
    if (!m_list)
        return true;
    SaveDialogue::Outcome outcome = SaveDialogue::Run(*m_list, m_model->list(), m_kind, party());
    if (outcome.rows)
        showRows(std::move(*outcome.rows));
    return outcome.close;
}

bool SharedListLink::eventFilter(QObject* watched, QEvent* event)
{
    // Queued, so the look and any dialog it opens run after the activation has been handled. The
    // event itself is passed on.
    if (watched == m_screen && event->type() == QEvent::WindowActivate)
        QMetaObject::invokeMethod(this, &SharedListLink::look, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}
