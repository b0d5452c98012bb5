/*
 * Runs the screen that edits the master seat list and its plan. Each showing opens the list
 * through one link and the plan through another; the commands then change the shared row model in
 * memory, directly or through a dialog that is handed the same model. Nothing is stored until the
 * save command, which saves the rows and then the plan. Leaving another way passes a query about
 * unsaved changes, after which both links are closed and the screen signals that it is being left.
 */
#include "Configura_Posti.h"

#include "seats/Aggiungi_Posto.h"
#include "seats/EditPlan.h"
#include "seats/Conta_Posti.h"
#include "seats/Modifica_Posto.h"
#include "seats/Numera_Posti.h"

#include "core/plan/BoundPlan.h"
#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "core/store/ListStore.h"
#include "exchange/ExchangeList.h"
#include "history/Cronologia.h"
#include "info/Help.h"
#include "kit/MessageBox.h"
#include "kit/ModalDialog.h"
#include "kit/RowListView.h"
#include "kit/SaveDialogue.h"
#include "kit/StoreNotices.h"
#include "kit/SharedListLink.h"
#include "kit/SharedPlanLink.h"
#include "print/PrintList.h"

#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>


// The order of the calls below matters: the hint line must exist before the other builders
// register with it, the list before the commands, and each later builder continues the tab order
// from a button made by an earlier one. The link needs both the rows and the list view, and the
// plan needs the rows.
TfrmConfigura_Posti::TfrmConfigura_Posti()
    : ScreenWindow(QStringLiteral(" Velmora - Configurazione posti"), ScreenWindow::Kind::Maximised,
                   QSize(1016, 713), QSize(994, 692)),
      m_rows(new RowListModel(this))
{
    setObjectName(QStringLiteral("frmConfigura_Posti"));
    setBackground(QColor(0x42, 0x7A, 0xA8), Qt::white);
    buildHintLine();
    buildHeading();
    buildList();
    buildCommands();
    buildSidePanel();
    buildExchangeCommands();
    m_link = new SharedListLink(this, m_rows, lstRecords, SharingNotices::ListKind::SeatList);
    m_plan = new BoundPlan(m_rows, this);
    m_planLink = new SharedPlanLink(m_plan, SharingNotices::ListKind::SeatList, this);
    // Another desk's save came in: so may its plan, unless it was changed here.
    connect(m_link, &SharedListLink::rowsReplaced, m_planLink, &SharedPlanLink::reload);
    // Comes after the exchange commands because its button follows btnEsporta in the tab order.
    buildPlanCommand();
}

TfrmConfigura_Posti::~TfrmConfigura_Posti() = default;

// A file that is missing keeps the rows already shown; one that exists but
// cannot be read must not be replaced by them on the next save.
void TfrmConfigura_Posti::FormShow()
{
    // The list is opened first, as its status decides whether the plan is opened at all: an
    // unreadable list leaves the plan unopened and the screen on its way out.
    ListStore& store = ListStore::Installed();
    const ListSession::Opened opened = m_link->open(store.open(ListRef::SeatList()));
    switch (opened.status) {
    case ListSession::Opened::Status::Loaded:
        lstRecords->setItemWidth(420);
        m_planLink->open(store.plan(ListRef::SeatList()));
        break;
    case ListSession::Opened::Status::Missing:
        m_planLink->open(store.plan(ListRef::SeatList()));
        break;
    case ListSession::Opened::Status::Unreadable:
        refuseUnreadableList(opened.failure);
        break;
    }
}

// Runs once the showing is over: a window cannot be hidden while it shows.
void TfrmConfigura_Posti::refuseUnreadableList(const std::optional<StoreFailure>& failure)
{
    // Disabled until the warning has been answered, so that no command can edit or save rows in
    // the meantime.
    container()->setEnabled(false);
    // The failure is captured by copy, since the caller's object may be gone when the timer fires.
    // With this as context, the call is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this, failure] {
        ShowWarning(StoreNotices::Describe(failure.value_or(StoreFailure::Refusal(QString(), {}))));
        container()->setEnabled(true);
        // The warning runs before this test, and the screen may have been hidden by then; leaving
        // is not signalled in that case.
        if (isVisible())
            emit leaving();
    });
}

bool TfrmConfigura_Posti::FormCloseQuery()
{
    // One question for both: the rows' covers a plan changed with them.
    const ListSession* list = m_link->list();
    // Asks here when the plan alone has changed. With rows changed too, or rows alone, the
    // decision falls to mayClose(), so the user never answers twice.
    if (m_planLink->hasUnsavedChanges() && !(list && list->hasUnsavedChanges(m_rows->list())))
        return AskConfirmation(SaveDialogue::CloseQuestion(SharingNotices::ListKind::SeatList));
    return m_link->mayClose();
}

void TfrmConfigura_Posti::FormClose()
{
    m_link->closed();
    m_planLink->closed();
    emit leaving();
}

