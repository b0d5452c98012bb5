/*
 * Draws one event's seat plan over the row model it is given, under a strip of tool buttons, and
 * answers the drawing's questions about each row: was it changed here, and who else holds it.
 * Opening, replacing and saving the plan go through m_planLink, which works on the same BoundPlan
 * that the view draws, and signals from that plan then correct the marks kept here. A timer that
 * runs from open() to closed() refreshes m_held, which both the drawing and the nearby-seat search
 * consult.
 */
#include "EventoPianta.h"

#include "booking/BookingLook.h"
#include "booking/PostiVicini.h"

#include "core/plan/BoundPlan.h"
#include "core/plan/NearbySeats.h"
#include "core/plan/PlanFile.h"
#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "core/store/ListStore.h"
#include "kit/MessageBox.h"
#include "kit/ModalDialog.h"
#include "kit/PictureButton.h"
#include "kit/PlanNotices.h"
#include "kit/SeatPlanAccessible.h"
#include "kit/SharedListLink.h"
#include "kit/SharedPlanLink.h"
#include "kit/StoreNotices.h"
#include "kit/VelmoraFont.h"
#include "print/PrintPlan.h"
#include "seats/EditPlan.h"

#include <QCheckBox>
#include <QSpinBox>

namespace {
// Used both for the buttons' height and for the top of the drawing in resizeEvent, so the two move
// together.
constexpr int ToolHeight = 30;
} // namespace

// build() has to run before the connections, because it creates the grdPianta they use. m_planLink
// takes the m_plan pointer, so m_plan must stay declared before it in the class.
EventPlanPanel::EventPlanPanel(RowListModel* records, SharedListLink* link, QWidget* parent)
    : QWidget(parent), m_records(records), m_link(link), m_plan(new BoundPlan(records, this)),
      m_planLink(new SharedPlanLink(m_plan, SharingNotices::ListKind::Event, this))
{
    setObjectName(QStringLiteral("panPianta"));
    InstallSeatPlanAccessibility();
    build();
    // Holds and the group are kept by row number, so they are dropped with the old plan instead of
    // being carried over to the new one.
    connect(m_plan, &BoundPlan::planReplaced, this, [this] {
        m_changed.forget();
        m_held.clear();
        grdPianta->setGroup({});
    });
    connect(m_plan, &BoundPlan::rowRewritten, this, &EventPlanPanel::rowRewritten);
    connect(grdPianta, &SeatPlanView::seatActivated, this, &EventPlanPanel::seatActivated);
    // Only the interval is set here; open() starts the timer.
    m_holdTimer.setInterval(HoldLookMilliseconds);
    connect(&m_holdTimer, &QTimer::timeout, this, &EventPlanPanel::lookForHolds);
}

EventPlanPanel::~EventPlanPanel() = default;

// The spoken text becomes both accessible name and tool tip, so a button labelled only "+" still
// says what it does.
PictureButton* EventPlanPanel::addTool(const char* name, const QString& label, const QString& spoken, int x,
                                       int width)
{
    PictureButton::Face face = BookingLook::CommandFace();
    face.font = VelmoraFont(QStringLiteral("Tahoma"), 12, true);
    auto* tool = new PictureButton(label, face, this);
    tool->setObjectName(QString::fromLatin1(name));
    tool->setAccessibleName(spoken);
    tool->setToolTip(spoken);
    tool->setGeometry(x, 0, width, ToolHeight);
    return tool;
}

