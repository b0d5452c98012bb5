/*
 * Shows the screen that asks for an event's name and has the store create its archive. The
 * constructor builds the frame, the field and the buttons in turn, and only then chains the tab
 * order, which needs the widgets to exist. A typed key passes through txtFileKeyDown before it
 * reaches the field; the whole text is then trimmed and handed to the store by btnApplicaClick.
 * lblFile holds the path found during that click. The window closes on success or on Annulla;
 * after the other outcomes it stays open for another attempt.
 */
#include "CreaEvento.h"

#include "core/rows/Rows.h"
#include "core/store/EventArchives.h"
#include "core/store/ListStore.h"
#include "events/InstructionPanel.h"
#include "info/Help.h"
#include "kit/KeyFilter.h"
#include "kit/MessageBox.h"
#include "kit/Picture.h"
#include "kit/PictureButton.h"
#include "kit/StoreNotices.h"
#include "kit/Shape.h"
#include "kit/VelmoraFont.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

// Characters a key press may not enter: punctuation used in paths and patterns, then by code point
// the degree sign, the capital C with cedilla and N with tilde, and their two small forms.
// txtFileKeyDown looks up single characters, so their order has no effect.
const QString FilteredCharacters = QStringLiteral("\"*/:<>?\\\u00B0\u00C7\u00D1\u00E7\u00F1");

QString noNameText()
{
    return QStringLiteral(
        "Attenzione: per creare il nuovo archivio è necessario indicare il nome del nuovo evento.");
}

QString specialCharactersText()
{
    return QStringLiteral("Attenzione: il nome del file di archivio non può contenere caratteri speciali.");
}

QString alreadyUsedText()
{
    return QStringLiteral(
        "Attenzione: il nome dell'evento indicato è già stato utilizzato in precedenza.\r\n\r\n"
        "Inserire un nome diverso oppure, se si desidera prenotare posti a sedere in un evento "
        "già creato, utilizzare l'ambiente Assegnazione posti.");
}

QString createdText()
{
    return QStringLiteral("Il file di archivio relativo al nuovo evento è stato creato con successo.\r\n\r\n"
                          "E' ora possibile visualizzarlo nell'elenco degli eventi accedendo all'ambiente "
                          "Assegnazione posti.");
}

// Both green buttons take this one face, so they differ by label and place alone. Colours are
// written 0xAARRGGBB: 0xFF5DBB63 is red 0x5D, green 0xBB and blue 0x63.
PictureButton::Face greenFace()
{
    PictureButton::Face face;
    face.top = QColor(0xFF5DBB63u);
    face.bottom = QColor(0xFF2E7D32u);
    face.border = QColor(0xFF1B5E20u);
    face.font = VelmoraFont(QStringLiteral("Verdana"), 16, true);
    face.radius = 8;
    return face;
}

} // namespace

TfrmCreaEvento::TfrmCreaEvento()
    : ScreenWindow(QStringLiteral(" Velmora - Creazione evento"), ScreenWindow::Kind::Maximised,
                   QSize(1016, 713), QSize(995, 692))
{
    setObjectName(QStringLiteral("frmCreaEvento"));
    setBackground(QColor(0xFF427AA8u), Qt::white);
    buildFrame();
    buildNameField();
    buildButtons();
    // Hidden explicitly, because a child label would otherwise appear with its window; it stores a
    // path and displays nothing.
    lblFile = new QLabel(container());
    lblFile->setObjectName(QStringLiteral("lblFile"));
    lblFile->hide();
    // Each call places its second widget right after its first, so the pairs follow the path of
    // the Tab key: field, Applica, Annulla, Guida. Creation order would put Guida first.
    setTabOrder(txtFile, btnApplica);
    setTabOrder(btnApplica, btnAnnulla);
    setTabOrder(btnAnnulla, imgGuida);
}

TfrmCreaEvento::~TfrmCreaEvento() = default;

// Has to run before the other builders: sibling widgets stack in creation order, and the large
// panel made here would cover the field and the buttons if it came later.
void TfrmCreaEvento::buildFrame()
{
    auto* panel = new Shape(QColor(0xFF4682B4u), container());
    panel->setBorder(QColor(0xFF2B5A82u), 2);
    panel->setRadius(10);
    // Leaves a margin of 12 all round within 995 by 692: 12 + 971 + 12 = 995 and 12 + 668 + 12 =
    // 692.
    panel->setGeometry(12, 12, 971, 668);
    auto* top = new Shape(Qt::white, container());
    top->setRadius(6);
    top->setGeometry(262, 30, 703, 110);
    auto* instructions = new InstructionPanel(
        QStringLiteral("Creazione evento"),
        {QStringLiteral(
             "Digitare nella casella sottostante il nome del nuovo evento e fare clic su Applica e chiudi."),
         QStringLiteral("Il nome comparirà nell'elenco di selezione dell'ambiente Assegnazione posti."),
         QStringLiteral("Il pulsante Annulla chiude la finestra senza creare alcun evento.")},
        container());
    instructions->setObjectName(QStringLiteral("icoIstruzioni"));
    // Inset by 2 on each side of the white shape: it starts at 262 + 2 = 264 and is 703 - 4 = 699
    // wide.
    instructions->setGeometry(264, 32, 699, 106);
    auto* helpBand = new Shape(Qt::white, container());
    helpBand->setRadius(6);
    helpBand->setGeometry(262, 148, 703, 40);
    imgGuida = new PictureButton(QStringLiteral(":/events/guida.svg"), QStringLiteral("Guida"), container());
    imgGuida->setObjectName(QStringLiteral("imgGuida"));
    imgGuida->setGeometry(926, 154, 29, 28);
    connect(imgGuida, &QAbstractButton::clicked, this, &TfrmCreaEvento::imgGuidaClick);
    auto* photo03 = new Picture(QStringLiteral(":/events/icona03.svg"), container());
    photo03->setObjectName(QStringLiteral("icoIcona03"));
    photo03->setGeometry(28, 30, 214, 282);
    auto* photo04 = new Picture(QStringLiteral(":/events/icona04.svg"), container());
    photo04->setObjectName(QStringLiteral("icoIcona04"));
    photo04->setGeometry(28, 330, 214, 175);
}

