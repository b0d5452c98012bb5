// The event screen's seat plan: the switch between the list and the plan,
// and where each stands; the plan's own commands are in EventoPianta.cpp.
#include "booking/Evento.h"

#include "booking/EventoPianta.h"

#include "kit/PictureButton.h"

#include "core/rows/Rows.h"
#include "core/store/ListStore.h"
#include "kit/HintLine.h"
#include "kit/RowListView.h"
#include "kit/SharedListLink.h"
#include "kit/VelmoraFont.h"

#include <QLabel>
#include <QPushButton>

namespace {
// The work section below the search row, where the list stands alone.
const QRect Work(10, 284, 974, 352);
constexpr int ListBeside = 384;
} // namespace

void TfrmEvento::buildPlan()
{
    m_plan = new EventPlanPanel(m_records, m_link, container());
    m_plan->hide();
    // Three buttons, one pressed: the chosen view is dark, the others light.
    const auto addView = [this](const char* name, const QString& label, const QString& spoken, int x,
                                int width, View view) {
        auto* button = new QPushButton(label, container());
        button->setObjectName(QString::fromLatin1(name));
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(VelmoraFont(QStringLiteral("Tahoma"), 11, true));
        button->setAccessibleName(spoken);
        button->setToolTip(spoken);
        button->setStyleSheet(QStringLiteral(
            "QPushButton { color: #1F3A56; background: #F4F7FA; border: 1px solid #7A8EA3; padding: 0; }"
            "QPushButton:checked { color: white; background: #1F3A56; border: 2px solid #0B1C2C; }"));
        button->setGeometry(x, 237, width, 32);
        // Toggled, not clicked: a screen reader's toggle action switches too.
        connect(button, &QAbstractButton::toggled, this, [this, view](bool on) {
            if (!on || m_showingView)
                return;
            m_chosenView = view;
            ShowView(view);
        });
        m_hint->addCommand(button, spoken + QLatin1Char('.'));
        return button;
    };
    btnVistaElenco = addView("btnVistaElenco", QStringLiteral("Elenco"),
                             QStringLiteral("Mostra solo l'elenco"), 616, 50, View::List);
    btnVistaPianta = addView("btnVistaPianta", QStringLiteral("Pianta"),
                             QStringLiteral("Mostra solo la pianta"), 666, 50, View::Plan);
    btnVistaEntrambi = addView("btnVistaEntrambi", QStringLiteral("Entrambi"),
                               QStringLiteral("Mostra l'elenco e la pianta affiancati"), 716, 62, View::Both);
    setTabOrder(btnTrova, btnVistaElenco);
    setTabOrder(btnVistaElenco, btnVistaPianta);
    setTabOrder(btnVistaPianta, btnVistaEntrambi);
    for (QWidget* tool : std::initializer_list<QWidget*>{m_plan->btnPostiVicini, m_plan->btnModificaPianta,
                                                         m_plan->btnStampaPianta})
        m_hint->addCommand(tool, tool->accessibleName() + QLatin1Char('.'));
    // The plan's seat is the selected row: booked as the list's is.
    connect(m_plan, &EventPlanPanel::seatActivated, this, &TfrmEvento::btnPrenotaClick);
    connect(m_link, &SharedListLink::rowsReplaced, m_plan, &EventPlanPanel::rowsTakenIn);
}

void TfrmEvento::ShowView(View view)
{
    m_view = view;
    m_showingView = true;
    btnVistaElenco->setChecked(view == View::List);
    btnVistaPianta->setChecked(view == View::Plan);
    btnVistaEntrambi->setChecked(view == View::Both);
    m_showingView = false;
    lstRecords->setVisible(view != View::Plan);
    m_plan->setVisible(view != View::List);
    switch (view) {
    case View::List:
        lstRecords->setGeometry(Work);
        break;
    case View::Plan:
        m_plan->setGeometry(Work);
        break;
    case View::Both:
        lstRecords->setGeometry(Work.left(), Work.top(), ListBeside, Work.height());
        m_plan->setGeometry(Work.left() + ListBeside + 8, Work.top(), Work.width() - ListBeside - 8,
                            Work.height());
        break;
    }
}

// An event with a plan shows it as the operator last chose (beside the list
// at first); one without shows the list.
void TfrmEvento::openPlan()
{
    m_plan->open(ListStore::Installed().plan(m_event), m_event.name);
    ShowView(m_plan->hasPlan() ? m_chosenView.value_or(View::Both) : View::List);
    if (m_chosenView == View::List)
        ShowView(View::List);
}
