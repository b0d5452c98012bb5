/*
 * Runs the screen of one event: its rows are opened into m_records, changed there by the commands
 * and dialogs, and written back by the save command. SetEvent() only notes which event is wanted;
 * FormShow() opens it through m_link and then opens the plan. FormCloseQuery() settles whether
 * unsaved work may be left, and FormClose() puts away what belongs to the event before it emits
 * leaving(). The window is reused for one event after another, so nothing counted or opened for
 * one may stay for the next.
 */
#include "Evento.h"

#include "booking/AggiungiPosto.h"
#include "booking/BookingLook.h"
#include "booking/EventoPianta.h"
#include "booking/Prenota_Posto.h"
#include "booking/Riepilogo_Posti.h"
#include "core/seats/SeatSearch.h"
#include "core/seats/SeatSummary.h"

#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "core/store/ListStore.h"
#include "exchange/ExchangeList.h"
#include "history/Cronologia.h"
#include "info/Help.h"
#include "kit/KeyFilter.h"
#include "kit/MessageBox.h"
#include "kit/ModalDialog.h"
#include "kit/PictureButton.h"
#include "kit/RowListView.h"
#include "kit/SaveDialogue.h"
#include "kit/StoreNotices.h"
#include "kit/SharedListLink.h"
#include "print/PrintList.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Narrower than the list itself, which is 974 wide. It is set again wherever this code loads a new
// set of rows.
constexpr int ItemWidth = 900;
} // namespace

TfrmEvento::TfrmEvento()
    : ScreenWindow(QStringLiteral(" Velmora - Assegnazione posti a sedere"), ScreenWindow::Kind::Maximised,
                   QSize(1016, 713), QSize(994, 692)),
      m_records(new RowListModel(this))
{
    setObjectName(QStringLiteral("frmEvento"));
    setBackground(BookingLook::ScreenTop, Qt::white);
    lblFile = new QLabel(container());
    lblFile->setObjectName(QStringLiteral("lblFile"));
    lblFile->hide();
    lblNome = new QLabel(QStringLiteral("Nome evento"), container());
    lblNome->setObjectName(QStringLiteral("lblNome"));
    // The order counts. The bands come first so that widgets made later lie above them;
    // buildInfo() makes m_hint, which the next steps use; addHints() and connectCommands() need
    // every button to exist.
    buildBands();
    buildInfo();
    buildTitle();
    buildExchangeCommands();
    buildCommands();
    buildSearch();
    addHints();
    connectCommands();
    // Takes lstRecords, so it can only be made after buildSearch().
    m_link = new SharedListLink(this, m_records, lstRecords, SharingNotices::ListKind::Event);
    // Rows come in from another desk's save: the rows counted before go.
    connect(m_link, &SharedListLink::rowsReplaced, this, [this] { m_tally.forget(); });
    buildPlan();
}

void TfrmEvento::connectCommands()
{
    connect(btnImporta, &QAbstractButton::clicked, this, &TfrmEvento::btnImportaClick);
    connect(btnAggiungi, &QAbstractButton::clicked, this, &TfrmEvento::btnAggiungiClick);
    connect(btnElimina, &QAbstractButton::clicked, this, &TfrmEvento::btnEliminaClick);
    connect(btnCancellaLista, &QAbstractButton::clicked, this, &TfrmEvento::btnCancellaListaClick);
    connect(btnStampa, &QAbstractButton::clicked, this, &TfrmEvento::btnStampaClick);
    connect(btnPrenota, &QAbstractButton::clicked, this, &TfrmEvento::btnPrenotaClick);
    connect(btnSalva_e_Chiudi, &QAbstractButton::clicked, this, &TfrmEvento::btnSalva_e_ChiudiClick);
    connect(btnGuida, &QAbstractButton::clicked, this, &TfrmEvento::btnGuidaClick);
    connect(btnCronologia, &QAbstractButton::clicked, this, &TfrmEvento::btnCronologiaClick);
    connect(btnTrova, &QAbstractButton::clicked, this, &TfrmEvento::btnTrovaClick);
    connect(btnContaPosti, &QAbstractButton::clicked, this, &TfrmEvento::btnContaPostiClick);
    connect(btnImportaFile, &QAbstractButton::clicked, this, &TfrmEvento::btnImportaFileClick);
    connect(btnEsporta, &QAbstractButton::clicked, this, &TfrmEvento::btnEsportaClick);
    BookingLook::MoveFocusOnEnter(txtTrova, btnTrova);
}

