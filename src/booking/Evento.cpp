#include "Evento.h"

#include "booking/AggiungiPosto.h"
#include "booking/BookingLook.h"
#include "booking/Prenota_Posto.h"
#include "booking/Riepilogo_Posti.h"
#include "core/seats/SeatSearch.h"
#include "core/seats/SeatSummary.h"

#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "core/sharing/SharedSave.h"
#include "info/Help.h"
#include "kit/KeyFilter.h"
#include "kit/MessageBox.h"
#include "kit/ModalDialog.h"
#include "kit/PictureButton.h"
#include "kit/RowListView.h"
#include "kit/SharingNotices.h"
#include "print/PrintList.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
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
    buildBands();
    buildInfo();
    buildTitle();
    buildCommands();
    buildSearch();
    addHints();
    connectCommands();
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
    connect(btnTrova, &QAbstractButton::clicked, this, &TfrmEvento::btnTrovaClick);
    connect(btnContaPosti, &QAbstractButton::clicked, this, &TfrmEvento::btnContaPostiClick);
    BookingLook::MoveFocusOnEnter(txtTrova, btnTrova);
}

TfrmEvento::~TfrmEvento() = default;

void TfrmEvento::SetEvent(const QString& path, const QString& name)
{
    lblFile->setText(path);
    lblNome->setText(name);
}

QString TfrmEvento::archivePath() const
{
    return lblFile->text();
}

QString TfrmEvento::eventName() const
{
    return lblNome->text();
}

void TfrmEvento::showRows(RowList rows)
{
    m_records->setRows(std::move(rows));
    lstRecords->setItemWidth(ItemWidth);
}

void TfrmEvento::FormShow()
{
    std::optional<RowList> rows = Rows::LoadRows(lblFile->text());
    m_archiveRead = rows.has_value();
    m_loaded = rows.value_or(RowList());
    m_watch.start(lblFile->text(), m_loaded);
    if (!rows) {
        // Never leave an earlier event's rows where a save could write them here.
        m_records->clear();
        QMetaObject::invokeMethod(this, &TfrmEvento::archiveUnreadable, Qt::QueuedConnection);
        return;
    }
    showRows(std::move(*rows));
    txtTrova->clear();
    txtTrova->setFocus();
    tellWhoElseHasItOpen();
}

// Operators who know another workstation has the event open expect merges.
void TfrmEvento::tellWhoElseHasItOpen()
{
    const QString path = lblFile->text();
    m_presence.enter(path);
    SharingNotices::TellOpenedElsewhere(this, SharingNotices::ListKind::Event, path);
}

void TfrmEvento::archiveUnreadable()
{
    ShowWarning(
        QStringLiteral("Attenzione: non è stato possibile leggere l'archivio dell'evento. "
                       "Il file potrebbe essere stato spostato, eliminato o aperto da un altro programma."));
    close();
}

void TfrmEvento::FormClose()
{
    m_presence.leave();
    emit leaving();
}

void TfrmEvento::btnImportaClick()
{
    if (!m_records->isEmpty() &&
        !AskConfirmation(QStringLiteral(
            "Si sta per sostituire l'elenco dei posti attuale con quello creato nell'ambiente di "
            "configurazione dei "
            "posti. Si ricorda che i dati cancellati non potranno essere recuperati.\r\n\r\nSi conferma "
            "l'importazione dell'elenco dei posti?")))
        return;
    std::optional<RowList> rows = Rows::LoadRows(Rows::ProgramFolder() + QStringLiteral("Elenco_Posti.lst"));
    if (rows)
        showRows(std::move(*rows));
}

void TfrmEvento::btnAggiungiClick()
{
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
    m_records->removeAt(m_records->selectedIndex());
}

void TfrmEvento::btnCancellaListaClick()
{
    if (AskConfirmation(QStringLiteral("Si sta per eliminare l'intera lista dei posti. Si ricorda che i dati "
                                       "cancellati non potranno essere recuperati.\r\n\r\nSi conferma "
                                       "l'eliminazione?")))
        m_records->clear();
}

void TfrmEvento::btnPrenotaClick()
{
    if (!m_records->hasSelection()) {
        ShowWarning(
            QStringLiteral("Attenzione: selezionare dall'elenco il posto da prenotare o da disdire prima di "
                           "premere il pulsante."));
        return;
    }
    tellIfChangedElsewhere(m_records->selectedIndex());
    const Rows::BookingFields fields = Rows::SplitBookingRow(m_records->at(m_records->selectedIndex()));
    TfrmPrenota_Posto dialog(this, *m_records);
    dialog.txtNomePosto->setText(fields.seat);
    dialog.txtPersona->setText(fields.person);
    dialog.txtRecapito->setText(fields.phone);
    Modal::Exec(dialog);
}

