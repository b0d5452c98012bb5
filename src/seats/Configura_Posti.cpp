#include "Configura_Posti.h"

#include "seats/Aggiungi_Posto.h"
#include "seats/Conta_Posti.h"
#include "seats/Modifica_Posto.h"
#include "seats/Numera_Posti.h"

#include "core/files/FileStore.h"
#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "core/sharing/SharedSave.h"
#include "info/Help.h"
#include "kit/MessageBox.h"
#include "kit/ModalDialog.h"
#include "kit/RowListView.h"
#include "kit/SharingNotices.h"
#include "print/PrintList.h"

#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {

QString seatListPath()
{
    return Rows::ProgramFolder() + QStringLiteral("Elenco_Posti.lst");
}

} // namespace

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
}

TfrmConfigura_Posti::~TfrmConfigura_Posti() = default;

// A file that is missing keeps the rows already shown; one that exists but
// cannot be read must not be replaced by them on the next save.
void TfrmConfigura_Posti::FormShow()
{
    const QString path = seatListPath();
    std::optional<RowList> loaded = Rows::LoadRows(path);
    if (loaded) {
        m_loaded = *loaded;
        m_loadedExisted = true;
        m_rows->setRows(std::move(*loaded));
        lstRecords->setItemWidth(420);
    } else if (FileStore::Exists(path)) { // a dangling link counts: it must not lead a save away
        refuseUnreadableList();
        return;
    } else {
        // A list nobody has saved yet counts as empty.
        m_loaded.clear();
        m_loadedExisted = false;
    }
    m_presence.enter(path);
    SharingNotices::TellOpenedElsewhere(this, SharingNotices::ListKind::SeatList, path);
}

// Runs once the showing is over: a window cannot be hidden while it shows.
void TfrmConfigura_Posti::refuseUnreadableList()
{
    container()->setEnabled(false);
    QTimer::singleShot(0, this, [this] {
        ShowWarning(
            QStringLiteral("Attenzione: non è stato possibile leggere l'elenco dei posti "
                           "(Elenco_Posti.lst).\r\n\r\nAccertarsi che il file non sia aperto in un altro "
                           "programma e di avere il permesso di leggerlo, poi riprovare."));
        container()->setEnabled(true);
        if (isVisible())
            emit leaving();
    });
}

void TfrmConfigura_Posti::FormClose()
{
    m_presence.leave();
    emit leaving();
}

void TfrmConfigura_Posti::btnNumeraClick()
{
    TfrmNumera_Posti dialog(this, m_rows);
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
                                       "l'eliminazione?")))
        m_rows->clear();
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

// A failed save keeps the screen open, so the rows are not lost.
void TfrmConfigura_Posti::btnChiudiClick()
{
    SharedSave::Request request;
    request.path = seatListPath();
    request.loaded = m_loaded;
    request.loadedExisted = m_loadedExisted;
    request.shown = m_rows->list();
    request.identity = RowMerge::Identity::WholeRow;
    for (;;) {
        const SharedSave::Result result = SharedSave::Save(request);
        switch (result.outcome) {
        case SharedSave::Outcome::Saved:
            m_loaded = result.loaded;
            m_loadedExisted = true;
            close();
            return;
        case SharedSave::Outcome::Merged:
            m_loaded = result.loaded;
            m_loadedExisted = true;
            m_rows->setRows(result.rows);
            ShowInformation(
                QStringLiteral("Nel frattempo un'altra postazione ha salvato l'elenco dei posti: le "
                               "sue modifiche e le vostre sono state unite e salvate."));
            close();
            return;
        case SharedSave::Outcome::Contested:
            m_loaded = result.loaded;
            m_loadedExisted = true;
            m_rows->setRows(result.rows);
            ShowWarning(
                QStringLiteral("Attenzione: nel frattempo un'altra postazione ha salvato modifiche "
                               "diverse degli stessi posti, quindi non è stato salvato nulla.\r\n\r\n") +
                SharedSave::DescribeContests(result.contested, SharedSave::RowKind::SeatName) +
                QStringLiteral("\r\n\r\nL'elenco mostra ora per queste righe la versione dell'altra "
                               "postazione; tutte le altre modifiche sono conservate. Correggere "
                               "l'elenco e salvare di nuovo."));
            return;
        case SharedSave::Outcome::Gone:
            if (!AskConfirmation(
                    QStringLiteral("Attenzione: nel frattempo l'elenco dei posti (Elenco_Posti.lst) "
                                   "è stato eliminato da un'altra postazione.\r\n\r\nSi vuole "
                                   "crearlo di nuovo con l'elenco mostrato?")))
                return;
            request.recreate = true;
            continue;
        case SharedSave::Outcome::Busy:
            if (!AskConfirmation(QStringLiteral("Attenzione: l'elenco dei posti è in uso da %1, che lo sta "
                                                "salvando in questo momento.\r\n\r\nRiprovare?")
                                     .arg(result.holder)))
                return;
            continue;
        case SharedSave::Outcome::Failed:
            break;
        }
        ShowPlainMessage(
            QStringLiteral("Attenzione: il sistema non permette di salvare i dati.\n\r\n\rAccertarsi "
                           "che il file non sia già aperto."));
        return;
    }
}

void TfrmConfigura_Posti::btnGuidaClick()
{
    ShowHelp(this, HelpTopic::ConfigurazionePosti);
}
