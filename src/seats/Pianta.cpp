/*
 * Builds the seat plan editor, a grid view on the left and a column of command buttons on the
 * right, both working on the same BoundPlan. Row, column, mark and name commands take their target
 * from cursorCell(), change a copy of the plan and hand it to edit(), which sets it back whole.
 * The layout commands get a complete plan from TfrmSchemaPianta instead. Applica and Annulla only
 * set the dialog's result and leave the plan as it stands, so acting on it is up to the code that
 * opened the dialog.
 */
#include "Pianta.h"

#include "seats/SeatDialog.h"

#include "core/plan/BoundPlan.h"
#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "kit/MessageBox.h"
#include "kit/ModalDialog.h"
#include "kit/PictureButton.h"
#include "kit/SeatPlanAccessible.h"
#include "kit/SeatPlanView.h"
#include "kit/VelmoraFont.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// The seats of the list in list order, as a layout takes them.
QStringList seatsOf(const RowList& rows)
{
    // Rows without a seat name are skipped, so an index in this result need not match the row's
    // index in the list: rows with seats 1, none, 2 give two entries, and seat 2 moves from index
    // 2 to 1.
    QStringList seats;
    for (int i = 0; i < rows.count(); ++i) {
        const QString seat = Rows::SplitBookingRow(rows.at(i)).seat;
        if (!seat.isEmpty())
            seats.append(seat);
    }
    return seats;
}

} // namespace

// The plan pointer is kept and read again by each command, so the plan must outlive the dialog's
// use of it.
TfrmPianta::TfrmPianta(QWidget* owner, BoundPlan* plan, const QString& title)
    : DialogWindow(owner, QLatin1Char(' ') + title, QSize(1000, 660)), m_plan(plan)
{
    setObjectName(QStringLiteral("frmPianta"));
    InstallSeatPlanAccessibility();
    auto* intro = new QLabel(
        QStringLiteral(
            "<b>Scegliere uno schema pronto, poi disporre i posti.</b> Un clic (o Invio) su un posto "
            "lo prende, un clic (o Invio) su un'altra cella lo mette lì; Canc lo toglie dalla pianta, "
            "Ctrl e le frecce lo spostano. I posti dell'elenco non collocati sono sotto la pianta."),
        this);
    intro->setObjectName(QStringLiteral("lblIstruzioni"));
    intro->setWordWrap(true);
    intro->setFont(VelmoraFont(QStringLiteral("Verdana"), 12));
    intro->setStyleSheet(QStringLiteral("color: #1F3A57; background: white; padding: 4px 8px;"));
    intro->setGeometry(20, 14, 960, 52);

    grdPianta = new SeatPlanView(plan, this);
    grdPianta->setObjectName(QStringLiteral("grdPianta"));
    grdPianta->setAccessibleName(QStringLiteral("Pianta dei posti da disporre"));
    grdPianta->setEditing(true);
    grdPianta->setEmptyText(
        QStringLiteral("Nessuna pianta. Premere Pullman, Sala o Griglia vuota per cominciare."));
    grdPianta->setGeometry(20, 76, 760, 512);
    // Comes after the grid is made: buildCommands() connects the zoom buttons to grdPianta and
    // starts the tab order from it.
    buildCommands();
}

// The spoken text serves as both accessible name and tooltip, because a label such as "+" says too
// little by itself. The object name is read as Latin-1, so it has to stay within that set.
PictureButton* TfrmPianta::addCommand(const char* name, const QString& label, const QString& spoken,
                                      QRect place)
{
    auto* button = MakeDialogButton(label, false, this);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(spoken);
    button->setToolTip(spoken);
    button->setGeometry(place);
    return button;
}