// Before the operator types a name: a seat another workstation has booked,
// freed or deleted since this screen loaded the archive.
void TfrmEvento::tellIfChangedElsewhere(int position)
{
    if (!m_archiveRead)
        return;
    const std::optional<RowMerge::Contest> elsewhere =
        SharedSave::ChangedElsewhere(m_loaded, m_records->list(), position, m_watch.rows());
    if (!elsewhere)
        return;
    const QString seat = Rows::SplitBookingRow(m_records->at(position)).seat;
    if (elsewhere->theirsDeleted) {
        ShowWarning(QStringLiteral("Attenzione: nel frattempo un'altra postazione ha eliminato il posto «%1» "
                                   "da questo evento e ha salvato.")
                        .arg(seat));
        return;
    }
    const QString person = Rows::SplitBookingRow(elsewhere->theirs).person;
    if (person.isEmpty())
        ShowWarning(
            QStringLiteral("Attenzione: nel frattempo un'altra postazione ha liberato il posto «%1» e "
                           "ha salvato.")
                .arg(seat));
    else
        ShowWarning(
            QStringLiteral("Attenzione: nel frattempo un'altra postazione ha prenotato il posto «%1» a "
                           "%2 e ha salvato. Una prenotazione diversa di questo posto non potrà essere "
                           "salvata.")
                .arg(seat, person));
}

void TfrmEvento::btnTrovaClick()
{
    const int found = SeatSearch::Step(m_records->list(), m_records->selectedIndex(), txtTrova->text(),
                                       SeatSearch::RememberedText());
    if (found < 0) {
        ShowPlainMessage(QStringLiteral("Ricerca non applicabile: la lista non contiene nessuna voce."));
        return;
    }
    m_records->select(found);
}

void TfrmEvento::btnContaPostiClick()
{
    TfrmRiepilogo_Posti dialog(this);
    dialog.ShowCounts(SeatSummary::Of(m_records->list()));
    Modal::Exec(dialog);
}

void TfrmEvento::btnStampaClick()
{
    if (m_records->isEmpty()) {
        ShowWarning(QStringLiteral("Attenzione: l'elenco non contiene nessuna voce."));
        return;
    }
    PrintList(this, QStringLiteral("Elenco posti prenotati"), QStringLiteral("Elenco posti prenotati per "),
              m_records->list(), Rows::Trim(lblNome->text()));
}

void TfrmEvento::btnSalva_e_ChiudiClick()
{
    if (!m_archiveRead) {
        close();
        return;
    }
    SharedSave::Request request;
    request.path = Rows::Trim(lblFile->text());
    request.loaded = m_loaded;
    request.shown = m_records->list();
    for (;;) {
        const SharedSave::Result result = SharedSave::Save(request);
        switch (result.outcome) {
        case SharedSave::Outcome::Saved:
            m_loaded = result.loaded;
            close();
            return;
        case SharedSave::Outcome::Merged:
            m_loaded = result.loaded;
            showRows(result.rows);
            ShowInformation(
                QStringLiteral("Nel frattempo un'altra postazione ha salvato questo evento: le sue "
                               "modifiche e le vostre sono state unite e salvate."));
            close();
            return;
        case SharedSave::Outcome::Contested:
            // The first save wins: the list now holds the other workstation's
            // version of each contested seat, and every other change of both.
            m_loaded = result.loaded;
            m_watch.start(request.path, m_loaded);
            showRows(result.rows);
            ShowWarning(
                QStringLiteral("Attenzione: nel frattempo un'altra postazione ha salvato modifiche "
                               "diverse degli stessi posti, quindi non è stato salvato nulla.\r\n\r\n") +
                SharedSave::DescribeContests(result.contested, SharedSave::RowKind::Booking) +
                QStringLiteral("\r\n\r\nL'elenco mostra ora per questi posti la versione dell'altra "
                               "postazione; tutte le altre modifiche sono conservate. Assegnare un "
                               "altro posto alle persone interessate e salvare di nuovo."));
            return;
        case SharedSave::Outcome::Gone:
            if (!AskConfirmation(
                    QStringLiteral("Attenzione: nel frattempo l'archivio di questo evento è stato "
                                   "eliminato da un'altra postazione.\r\n\r\nSi vuole crearlo di "
                                   "nuovo con l'elenco mostrato?")))
                return;
            request.recreate = true;
            continue;
        case SharedSave::Outcome::Busy:
            if (!AskConfirmation(QStringLiteral("Attenzione: l'archivio di questo evento è in uso da %1, che "
                                                "lo sta salvando in questo momento.\r\n\r\nRiprovare?")
                                     .arg(result.holder)))
                return;
            continue;
        case SharedSave::Outcome::Failed:
            break;
        }
        // The screen stays open with its rows, so the work can be saved again.
        ShowPlainMessage(QStringLiteral("Attenzione: il sistema non permette di salvare i dati.\n\r\n\r"
                                        "Accertarsi che il file non sia già aperto."));
        return;
    }
}

void TfrmEvento::btnGuidaClick()
{
    ShowHelp(this, HelpTopic::AssegnazionePosti);
}
