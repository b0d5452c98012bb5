#include "SharedListLink.h"

#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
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
    screen->installEventFilter(this);
}

SharedListLink::~SharedListLink() = default;

ListSession::Opened SharedListLink::open(std::unique_ptr<ListSession> list)
{
    closed();
    m_quiet = true;
    ListSession::Opened opened = list->open();
    switch (opened.status) {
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
    rowsChanged();
    connect(m_list.get(), &ListSession::savedElsewhere, this, &SharedListLink::look);
    m_timer.start();
    m_sawWindowHere = m_sawOtherWorkstation = false;
    m_looks = 0;
    const QList<ListSession::Visitor> others = m_list->others();
    noteOthers(others);
    const QString notice = SharingNotices::OpenedElsewhere(m_kind, others);
    if (!notice.isEmpty())
        QMetaObject::invokeMethod(
            this, [notice] { ShowInformation(notice); }, Qt::QueuedConnection);
    if (!m_list->recoverable().isEmpty())
        QMetaObject::invokeMethod(this, &SharedListLink::offerRecovery, Qt::QueuedConnection);
    return opened;
}

void SharedListLink::rowsChanged()
{
    if (m_list && !m_quiet)
        m_list->changed(m_model->list());
}

// The rows of the model replaced, the same rows selected and at the top:
// each followed to the row that stands for it now.
void SharedListLink::showRows(RowList rows)
{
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

void SharedListLink::noteOthers(const QList<ListSession::Visitor>& others)
{
    for (const ListSession::Visitor& visitor : others)
        (visitor.thisWorkstation ? m_sawWindowHere : m_sawOtherWorkstation) = true;
}

SharingNotices::Party SharedListLink::party()
{
    if (m_list)
        noteOthers(m_list->others());
    return SharingNotices::PartyOf(m_sawWindowHere, m_sawOtherWorkstation);
}

void SharedListLink::offerRecovery()
{
    if (!m_list)
        return;
    for (const ListSession::Recovery& recovery : m_list->recoverable()) {
        if (!AskConfirmation(SaveDialogue::RecoveryQuestion(recovery, m_kind))) {
            m_list->discard(recovery);
            continue;
        }
        ListSession::Update update = m_list->recover(recovery, m_model->list());
        showRows(std::move(update.rows));
        if (!update.contested.isEmpty())
            ShowWarning(SaveDialogue::ContestsRecovered(update.contested, m_kind, party()));
    }
}

void SharedListLink::look()
{
    // Never under an open dialog, which works on the selected row.
    if (!m_list || !m_screen->isVisible() || QApplication::activeModalWidget())
        return;
    // Who has the list open, now and then: a window that saves and closes at
    // once is gone by the time its save is taken in here.
    if (++m_looks % OthersEveryLooks == 0)
        noteOthers(m_list->others());
    std::optional<ListSession::Update> update = m_list->takeInChanges(m_model->list());
    if (!update)
        return;
    showRows(std::move(update->rows));
    if (!update->contested.isEmpty())
        ShowWarning(SaveDialogue::ContestsTakenIn(update->contested, m_kind, party()));
}

void SharedListLink::beforeChanging(int position)
{
    if (!m_list)
        return;
    const RowList& shown = m_model->list();
    const QString seat = Rows::SplitBookingRow(shown.at(position)).seat;
    if (const std::optional<ListSession::Hold> hold = m_list->heldElsewhere(shown, position))
        ShowWarning(SaveDialogue::HeldElsewhere(seat, *hold));
    if (const std::optional<RowMerge::Contest> elsewhere = m_list->changedElsewhere(shown, position))
        ShowWarning(SaveDialogue::ChangedElsewhere(seat, *elsewhere, party()));
}

bool SharedListLink::mayClose()
{
    if (!m_list || !m_list->hasUnsavedChanges(m_model->list()))
        return true;
    return AskConfirmation(SaveDialogue::CloseQuestion(m_kind));
}

void SharedListLink::closed()
{
    m_timer.stop();
    if (m_list) {
        disconnect(m_list.get(), nullptr, this, nullptr);
        m_list->close();
    }
    m_list.reset();
}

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
    if (watched == m_screen && event->type() == QEvent::WindowActivate)
        QMetaObject::invokeMethod(this, &SharedListLink::look, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}
