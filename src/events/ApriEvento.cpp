/*
 * Shows the stored events and lets the operator open or delete one. listArchives fills the model
 * and m_listed, which leads from a shown name back to the store's ListRef; the selection methods
 * go through that map. The buttons do not announce the outcome themselves: Apri evento leaves its
 * decision in the hidden label lblMemory and closes, and FormClose reads the label to emit either
 * eventChosen or leaving. FormShow resets the label and lists again, so each showing starts
 * without an earlier decision.
 */
#include "ApriEvento.h"

#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "core/store/EventArchives.h"
#include "core/store/ListStore.h"
#include "events/EventListModel.h"
#include "events/InstructionPanel.h"
#include "info/Help.h"
#include "kit/MessageBox.h"
#include "kit/Picture.h"
#include "kit/PictureButton.h"
#include "kit/RowListView.h"
#include "kit/StoreNotices.h"
#include "kit/Shape.h"
#include "kit/SharingNotices.h"
#include "kit/VelmoraFont.h"

#include <QLabel>

namespace {

// The two values lblMemory takes: "avvio" while nothing is decided, "evento" once an event is to
// be opened. FormClose compares against the second, so both sides must use these constants.
const QString ModeAvvio = QStringLiteral("avvio");
const QString ModeEvento = QStringLiteral("evento");

QString emptyListText()
{
    return QStringLiteral("Attenzione: l'elenco non contiene nessun evento.");
}

QString noEventToOpenText()
{
    return QStringLiteral(
        "Attenzione: selezionare dall'elenco l'evento per il quale si vuole assegnare i posti a "
        "sedere prima di premere il pulsante Apri evento.");
}

QString noEventToDeleteText()
{
    return QStringLiteral(
        "Attenzione: selezionare dall'elenco l'evento da eliminare prima di premere il pulsante "
        "di cancellazione.");
}

QString confirmDeletionText()
{
    return QStringLiteral(
        "Si sta per eliminare l'evento selezionato. Si ricorda che il file cancellato non potrà "
        "essere recuperato.\r\n\r\nSi conferma l'eliminazione dell'evento?");
}

// Whoever has the event open learns of the deletion only when saving: the
// operator hears of them before choosing.
QString confirmDeletionText(const QList<ListTypes::Visitor>& others)
{
    if (others.isEmpty())
        return confirmDeletionText();
    return SharingNotices::OpenWhileDeleting(others) + confirmDeletionText();
}

QString deletedText()
{
    return QStringLiteral("L'evento selezionato è stato eliminato con successo.");
}

// Words the results that have a cause of their own; the rest share the closing text about another
// program. btnEliminaClick comes here with Failed only when the store gave no failure to describe.
// Deleted is listed just to keep the switch complete, as success is told elsewhere.
QString deletionFailedText(ListStore::Deleted result, const QString& holder)
{
    const QString lead = QStringLiteral("Attenzione: non è stato possibile eliminare l'evento selezionato ");
    switch (result) {
    case ListStore::Deleted::AlreadyGone:
        return lead + QStringLiteral("perché il suo file di archivio non esiste più: potrebbe essere stato "
                                     "eliminato da un'altra postazione.");
    case ListStore::Deleted::ReadOnly:
        return lead + QStringLiteral("perché il suo file di archivio, o la cartella del programma, è di sola "
                                     "lettura.");
    case ListStore::Deleted::Busy:
        return lead + QStringLiteral("perché il suo file di archivio è in uso da %1, che lo sta salvando in "
                                     "questo momento. Riprovare tra poco.")
                          .arg(SharingNotices::Holder(holder));
    // Listed by name instead of under a default, so that a compiler that checks enum switches can
    // point out a result added later.
    case ListStore::Deleted::InUse:
    case ListStore::Deleted::Deleted:
    case ListStore::Deleted::Failed:
        break;
    }
    return lead + QStringLiteral("perché il suo file di archivio è in uso da parte di un altro programma. "
                                 "Chiudere il programma e riprovare.");
}

PictureButton::Face blueFace(const QColor& text)
{
    PictureButton::Face face;
    face.top = QColor(0xFF3F8FD8u);
    face.bottom = QColor(0xFF15569Cu);
    face.border = QColor(0xFF0E3D70u);
    face.text = text;
    face.font = VelmoraFont(QStringLiteral("Verdana"), 16, true);
    face.radius = 8;
    return face;
}

// Italian needs another sentence for one event; zero takes the plural, "Sono stati creati 0
// eventi."
QString countText(int count)
{
    if (count == 1)
        return QStringLiteral("È stato creato 1 evento.");
    return QStringLiteral("Sono stati creati ") + QString::number(count) + QStringLiteral(" eventi.");
}

} // namespace