TfrmEvento::~TfrmEvento() = default;

void TfrmEvento::SetEvent(const QString& path, const ListRef& event)
{
    // Nothing is read from the store here. The hidden label holds the path that archivePath()
    // gives back, and m_event keeps the reference FormShow() opens.
    m_event = event;
    lblFile->setText(path);
    lblNome->setText(event.name);
}

QString TfrmEvento::archivePath() const
{
    return lblFile->text();
}

QString TfrmEvento::eventName() const
{
    return lblNome->text();
}

void TfrmEvento::FormShow()
{
    // The event as the chooser listed it, spaces at either end included.
    const ListSession::Opened opened =
        m_link->open(ListStore::Installed().open(m_event));
    if (opened.status == ListSession::Opened::Status::Unreadable) {
        // Never leave an earlier event's rows where they could pass for this one's.
        m_records->clear();
        // Queued, so that the warning and the close come after FormShow() has returned. The
        // failure is copied into the lambda because opened is gone by then.
        QMetaObject::invokeMethod(
            this, [this, failure = opened.failure] { archiveUnreadable(failure); }, Qt::QueuedConnection);
        return;
    }
    lstRecords->setItemWidth(ItemWidth);
    openPlan();
    txtTrova->clear();
    txtTrova->setFocus();
}

void TfrmEvento::archiveUnreadable(const std::optional<StoreFailure>& failure)
{
    // An unreadable list can come without a failure; one is then built from the event's names, so
    // that there is a message to show.
    ShowWarning(StoreNotices::Describe(failure.value_or(StoreFailure::Refusal(m_event.name, {}, m_event.shownName()))));
    close();
}

bool TfrmEvento::FormCloseQuery()
{
    // One question for both: the rows' covers a plan changed with them.
    const ListSession* list = m_link->list();
    // With only the plan changed, the question is put here and mayClose() is not called. With rows
    // changed as well, the test fails and mayClose() alone decides. A missing list counts as one
    // without changed rows.
    if (m_plan->hasUnsavedChanges() && !(list && list->hasUnsavedChanges(m_records->list())))
        return AskConfirmation(SaveDialogue::CloseQuestion(SharingNotices::ListKind::Event));
    return m_link->mayClose();
}

void TfrmEvento::FormClose()
{
    // All is put away before leaving() goes out, since that signal brings up the next window.
    m_tally.forget();
    m_link->closed();
    m_plan->closed();
    emit leaving();
}

void TfrmEvento::btnImportaClick()
{
    // An empty list has nothing to lose and is replaced without a question.
    if (!m_records->isEmpty() &&
        !AskConfirmation(QStringLiteral(
            "Si sta per sostituire l'elenco dei posti attuale con quello creato nell'ambiente di "
            "configurazione dei "
            "posti. Si ricorda che i dati cancellati non potranno essere recuperati.\r\n\r\nSi conferma "
            "l'importazione dell'elenco dei posti?")))
        return;
    // The answer has three cases: rows, a failure, or neither. In the last one nothing on the
    // screen changes.
    ListStore::SeatRows seats = ListStore::Installed().seatListRows();
    if (seats.rows) {
        m_records->setRows(std::move(*seats.rows));
        if (m_link->list())
            m_link->list()->wholeListChanged(History::Operation::Import);
        lstRecords->setItemWidth(ItemWidth);
        m_plan->takeMasterPlan();
        // A plan that comes with the seats is brought into view only if the list stands alone. The
        // operator's earlier choice wins, even if it was the list; with no choice made, both are
        // shown side by side.
        if (m_plan->hasPlan() && m_view == View::List)
            ShowView(m_chosenView.value_or(View::Both));
    } else if (seats.failure) {
        // A seat list that exists but cannot be read is told; one nobody saved yet is not.
        ShowWarning(StoreNotices::Describe(*seats.failure));
    }
}

void TfrmEvento::btnAggiungiClick()
{
    // The dialog works on m_records itself, so nothing has to be read back from it afterwards.
    TfrmAggiungiPosto dialog(this, *m_records);
    Modal::Exec(dialog);
}

void TfrmEvento::btnEliminaClick()
{
    if (!m_records->hasSelection()) {
        ShowWarning(QStringLiteral("Attenzione: selezionare dall'elenco il posto che si vuole eliminare "
                                   "prima di premere il pulsante."));
        return;
    }
    // A single seat goes without a question, unlike the whole list. The check above makes sure
    // that there is an index to remove.
    m_records->removeAt(m_records->selectedIndex());
}

