#include "Evento.h"

#include "booking/AggiungiPosto.h"
#include "booking/BookingLook.h"
#include "booking/Prenota_Posto.h"
#include "booking/Riepilogo_Posti.h"
#include "core/seats/SeatSearch.h"
#include "core/seats/SeatSummary.h"

#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "core/store/ListStore.h"
#include "history/Cronologia.h"
#include "info/Help.h"
#include "kit/FileNotices.h"
#include "kit/KeyFilter.h"
#include "kit/MessageBox.h"
#include "kit/ModalDialog.h"
#include "kit/PictureButton.h"
#include "kit/RowListView.h"
#include "kit/ServerNotices.h"
#include "kit/SharedListLink.h"
#include "print/PrintList.h"

#include <QFileInfo>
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
    m_link = new SharedListLink(this, m_records, lstRecords, SharingNotices::ListKind::Event);
    // Rows come in from another desk's save: the rows counted before go.
    connect(m_link, &SharedListLink::rowsReplaced, this, [this] { m_tally.forget(); });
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

void TfrmEvento::FormShow()
{
    // The archive's own name, spaces at either end included: it is what the
    // chooser listed.
    const auto status = m_link->open(ListStore::Installed().event(lblFile->text()));
    if (status == SharedList::Opened::Status::Unreadable) {
        // Never leave an earlier event's rows where they could pass for this one's.
        m_records->clear();
        QMetaObject::invokeMethod(this, &TfrmEvento::archiveUnreadable, Qt::QueuedConnection);
        return;
    }
    lstRecords->setItemWidth(ItemWidth);
    txtTrova->clear();
    txtTrova->setFocus();
}

void TfrmEvento::archiveUnreadable()
{
    if (const std::optional<StoreFailure>& failure = m_link->openFailure())
        ShowWarning(ServerNotices::Describe(*failure));
    else
        ShowWarning(FileNotices::Unreadable(SharingNotices::ListKind::Event,
                                            QFileInfo(lblFile->text()).fileName(), m_link->openRefusal()));
    close();
}

bool TfrmEvento::FormCloseQuery()
{
    return m_link->mayClose();
}

void TfrmEvento::FormClose()
{
    m_tally.forget();
    m_link->closed();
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
    std::optional<RowList> rows = ListStore::Installed().seatListRows();
    if (rows) {
        m_records->setRows(std::move(*rows));
        lstRecords->setItemWidth(ItemWidth);
    } else if (const std::optional<StoreFailure> failure = ListStore::Installed().lastFailure()) {
        ShowWarning(ServerNotices::Describe(*failure));
    } else if (const FileStore::ReadFailure refused = ListStore::Installed().lastRefusal();
               refused.failed() && refused.cause != FileStore::ReadFailure::Cause::Missing) {
        // A seat list that exists but was refused is told; one nobody saved yet is not.
        ShowWarning(FileNotices::Unreadable(SharingNotices::ListKind::SeatList, FolderStore::SeatListName(),
                                            refused));
    }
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
    m_link->beforeChanging(m_records->selectedIndex());
    const Rows::BookingFields fields = Rows::SplitBookingRow(m_records->at(m_records->selectedIndex()));
    if (!m_booking) {
        m_booking = new TfrmPrenota_Posto(this, *m_records);
        m_booking->setKeptWhenDone(true);
    }
    m_booking->txtNomePosto->setText(fields.seat);
    m_booking->txtPersona->setText(fields.person);
    m_booking->txtRecapito->setText(fields.phone);
    Modal::Exec(*m_booking);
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
    dialog.ShowCounts(m_tally.of(m_records->list()));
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
    if (m_link->save())
        close();
}

void TfrmEvento::btnGuidaClick()
{
    ShowHelp(this, HelpTopic::AssegnazionePosti);
}

void TfrmEvento::btnCronologiaClick()
{
    Cronologia::Show(this, SharedList::Kind::Event, lblFile->text(), Rows::Trim(lblNome->text()), *m_records);
}
