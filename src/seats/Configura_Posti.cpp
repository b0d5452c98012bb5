#include "Configura_Posti.h"

#include "seats/Aggiungi_Posto.h"
#include "seats/Conta_Posti.h"
#include "seats/Modifica_Posto.h"
#include "seats/Numera_Posti.h"

#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "core/store/ListStore.h"
#include "history/Cronologia.h"
#include "info/Help.h"
#include "kit/FileNotices.h"
#include "kit/MessageBox.h"
#include "kit/ModalDialog.h"
#include "kit/RowListView.h"
#include "kit/ServerNotices.h"
#include "kit/SharedListLink.h"
#include "print/PrintList.h"

#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>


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
    m_link = new SharedListLink(this, m_rows, lstRecords, SharingNotices::ListKind::SeatList);
}

TfrmConfigura_Posti::~TfrmConfigura_Posti() = default;

// A file that is missing keeps the rows already shown; one that exists but
// cannot be read must not be replaced by them on the next save.
void TfrmConfigura_Posti::FormShow()
{
    switch (m_link->open(ListStore::Installed().seatList())) {
    case SharedList::Opened::Status::Loaded:
        lstRecords->setItemWidth(420);
        break;
    case SharedList::Opened::Status::Missing:
        break;
    case SharedList::Opened::Status::Unreadable:
        refuseUnreadableList();
        break;
    }
}

// Runs once the showing is over: a window cannot be hidden while it shows.
void TfrmConfigura_Posti::refuseUnreadableList()
{
    container()->setEnabled(false);
    QTimer::singleShot(0, this, [this, failure = m_link->openFailure(), refused = m_link->openRefusal()] {
        if (failure)
            ShowWarning(ServerNotices::Describe(*failure));
        else
            ShowWarning(FileNotices::Unreadable(SharingNotices::ListKind::SeatList,
                                                FolderStore::SeatListName(), refused));
        container()->setEnabled(true);
        if (isVisible())
            emit leaving();
    });
}

bool TfrmConfigura_Posti::FormCloseQuery()
{
    return m_link->mayClose();
}

void TfrmConfigura_Posti::FormClose()
{
    m_link->closed();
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
    if (m_link->save())
        close();
}

void TfrmConfigura_Posti::btnGuidaClick()
{
    ShowHelp(this, HelpTopic::ConfigurazionePosti);
}

void TfrmConfigura_Posti::btnCronologiaClick()
{
    Cronologia::Show(this, SharedList::Kind::SeatList, Rows::ProgramFolder() + FolderStore::SeatListName(),
                     QStringLiteral("Elenco dei posti a sedere"), *m_rows);
}