void TfrmPianta::buildCommands()
{
    // Each call of next() hands out the current slot and moves y past it, so the order of the
    // calls is the order on screen. A slot is 32 high with a gap of 6 below; a gap of 18 closes a
    // group. The first three slots lie at 76, 114 and 152, and the wider gap after the third puts
    // Segno at 152 + 32 + 18 = 202.
    int y = 76;
    const auto next = [&y](int gap = 6) {
        const QRect place(796, y, 184, 32);
        y += 32 + gap;
        return place;
    };
    btnPullman = addCommand("btnPullman", QStringLiteral("Pullman..."),
                            QStringLiteral("Schema di un pullman"), next());
    btnSala = addCommand("btnSala", QStringLiteral("Sala..."), QStringLiteral("Schema di una sala"), next());
    btnGriglia = addCommand("btnGriglia", QStringLiteral("Griglia vuota..."),
                            QStringLiteral("Griglia vuota per disporre i posti a mano"), next(18));
    btnSegno = addCommand("btnSegno", QStringLiteral("Segno..."),
                          QStringLiteral("Segno sulla cella scelta, come l'autista o la porta"), next());
    btnNomeFila = addCommand("btnNomeFila", QStringLiteral("Nome fila..."),
                             QStringLiteral("Nome della fila scelta"), next());
    btnAggiungiFila = addCommand("btnAggiungiFila", QStringLiteral("Aggiungi fila"),
                                 QStringLiteral("Aggiungi una fila dopo quella scelta"), next());
    btnEliminaFila = addCommand("btnEliminaFila", QStringLiteral("Elimina fila"),
                                QStringLiteral("Elimina la fila scelta"), next());
    btnAggiungiColonna = addCommand("btnAggiungiColonna", QStringLiteral("Aggiungi colonna"),
                                    QStringLiteral("Aggiungi una colonna dopo quella scelta"), next());
    btnEliminaColonna = addCommand("btnEliminaColonna", QStringLiteral("Elimina colonna"),
                                   QStringLiteral("Elimina la colonna scelta"), next(18));
    btnSvuota = addCommand("btnSvuota", QStringLiteral("Nessuna pianta"),
                           QStringLiteral("Togli la pianta di questo elenco"), next(18));
    // One slot is shared by the three zoom buttons: 84 + 6 + 44 + 6 + 44 fills its width of 184.
    const QRect zoom = next();
    btnAdatta =
        addCommand("btnAdatta", QStringLiteral("Adatta"), QStringLiteral("Adatta la pianta alla finestra"),
                   QRect(zoom.left(), zoom.top(), 84, 32));
    btnIngrandisci =
        addCommand("btnIngrandisci", QStringLiteral("+"), QStringLiteral("Ingrandisci la pianta"),
                   QRect(zoom.left() + 90, zoom.top(), 44, 32));
    btnRiduci = addCommand("btnRiduci", QStringLiteral("\u2212"), QStringLiteral("Riduci la pianta"),
                           QRect(zoom.left() + 140, zoom.top(), 44, 32));

    btnAnnulla = MakeDialogButton(QStringLiteral("Annulla"), false, this);
    btnAnnulla->setObjectName(QStringLiteral("btnAnnulla"));
    btnAnnulla->setGeometry(20, 608, 161, 34);
    btnApplica = MakeDialogButton(QStringLiteral("Applica e chiudi"), true, this);
    btnApplica->setObjectName(QStringLiteral("btnApplica"));
    btnApplica->setGeometry(819, 608, 161, 34);

    connect(btnPullman, &QAbstractButton::clicked, this,
            [this] { btnSchemaClick(TfrmSchemaPianta::Layout::Coach); });
    connect(btnSala, &QAbstractButton::clicked, this,
            [this] { btnSchemaClick(TfrmSchemaPianta::Layout::Hall); });
    connect(btnGriglia, &QAbstractButton::clicked, this,
            [this] { btnSchemaClick(TfrmSchemaPianta::Layout::Free); });
    connect(btnSegno, &QAbstractButton::clicked, this, &TfrmPianta::btnSegnoClick);
    connect(btnNomeFila, &QAbstractButton::clicked, this, &TfrmPianta::btnNomeFilaClick);
    // The clicked signal carries a bool of its own, the checked state. Connected directly,
    // btnFilaClick would take that for its add flag, so the lambdas here and for the columns pass
    // a fixed value.
    connect(btnAggiungiFila, &QAbstractButton::clicked, this, [this] { btnFilaClick(true); });
    connect(btnEliminaFila, &QAbstractButton::clicked, this, [this] { btnFilaClick(false); });
    connect(btnAggiungiColonna, &QAbstractButton::clicked, this, [this] { btnColonnaClick(true); });
    connect(btnEliminaColonna, &QAbstractButton::clicked, this, [this] { btnColonnaClick(false); });
    connect(btnSvuota, &QAbstractButton::clicked, this, &TfrmPianta::btnSvuotaClick);
    connect(btnAdatta, &QAbstractButton::clicked, grdPianta, &SeatPlanView::zoomToFit);
    connect(btnIngrandisci, &QAbstractButton::clicked, grdPianta, &SeatPlanView::zoomIn);
    connect(btnRiduci, &QAbstractButton::clicked, grdPianta, &SeatPlanView::zoomOut);
    connect(btnApplica, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(btnAnnulla, &QAbstractButton::clicked, this, &QDialog::reject);

    // Tab goes from the grid down the column of commands, then to Applica before Annulla, although
    // Annulla stands at the left. A new button has to be added to this list as well to get its
    // place.
    QWidget* previous = grdPianta;
    for (QWidget* button : std::initializer_list<QWidget*>{
             btnPullman, btnSala, btnGriglia, btnSegno, btnNomeFila, btnAggiungiFila, btnEliminaFila,
             btnAggiungiColonna, btnEliminaColonna, btnSvuota, btnAdatta, btnIngrandisci, btnRiduci,
             btnApplica, btnAnnulla}) {
        setTabOrder(previous, button);
        previous = button;
    }
}

void TfrmPianta::FormShow()
{
    grdPianta->setFocus();
}

// A cursor beside the plan, or on a cell the plan no longer has, falls back to row 0, column 0, so
// Elimina fila then takes the first row. An empty plan gives a default Position, which callers
// must test with isValid() before using it.
SeatPlan::Position TfrmPianta::cursorCell() const
{
    const SeatPlanView::Place cursor = grdPianta->cursor();
    if (!cursor.beside && m_plan->plan().contains(cursor.cell))
        return cursor.cell;
    return m_plan->plan().isEmpty() ? SeatPlan::Position{} : SeatPlan::Position{0, 0};
}

// Takes the plan by value so that callers can move their changed copy in; the BoundPlan gets one
// complete plan per command, not a series of small steps.
void TfrmPianta::edit(SeatPlan plan)
{
    m_plan->setPlan(std::move(plan));
}

void TfrmPianta::btnSchemaClick(TfrmSchemaPianta::Layout layout)
{
    // Asked only when seats are placed. A plan holding just marks or row names goes straight to
    // the size dialog, where Annulla still keeps it.
    if (m_plan->plan().seatCount() > 0 &&
        !AskConfirmation(QStringLiteral("La pianta attuale verrà sostituita dallo schema nuovo.\r\n\r\nSi "
                                        "conferma?")))
        return;
    // The layout receives every named seat of the list, not just those now on the plan, so the
    // earlier arrangement has no effect on the new one.
    TfrmSchemaPianta dialog(this, layout, seatsOf(m_plan->model()->list()));
    if (Modal::Exec(dialog) != QDialog::Accepted)
        return;
    edit(dialog.plan());
    // The new plan may be smaller or larger than the old one, so the zoom is fitted again and the
    // cursor returns to the first cell once the plan is set.
    grdPianta->zoomToFit();
    grdPianta->setCursor({false, {0, 0}, -1});
}

void TfrmPianta::btnSegnoClick()
{
    const SeatPlan::Position cell = cursorCell();
    // The validity test has to come first: for an empty plan it stops the expression before at()
    // is asked for a cell. Seats are refused because setting a mark would overwrite the seat in
    // that cell.
    if (!cell.isValid() || m_plan->plan().at(cell).isSeat()) {
        ShowWarning(
            QStringLiteral("Attenzione: scegliere nella pianta una cella vuota o un segno prima di premere "
                           "il pulsante Segno."));
        return;
    }
    const SeatPlan::Cell& now = m_plan->plan().at(cell);
    // An existing mark is offered for change; an empty cell starts with "Porta".
    TfrmTestoPianta dialog(
        this, QStringLiteral(" Segno nella pianta"),
        QStringLiteral("Parole del segno (per esempio Porta, Uscita, Palco); nessuna parola "
                       "toglie il segno:"),
        now.text.isEmpty() ? QStringLiteral("Porta") : now.text, SeatPlan::MaxMarkLength);
    if (Modal::Exec(dialog) != QDialog::Accepted)
        return;
    // Copied only after the dialog is accepted, so Annulla leaves the plan untouched. The words go
    // to Cell::Mark even when empty: the prompt promises that no words take the mark off, and that
    // promise rests on Mark.
    SeatPlan plan = m_plan->plan();
    plan.set(cell, SeatPlan::Cell::Mark(dialog.txtTesto->text()));
    edit(std::move(plan));
}

// Only the cursor's row counts here; its column is ignored. With no plan there is no row to name,
// and the command ends without a message.
void TfrmPianta::btnNomeFilaClick()
{
    const SeatPlan::Position cell = cursorCell();
    if (!cell.isValid())
        return;
    TfrmTestoPianta dialog(
        this, QStringLiteral(" Nome della fila"),
        QStringLiteral("Nome della fila, mostrato alla sua sinistra (per esempio A o 12):"),
        m_plan->plan().label(cell.row), SeatPlan::MaxLabelLength);
    if (Modal::Exec(dialog) != QDialog::Accepted)
        return;
    SeatPlan plan = m_plan->plan();
    plan.setLabel(cell.row, dialog.txtTesto->text());
    edit(std::move(plan));
}

// Adding goes after the cursor's row and removing takes that row itself: on row 2, insertRows gets
// 3 and removeRows gets 2. On the last of ten rows insertRows gets 10, one past the last index,
// which must mean appending. An empty plan stays empty, since rows can't be added to nothing; a
// layout has to be chosen first.
void TfrmPianta::btnFilaClick(bool add)
{
    const SeatPlan::Position cell = cursorCell();
    if (!cell.isValid())
        return;
    SeatPlan plan = m_plan->plan();
    if (add)
        plan.insertRows(cell.row + 1);
    else
        plan.removeRows(cell.row);
    edit(std::move(plan));
}

// The same rule as for rows, across: on column 4 a new column goes in at 5, while removing takes
// 4.
void TfrmPianta::btnColonnaClick(bool add)
{
    const SeatPlan::Position cell = cursorCell();
    if (!cell.isValid())
        return;
    SeatPlan plan = m_plan->plan();
    if (add)
        plan.insertColumns(cell.column + 1);
    else
        plan.removeColumns(cell.column);
    edit(std::move(plan));
}

// Replaces the plan with an empty one and leaves the row list alone. Afterwards cursorCell() has
// no cell to give, so the row and column commands do nothing until a layout is chosen.
void TfrmPianta::btnSvuotaClick()
{
    if (AskConfirmation(
            QStringLiteral("La pianta verrà tolta: i posti restano nell'elenco come sono.\r\n\r\nSi "
                           "conferma?")))
        edit(SeatPlan());
}