TfrmApriEvento::TfrmApriEvento()
    : ScreenWindow(QStringLiteral(" Velmora - Assegnazione posti a sedere"), ScreenWindow::Kind::Maximised,
                   QSize(1016, 713), QSize(995, 692))
{
    setObjectName(QStringLiteral("frmApriEvento"));
    setBackground(QColor(0xFF1783DDu), Qt::white);
    // The order matters: widgets of one parent stack as they are created, later ones on top. The
    // panel from buildFrame covers y 12 to 680, so it must exist before the list (from y 240) and
    // the buttons (from y 597), or it would hide them.
    buildFrame();
    buildList();
    buildButtons();
    // Hidden labels used as state: lblMemory holds the mode and lblFile the path of the chosen
    // event. The container, being their parent, deletes them.
    lblMemory = new QLabel(ModeAvvio, container());
    lblMemory->setObjectName(QStringLiteral("lblMemory"));
    lblMemory->hide();
    lblFile = new QLabel(container());
    lblFile->setObjectName(QStringLiteral("lblFile"));
    lblFile->hide();
    // Set once all five widgets exist. Left to itself Qt follows the order of creation, which
    // would start at the help button and reach Elimina evento before Apri evento.
    setTabOrder(lstFiles, btnApri);
    setTabOrder(btnApri, btnAnnulla);
    setTabOrder(btnAnnulla, btnElimina);
    setTabOrder(btnElimina, imgGuida);
}

TfrmApriEvento::~TfrmApriEvento() = default;

void TfrmApriEvento::buildFrame()
{
    auto* panel = new Shape(QColor(0xFF3096EAu), container());
    panel->setBorder(QColor(0xFF1A6DB5u), 2);
    panel->setRadius(10);
    panel->setGeometry(12, 12, 971, 668);
    auto* photo = new Picture(QStringLiteral(":/events/icona04.svg"), container());
    photo->setObjectName(QStringLiteral("icoIcona04"));
    photo->setGeometry(30, 26, 190, 155);
    auto* top = new Shape(Qt::white, container());
    top->setRadius(6);
    top->setGeometry(236, 26, 731, 108);
    auto* instructions = new InstructionPanel(
        QStringLiteral("Assegnazione posti a sedere"),
        {QStringLiteral("Selezionare l'evento nell'elenco sottostante e fare clic sul pulsante Apri evento."),
         QStringLiteral("Il pulsante Elimina evento cancella il file di archivio dell'evento selezionato."),
         QStringLiteral("Il pulsante Annulla chiude la finestra senza aprire alcun evento.")},
        container());
    instructions->setObjectName(QStringLiteral("icoIstruzioni"));
    instructions->setGeometry(238, 29, 684, 102);
    // Created before imgGuida so that it lies beneath it: the band spans y 141 to 181 and the
    // button y 147 to 175.
    auto* helpBand = new Shape(Qt::white, container());
    helpBand->setRadius(6);
    helpBand->setGeometry(236, 141, 731, 40);
    imgGuida = new PictureButton(QStringLiteral(":/events/guida.svg"), QStringLiteral("Guida"), container());
    imgGuida->setObjectName(QStringLiteral("imgGuida"));
    imgGuida->setGeometry(928, 147, 29, 28);
    connect(imgGuida, &QAbstractButton::clicked, this, &TfrmApriEvento::imgGuidaClick);
}