void TfrmConfigura_Posti::btnNumeraClick()
{
    TfrmNumera_Posti dialog(this, m_rows);
    // The dialog fills the model before it accepts, so the history is told of the numbering once
    // the new rows are in place. A cancelled dialog records nothing.
    connect(&dialog, &QDialog::accepted, this, [this] {
        if (m_link->list())
            m_link->list()->wholeListChanged(History::Operation::Numbering);
    });
    Modal::Exec(dialog);
}

void TfrmConfigura_Posti::btnAggiungiClick()
{
    TfrmAggiungi_Posto dialog(this, m_rows);
    Modal::Exec(dialog);
}

void TfrmConfigura_Posti::btnModificaClick()
{
    if (!m_rows->hasSelection()) {
        ShowWarning(
            QStringLiteral("Attenzione: selezionare dall'elenco il posto a cui si vuole cambiare il nome "
                           "prima di premere il pulsante di modifica."));
        return;
    }
    TfrmModifica_Posto dialog(this, m_rows);
    // The selection was checked above, so the index is valid here. The field receives the name
    // without its surrounding blanks.
    dialog.txtNomePosto->setText(Rows::Trim(m_rows->at(m_rows->selectedIndex())));
    Modal::Exec(dialog);
}

void TfrmConfigura_Posti::btnEliminaClick()
{
    if (!m_rows->hasSelection()) {
        ShowWarning(
            QStringLiteral("Attenzione: selezionare dall'elenco il posto che si vuole eliminare prima di "
                           "premere il pulsante di cancellazione."));
        return;
    }
    m_rows->removeAt(m_rows->selectedIndex());
}

void TfrmConfigura_Posti::btnCancellaListaClick()
{
    if (AskConfirmation(QStringLiteral("Si sta per eliminare l'intera lista dei posti. Si ricorda che i dati "
                                       "cancellati non potranno essere recuperati.\r\n\r\nSi conferma "
                                       "l'eliminazione?"))) {
        // The rows go first, then the history is told of one clearing of the whole list. Without
        // an open list there is no history to tell.
        m_rows->clear();
        if (m_link->list())
            m_link->list()->wholeListChanged(History::Operation::Clear);
    }
}

void TfrmConfigura_Posti::btnStampaClick()
{
    if (m_rows->isEmpty()) {
        ShowWarning(QStringLiteral("Attenzione: l'elenco non contiene nessuna voce."));
        return;
    }
    const QString title = QStringLiteral("Elenco posti a sedere");
    PrintList(this, title, title, m_rows->list());
}

void TfrmConfigura_Posti::btnContaPostiClick()
{
    TfrmConta_Posti dialog(this);
    dialog.txtTotale->setText(QString::number(m_rows->count()));
    Modal::Exec(dialog);
}

// A failed save keeps the screen open, so the rows are not lost; the plan
// is saved once the rows are.
void TfrmConfigura_Posti::btnChiudiClick()
{
    if (m_link->save() && m_planLink->save())
        close();
}

void TfrmConfigura_Posti::btnPiantaClick()
{
    // A plan that could not be read is not opened for editing, so an empty one cannot be drawn and
    // saved over it.
    if (m_planLink->isUnreadable()) {
        ShowWarning(m_planLink->openingNotice());
        return;
    }
    std::optional<SeatPlan> edited =
        EditPlan(this, m_plan->plan(), m_rows->list(), QStringLiteral("Pianta dei posti"));
    // A plan applied without differences is not handed on, so it does not count as a change to
    // save.
    if (edited && !(*edited == m_plan->plan()))
        m_planLink->setPlan(std::move(*edited));
}

void TfrmConfigura_Posti::btnGuidaClick()
{
    ShowHelp(this, HelpTopic::ConfigurazionePosti);
}

// What goes out is what the screen shows, changes not yet saved included.
void TfrmConfigura_Posti::btnEsportaClick()
{
    ExportRequest request;
    request.list = ExportRequest::List::SeatList;
    request.rows = m_rows->list();
    // With no open list there is nothing to compare with, and the request says there are no
    // unsaved changes.
    request.unsaved = m_link->list() && m_link->list()->hasUnsavedChanges(m_rows->list());
    ExportList(this, request);
}

// New seats from a column of a spreadsheet, appended as "Aggiungi posto"
// appends them: unsaved until "Salva e chiudi".
void TfrmConfigura_Posti::btnImportaFileClick()
{
    std::optional<RowList> rows = ImportSeatNames(this, m_rows->list());
    if (!rows)
        return;
    // Replaces the whole model, so the rows returned must already hold the old seats followed by
    // the new ones. A cancelled import returned above with the list untouched.
    m_rows->setRows(std::move(*rows));
    lstRecords->setItemWidth(420);
}

void TfrmConfigura_Posti::btnCronologiaClick()
{
    Cronologia::Show(this, ListRef::SeatList(), QStringLiteral("Elenco dei posti a sedere"), *m_rows);
}