void EventPlanPanel::build()
{
    // Positions are set by hand: each x is the previous x plus its width and a gap, 4 beside the
    // zoom buttons (124 + 70 + 4 = 198) and 6 elsewhere. Widening one button means moving all
    // those to its right. The strip ends at 432 + 128 = 560, within the 582 pixels the panel gets
    // when it stands beside the list.
    btnPostiVicini = addTool("btnPostiVicini", QStringLiteral("Posti vicini..."),
                             QStringLiteral("Posti vicini per un gruppo"), 0, 118);
    btnAdatta = addTool("btnAdatta", QStringLiteral("Adatta"),
                        QStringLiteral("Adatta la pianta alla finestra"), 124, 70);
    btnIngrandisci =
        addTool("btnIngrandisci", QStringLiteral("+"), QStringLiteral("Ingrandisci la pianta"), 198, 34);
    btnRiduci = addTool("btnRiduci", QStringLiteral("\u2212"), QStringLiteral("Riduci la pianta"), 236, 34);
    btnModificaPianta = addTool("btnModificaPianta", QStringLiteral("Modifica pianta..."),
                                QStringLiteral("Modifica la pianta di questo evento"), 276, 150);
    btnStampaPianta = addTool("btnStampaPianta", QStringLiteral("Stampa pianta"),
                              QStringLiteral("Stampa la pianta di questo evento"), 432, 128);
    grdPianta = new SeatPlanView(m_plan, this);
    grdPianta->setObjectName(QStringLiteral("grdPianta"));
    grdPianta->setAccessibleName(QStringLiteral("Pianta dei posti dell'evento"));
    grdPianta->setAccessibleDescription(QStringLiteral(
        "Frecce per spostarsi da un posto all'altro, Invio per prenotare o disdire il posto."));
    grdPianta->setEmptyText(QStringLiteral("Questo evento non ha una pianta. Disegnarla nella configurazione "
                                           "dei posti (pulsante Pianta) e importare "
                                           "i posti, oppure premere Modifica pianta."));
    // The view asks this panel through changedHere() and heldBy(). The States base is private, so
    // this conversion compiles only inside the class.
    grdPianta->setStates(this);
    connect(btnPostiVicini, &QAbstractButton::clicked, this, &EventPlanPanel::btnPostiViciniClick);
    connect(btnAdatta, &QAbstractButton::clicked, grdPianta, &SeatPlanView::zoomToFit);
    connect(btnIngrandisci, &QAbstractButton::clicked, grdPianta, &SeatPlanView::zoomIn);
    connect(btnRiduci, &QAbstractButton::clicked, grdPianta, &SeatPlanView::zoomOut);
    connect(btnModificaPianta, &QAbstractButton::clicked, this, &EventPlanPanel::btnModificaPiantaClick);
    connect(btnStampaPianta, &QAbstractButton::clicked, this, &EventPlanPanel::btnStampaPiantaClick);
    setTabOrder(grdPianta, btnPostiVicini);
}

void EventPlanPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // In a panel 352 pixels high the drawing starts at 36 and is 316 high.
    grdPianta->setGeometry(0, ToolHeight + 6, width(), height() - ToolHeight - 6);
}

bool EventPlanPanel::hasPlan() const
{
    return !m_plan->plan().isEmpty();
}

// The plan is opened before zoomToFit(), so that the fit is worked out on the new plan and not on
// the previous event's.
void EventPlanPanel::open(std::unique_ptr<SharedPlan> stored, const QString& eventName)
{
    m_eventName = eventName;
    m_planLink->open(std::move(stored));
    grdPianta->zoomToFit();
    m_holdTimer.start();
}

void EventPlanPanel::takeMasterPlan()
{
    const std::unique_ptr<SharedPlan> master = ListStore::Installed().plan(ListRef::SeatList());
    const SharedPlan::Opened opened = master->load();
    switch (opened.status) {
    case SharedPlan::Status::Loaded:
        m_planLink->setPlan(PlanFile::Parse(opened.bytes).plan);
        break;
    case SharedPlan::Status::Missing:
        // An existing plan is emptied to match the master list; with none here there is nothing to
        // replace and setPlan() is not called.
        if (hasPlan())
            m_planLink->setPlan(SeatPlan());
        break;
    case SharedPlan::Status::Unreadable:
        // The event keeps its own plan: the master's cannot be read.
        ShowWarning(opened.failure
                        ? StoreNotices::Describe(*opened.failure)
                        : QStringLiteral("Attenzione: non è stato possibile leggere la pianta dei posti "
                                         "(") +
                              PlanNotices::Unread(opened) + QStringLiteral("); l'evento mantiene la sua."));
        return;
    }
    grdPianta->zoomToFit();
}

bool EventPlanPanel::hasUnsavedChanges() const
{
    return m_planLink->hasUnsavedChanges();
}

bool EventPlanPanel::save()
{
    return m_planLink->save();
}

// Undoes what open() started and forgets the holders, so none shows up on the next event.
// m_holdCursor may keep its value, since lookForHolds() reduces it to the number of seats then in
// view.
void EventPlanPanel::closed()
{
    m_holdTimer.stop();
    m_held.clear();
    m_planLink->closed();
}

void EventPlanPanel::rowsTakenIn()
{
    m_planLink->reload();
}

// The row is compared with the version last loaded from the shared list; while no list is open, no
// row counts as changed.
bool EventPlanPanel::changedHere(int row)
{
    const ListSession* list = m_link->list();
    return list && m_changed.isChanged(list->loaded(), m_records->list(), row);
}

QString EventPlanPanel::heldBy(int row)
{
    // A row missing from the hash gives an empty string, meaning no known holder.
    return m_held.value(row);
}