void TfrmApriEvento::buildList()
{
    auto* hand = new Picture(QStringLiteral(":/events/mano.svg"), container());
    hand->setObjectName(QStringLiteral("icoMano"));
    hand->setGeometry(38, 186, 36, 48);
    // Serves as the list's border: it is 12 wider and 12 higher than the list and starts 6 further
    // left and up, which leaves 6 pixels visible on each side.
    auto* frame = new Shape(QColor(0xFF0E4C8Cu), container());
    frame->setRadius(4);
    frame->setGeometry(28, 234, 938, 296);
    files = new EventListModel(this);
    lstFiles = new RowListView(files, 14, container());
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    lstFiles->setAccessibleName(QStringLiteral("Elenco degli eventi creati"));
    lstFiles->setGeometry(34, 240, 926, 284);
    // Enter in the list, or a double-click on an event, is Apri evento.
    connect(lstFiles, &RowListView::rowActivated, this, &TfrmApriEvento::btnApriClick);
    lblCreati = new QLabel(countText(0), container());
    lblCreati->setObjectName(QStringLiteral("lblCreati"));
    lblCreati->setFont(VelmoraFont(QStringLiteral("Verdana"), 12));
    lblCreati->setStyleSheet(QStringLiteral("color: #006400; background: white; padding: 2px 8px;"
                                            " border-radius: 4px;"));
    lblCreati->setGeometry(34, 540, 400, 24);
}

void TfrmApriEvento::buildButtons()
{
    auto* band = new Shape(QColor(0xFFE3EEF7u), container());
    band->setRadius(6);
    band->setGeometry(24, 586, 946, 80);
    // Yellow text sets the deleting button apart from the other two, which share the same face in
    // white.
    btnElimina =
        new PictureButton(QStringLiteral("Elimina evento"), blueFace(QColor(0xFFFFEB3Bu)), container());
    btnElimina->setObjectName(QStringLiteral("btnElimina"));
    btnElimina->setGeometry(40, 597, 231, 59);
    connect(btnElimina, &QAbstractButton::clicked, this, &TfrmApriEvento::btnEliminaClick);
    btnAnnulla = new PictureButton(QStringLiteral("Annulla"), blueFace(Qt::white), container());
    btnAnnulla->setObjectName(QStringLiteral("btnAnnulla"));
    btnAnnulla->setGeometry(474, 597, 231, 59);
    connect(btnAnnulla, &QAbstractButton::clicked, this, &TfrmApriEvento::btnAnnullaClick);
    btnApri = new PictureButton(QStringLiteral("Apri evento"), blueFace(Qt::white), container());
    btnApri->setObjectName(QStringLiteral("btnApri"));
    btnApri->setGeometry(722, 597, 231, 59);
    connect(btnApri, &QAbstractButton::clicked, this, &TfrmApriEvento::btnApriClick);
}

void TfrmApriEvento::listArchives()
{
    // Emptied before the store is asked, so a failed listing leaves no events of an earlier one to
    // choose; checkSelection then stops both Apri evento and Elimina evento.
    files->setFileNames({});
    m_listed.clear();
    const ListStore::Listing listing = ListStore::Installed().events();
    if (!listing.events) {
        // Told once the window is up.
        if (listing.failure)
            QMetaObject::invokeMethod(
                this, [text = StoreNotices::Describe(*listing.failure)] { ShowWarning(text); },
                Qt::QueuedConnection);
        return;
    }
    QStringList fileNames;
    fileNames.reserve(listing.events->size());
    // The model gets only the shown names, so each name is also the key under which selectedEvent
    // finds the ListRef again. The two must be filled from the same string.
    for (const ListRef& event : *listing.events) {
        fileNames.append(event.shownName());
        m_listed.insert(fileNames.last(), event);
    }
    files->setFileNames(fileNames);
    lblCreati->setText(countText(files->count()));
}

void TfrmApriEvento::FormShow()
{
    lblMemory->setText(ModeAvvio);
    listArchives();
    lstFiles->setFocus();
}