void TfrmEvento::btnCancellaListaClick()
{
    if (AskConfirmation(QStringLiteral("Si sta per eliminare l'intera lista dei posti. Si ricorda che i dati "
                                       "cancellati non potranno essere recuperati.\r\n\r\nSi conferma "
                                       "l'eliminazione?"))) {
        m_records->clear();
        if (m_link->list())
            m_link->list()->wholeListChanged(History::Operation::Clear);
    }
}

void TfrmEvento::btnPrenotaClick()
{
    if (!m_records->hasSelection()) {
        ShowWarning(
            QStringLiteral("Attenzione: selezionare dall'elenco il posto da prenotare o da disdire prima di "
                           "premere il pulsante."));
        return;
    }
    // Called before the row is read. The index and the row are fetched afresh afterwards, so the
    // dialog starts from the row as it stands after this call.
    m_link->beforeChanging(m_records->selectedIndex());
    const Rows::BookingFields fields = Rows::SplitBookingRow(m_records->at(m_records->selectedIndex()));
    if (!m_booking) {
        m_booking = new TfrmPrenota_Posto(this, *m_records);
        m_booking->setKeptWhenDone(true);
    }
    // The dialog is kept between bookings, so all three fields are set each time; otherwise those
    // of the seat booked before would still be there.
    m_booking->txtNomePosto->setText(fields.seat);
    m_booking->txtPersona->setText(fields.person);
    m_booking->txtRecapito->setText(fields.phone);
    Modal::Exec(*m_booking);
}

void TfrmEvento::btnTrovaClick()
{
    const int found = SeatSearch::Step(m_records->list(), m_records->selectedIndex(), txtTrova->text(),
                                       SeatSearch::RememberedText());
    // A negative result is reported as an empty list and must not reach select().
    if (found < 0) {
        ShowPlainMessage(QStringLiteral("Ricerca non applicabile: la lista non contiene nessuna voce."));
        return;
    }
    m_records->select(found);
}

void TfrmEvento::btnContaPostiClick()
{
    TfrmRiepilogo_Posti dialog(this);
    // The tally keeps its counts between summaries, which is why it is told to forget when another
    // desk's rows come in and when the screen closes.
    dialog.ShowCounts(m_tally.of(m_records->list()));
    Modal::Exec(dialog);
}

void TfrmEvento::btnStampaClick()
{
    if (m_records->isEmpty()) {
        ShowWarning(QStringLiteral("Attenzione: l'elenco non contiene nessuna voce."));
        return;
    }
    // Prints the rows on the screen, saved or not. The name is trimmed for the heading only;
    // m_event keeps its spaces.
    PrintList(this, QStringLiteral("Elenco posti prenotati"), QStringLiteral("Elenco posti prenotati per "),
              m_records->list(), Rows::Trim(lblNome->text()));
}

// The plan is saved once the rows are.
void TfrmEvento::btnSalva_e_ChiudiClick()
{
    // The plan is not tried if the rows fail to save, and the screen stays open if either fails.
    // When only the plan fails, the rows are already saved.
    if (m_link->save() && m_plan->save())
        close();
}

void TfrmEvento::btnGuidaClick()
{
    ShowHelp(this, HelpTopic::AssegnazionePosti);
}

// What goes out is what the screen shows, changes not yet saved included.
void TfrmEvento::btnEsportaClick()
{
    ExportRequest request;
    request.list = ExportRequest::List::Event;
    request.rows = m_records->list();
    request.eventName = Rows::Trim(lblNome->text());
    // Also false when no list is open behind the screen.
    request.unsaved = m_link->list() && m_link->list()->hasUnsavedChanges(m_records->list());
    ExportList(this, request);
}

// The import's changes come onto the screen as the screen's own commands
// make them: unsaved, kept by the working copy, saved and merged by
// "Salva e chiudi".
void TfrmEvento::btnImportaFileClick()
{
    // No value means there is nothing to apply and the rows stay as they are. Otherwise the result
    // replaces the whole list, so it has to hold every row and not just the changed ones.
    std::optional<RowList> rows = ImportBookings(this, m_records->list());
    if (!rows)
        return;
    m_records->setRows(std::move(*rows));
    lstRecords->setItemWidth(ItemWidth);
}

void TfrmEvento::btnCronologiaClick()
{
    // Gets the live model, not a copy of its rows.
    Cronologia::Show(this, m_event, Rows::Trim(lblNome->text()), *m_records);
}