void TfrmCreaEvento::buildNameField()
{
    auto* band = new Shape(QColor(0xFFFFEBCDu), container());
    band->setObjectName(QStringLiteral("bkgFile"));
    band->setRadius(6);
    band->setGeometry(262, 290, 703, 130);
    auto* hand = new Picture(QStringLiteral(":/events/mano.svg"), container());
    hand->setObjectName(QStringLiteral("icoMano"));
    hand->setGeometry(590, 222, 48, 64);
    auto* caption = new QLabel(QStringLiteral("Nome del nuovo evento:"), container());
    caption->setFont(VelmoraFont(QStringLiteral("Verdana"), 13, true));
    caption->setStyleSheet(QStringLiteral("color: #6B4423;"));
    caption->setGeometry(357, 310, 513, 24);
    txtFile = new QLineEdit(container());
    txtFile->setObjectName(QStringLiteral("txtFile"));
    // The limit holds for pasted text too: a paste of 300 characters into the empty field is cut
    // to 250.
    txtFile->setMaxLength(250);
    txtFile->setFont(VelmoraFont(QStringLiteral("Verdana"), 16, true));
    txtFile->setStyleSheet(
        QStringLiteral("QLineEdit { background: #F0F8FF; color: black; border: 1px solid #87CEEB;"
                       " padding: 0 4px; }"
                       "QLineEdit:focus { background: #FFFF00; }"));
    txtFile->setGeometry(357, 340, 513, 34);
    txtFile->setAccessibleName(QStringLiteral("Nome del nuovo evento"));
    caption->setBuddy(txtFile);
    // The handler's result decides what happens to the key: true keeps it from the field, false
    // lets it through.
    KeyFilter::install(txtFile, [this](QKeyEvent* event) { return txtFileKeyDown(event); });
}

void TfrmCreaEvento::buildButtons()
{
    auto* band = new Shape(QColor(0xFFE3EEF7u), container());
    band->setRadius(6);
    band->setGeometry(262, 586, 703, 78);
    btnAnnulla = new PictureButton(QStringLiteral("Annulla"), greenFace(), container());
    btnAnnulla->setObjectName(QStringLiteral("btnAnnulla"));
    btnAnnulla->setGeometry(552, 596, 193, 58);
    connect(btnAnnulla, &QAbstractButton::clicked, this, &TfrmCreaEvento::btnAnnullaClick);
    btnApplica = new PictureButton(QStringLiteral("Applica e chiudi"), greenFace(), container());
    btnApplica->setObjectName(QStringLiteral("btnApplica"));
    // Ends at 760 + 193 = 953, 12 short of the band's right edge at 965; Annulla ends at 745,
    // which leaves 15 between the two.
    btnApplica->setGeometry(760, 596, 193, 58);
    connect(btnApplica, &QAbstractButton::clicked, this, &TfrmCreaEvento::btnApplicaClick);
}

void TfrmCreaEvento::FormShow()
{
    txtFile->clear();
    txtFile->setFocus();
}

bool TfrmCreaEvento::txtFileKeyDown(QKeyEvent* event)
{
    // Filtered characters never reach the field; pasted text is checked on creation.
    const QString typed = event->text();
    // Arrows, Shift and similar keys carry no text and go on to the field untouched.
    if (typed.isEmpty())
        return false;
    for (const QChar c : typed) {
        // One filtered character stops the whole key event: ':' gives true at once, while for 'a'
        // the loop runs out and the key passes.
        if (FilteredCharacters.contains(c))
            return true;
    }
    return false;
}

void TfrmCreaEvento::btnApplicaClick()
{
    // Emptied first, so that an early return or a refused name leaves no path from a previous
    // attempt.
    lblFile->clear();
    // The same trimmed name is tested, created and located, so the path in lblFile belongs to the
    // name given to the store.
    const QString name = Rows::Trim(txtFile->text());
    if (name.isEmpty()) {
        ShowWarning(noNameText());
        txtFile->setFocus();
        return;
    }
    ListStore& store = ListStore::Installed();
    const ListStore::Creation creation = store.createEvent(name);
    // Where the new archive is, once its name is known to be a plain one.
    if (creation.result != ListStore::Created::Refused)
        lblFile->setText(store.placeOf(ListRef::Event(name)));
    // Only Created closes the window. The other results leave the typed text in place, so the
    // operator can correct it and try again.
    switch (creation.result) {
    case ListStore::Created::AlreadyUsed:
        ShowWarning(alreadyUsedText());
        return;
    case ListStore::Created::Refused:
        ShowWarning(specialCharactersText());
        return;
    case ListStore::Created::Created:
        ShowInformation(createdText());
        close();
        return;
    case ListStore::Created::Failed:
        // The failure details are optional; dereferencing them without this test would be
        // undefined when none came along.
        if (creation.failure)
            ShowWarning(StoreNotices::Describe(*creation.failure));
        return;
    }
}

void TfrmCreaEvento::btnAnnullaClick()
{
    close();
}

void TfrmCreaEvento::imgGuidaClick()
{
    ShowHelp(this, HelpTopic::CreazioneEvento);
}

void TfrmCreaEvento::FormClose()
{
    emit leaving();
}