// Both buttons call this before using the selection. The empty list is tested first, since asking
// the operator to select something there would make no sense.
bool TfrmApriEvento::checkSelection(const QString& noSelectionText)
{
    if (files->isEmpty()) {
        ShowWarning(emptyListText());
        return false;
    }
    if (!files->hasSelection()) {
        ShowWarning(noSelectionText);
        return false;
    }
    return true;
}

// The file behind the item, as the folder or the server named it: never
// trimmed, so a name beginning or ending with a space opens what is listed.
QString TfrmApriEvento::selectedName() const
{
    return files->index(files->selectedIndex()).data(EventListModel::FileNameRole).toString();
}

// The event behind the item, as the store listed it.
ListRef TfrmApriEvento::selectedEvent() const
{
    const QString shown = selectedName();
    // The store's own ListRef is preferred; one rebuilt from the shown name serves only when the
    // map lacks that name.
    return m_listed.value(shown, ListRef::Event(EventArchives::EventName(shown)));
}

QString TfrmApriEvento::selectedPath() const
{
    return ListStore::Installed().placeOf(selectedEvent());
}

// An archive the event screen could not read is told here, where the
// operator can choose another; the list then shows the folder as it is.
bool TfrmApriEvento::refusedSelected()
{
    const std::optional<StoreFailure> refused = ListStore::Installed().refused(selectedEvent());
    if (!refused)
        return false;
    ShowWarning(StoreNotices::Describe(*refused));
    listArchives();
    return true;
}

void TfrmApriEvento::btnApriClick()
{
    if (!checkSelection(noEventToOpenText()))
        return;
    // Asked while the window is still up, before the mode changes, so a refusal leaves the
    // operator here with "avvio" in place.
    if (refusedSelected())
        return;
    lblFile->setText(selectedPath());
    // Must be set before close(), as FormClose tells opening from leaving by this label.
    lblMemory->setText(ModeEvento);
    close();
}

void TfrmApriEvento::btnEliminaClick()
{
    if (!checkSelection(noEventToDeleteText()))
        return;
    ListStore& store = ListStore::Installed();
    // The desks that have the event open are looked up just before the question, so that it can
    // name them. Declining returns with the list and the labels untouched.
    if (!AskConfirmation(confirmDeletionText(store.openedBy(selectedEvent()))))
        return;
    lblFile->setText(selectedPath());
    const ListStore::Deletion deletion = store.deleteEvent(selectedEvent());
    // A failure given by the store is worded by StoreNotices, which knows its details; the other
    // results use this window's own texts, with the holder's name for Busy.
    if (deletion.result == ListStore::Deleted::Deleted)
        ShowInformation(deletedText());
    else if (deletion.result == ListStore::Deleted::Failed && deletion.failure)
        ShowWarning(StoreNotices::Describe(*deletion.failure));
    else
        ShowWarning(deletionFailedText(deletion.result, deletion.holder));
    // Done whatever the result: closing afterwards must count as leaving, and the list must be
    // read again even after a failure, for instance when another desk had already deleted the
    // event.
    lblMemory->setText(ModeAvvio);
    lblFile->clear();
    listArchives();
}

// Leaves lblMemory at "avvio", so FormClose emits leaving.
void TfrmApriEvento::btnAnnullaClick()
{
    close();
}

void TfrmApriEvento::imgGuidaClick()
{
    ShowHelp(this, HelpTopic::AssegnazionePosti);
}

// Sends the path together with the ListRef, both taken from the current selection, so the list
// must not be refilled before this runs.
void TfrmApriEvento::openSelected()
{
    lblFile->setText(selectedPath());
    emit eventChosen(lblFile->text(), selectedEvent());
}

// Emits exactly one of the two signals at each call. The selection is tested besides the mode
// because openSelected reads it again.
void TfrmApriEvento::FormClose()
{
    // Only Apri evento sets "evento", and only with an event selected.
    if (Rows::Trim(lblMemory->text()) == ModeEvento && files->hasSelection()) {
        openSelected();
        return;
    }
    emit leaving();
}