// A seat of the group booked: the next free one of the group is selected,
// once the booking has finished with the selection.
void EventPlanPanel::rowRewritten(int row)
{
    m_changed.rewritten(row);
    // The mark goes at once; a later look puts it back if the row is still held elsewhere.
    m_held.remove(row);
    const std::vector<int>& group = grdPianta->group();
    if (std::find(group.begin(), group.end(), row) == group.end())
        return;
    // The queued call reads the group afresh, since it may have changed by then, and checks each
    // member against the current row count. With a group of 12, 13 and 14 and seat 12 just booked,
    // 13 is selected; once all three are booked the group is emptied.
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (int member : grdPianta->group())
                if (member < m_records->count() && !Rows::IsBooked(m_records->list().bytesAt(member))) {
                    m_records->select(member);
                    return;
                }
            grdPianta->setGroup({});
        },
        Qt::QueuedConnection);
}

void EventPlanPanel::lookForHolds()
{
    ListSession* list = m_link->list();
    if (!list || !isVisible() || !hasPlan())
        return;
    // With no other desk on the list nobody can hold a seat, so old marks are cleared, repainting
    // only if there were some.
    if (list->others().isEmpty()) {
        if (!m_held.isEmpty()) {
            m_held.clear();
            grdPianta->viewport()->update();
        }
        return;
    }
    // The seats in view, a few at a time, from where the last look stopped.
    const std::vector<int> shown = grdPianta->rowsInView();
    // This also keeps the modulo below from dividing by zero.
    if (shown.empty())
        return;
    const RowList& rows = m_records->list();
    // The cursor carries on between looks: with 40 seats in view, one look asks 0 to 15, the next
    // 16 to 31, the third 32 to 39 and then 0 to 7. With fewer than 16 in view, the smaller bound
    // stops a seat being asked twice in one look.
    for (int n = 0; n < std::min<int>(HoldsPerLook, int(shown.size())); ++n) {
        const int row = shown[size_t(m_holdCursor++ % int(shown.size()))];
        const std::optional<ListSession::Hold> hold = list->heldElsewhere(rows, row);
        // A seat found free loses its mark here; one scrolled out of view keeps its last answer
        // until it is looked at again.
        if (hold)
            m_held.insert(row, hold->thisWorkstation
                                   ? QStringLiteral("un'altra finestra di questa postazione")
                                   : hold->host);
        else
            m_held.remove(row);
    }
    grdPianta->viewport()->update();
}

void EventPlanPanel::btnPostiViciniClick()
{
    if (!hasPlan()) {
        ShowWarning(
            QStringLiteral("Attenzione: questo evento non ha una pianta in cui cercare posti vicini."));
        return;
    }
    // The dialog lives on the stack, so its fields can still be read after Exec() returns.
    TfrmPostiVicini dialog(this);
    if (Modal::Exec(dialog) != QDialog::Accepted)
        return;
    const int count = dialog.txtQuanti->value();
    const bool acrossAisles = dialog.chkCorridoio->isChecked();
    // The last argument answers from m_held, without asking the shared list again.
    const std::vector<int> found =
        NearbySeats::Find(m_plan->plan(), m_plan->binding(), m_records->list(), count, acrossAisles,
                          [this](int row) { return m_held.contains(row); });
    if (found.empty()) {
        ShowWarning(QStringLiteral(
                        "Attenzione: nella pianta non ci sono %1 posti liberi vicini in una stessa fila%2.")
                        .arg(count)
                        .arg(acrossAisles ? QString() : QStringLiteral(" senza un corridoio fra loro")));
        return;
    }
    // Selecting the first seat starts the chain: each booking reaches rowRewritten(), which
    // selects the next free member. Focus moves to the plan so that Enter acts on that seat.
    grdPianta->setGroup(found);
    m_records->select(found.front());
    grdPianta->setFocus();
}

void EventPlanPanel::btnModificaPiantaClick()
{
    // A plan that could not be read is not offered for editing; the link's own notice explains
    // why.
    if (m_planLink->isUnreadable()) {
        ShowWarning(m_planLink->openingNotice());
        return;
    }
    std::optional<SeatPlan> edited =
        EditPlan(window(), m_plan->plan(), m_records->list(), QStringLiteral("Pianta di ") + m_eventName);
    // No result, or a plan equal to the present one, leaves the link untouched.
    if (edited && !(*edited == m_plan->plan()))
        m_planLink->setPlan(std::move(*edited));
}

void EventPlanPanel::btnStampaPiantaClick()
{
    if (!hasPlan()) {
        ShowWarning(QStringLiteral("Attenzione: questo evento non ha una pianta da stampare."));
        return;
    }
    // Prints the plan and rows as they stand in memory, not as last stored.
    PrintPlan(window(), QStringLiteral("Pianta dei posti"), QStringLiteral("Pianta dei posti di "),
              m_plan->plan(), m_records->list(), m_eventName);
}
