/*
 * Draws the start window in fixed coordinates and turns each click into a signal, a dialog or the
 * end of the program. The three working areas come from one table: each row gives a picture, a
 * button and a note that share a handler. Every clickable item passes through addCommand, so the
 * order of the build calls is also the tab order. Overlapping pieces rely on Qt stacking later
 * siblings above earlier ones, so the order within a build method matters too.
 */
#include "Avvio.h"

#include "VelmoraSettings.h"
#include "app/Program.h"
#include "info/Help.h"
#include "kit/Picture.h"
#include "kit/PictureButton.h"
#include "kit/Shape.h"
#include "kit/VelmoraFont.h"

#include <QLabel>

namespace {

const QColor DeepBlue(0x1B, 0x4F, 0x8E);
const QColor DarkBlue(0x12, 0x3A, 0x6A);
const QColor MidBlue(0x3A, 0x7B, 0xC8);

// Turns a bare name into a resource path: "seats" gives ":/app/seats.svg".
QString Art(const char* name)
{
    return QStringLiteral(":/app/") + QLatin1String(name) + QStringLiteral(".svg");
}

QFont UiFont(int pixelSize, bool bold = false)
{
    return VelmoraFont(QStringLiteral("Tahoma"), pixelSize, bold);
}

// Leaves the text colour at the default of Face, as StripFace does; only NoteFace sets its own,
// dark brown for its pale yellow paper.
PictureButton::Face BlueFace()
{
    PictureButton::Face face;
    face.top = MidBlue;
    face.bottom = DeepBlue;
    face.border = DarkBlue;
    face.font = UiFont(20, true);
    face.font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    face.radius = 10;
    return face;
}

PictureButton::Face NoteFace()
{
    PictureButton::Face face;
    face.top = QColor(0xFF, 0xF4, 0xB0);
    face.bottom = QColor(0xFF, 0xE0, 0x6A);
    face.border = QColor(0xE3, 0xBD, 0x3C);
    face.text = QColor(0x4A, 0x3B, 0x12);
    face.font = UiFont(14);
    face.radius = 2;
    return face;
}

PictureButton::Face StripFace()
{
    PictureButton::Face face;
    face.top = DeepBlue;
    face.bottom = DarkBlue;
    face.border = DarkBlue;
    face.font = UiFont(13, true);
    face.radius = 11;
    return face;
}
} // namespace

// One row of the table in buildColumns. The name is the suffix of the three object names, and x is
// the column's left edge, from which the other horizontal positions are derived.
struct TfrmAvvio::Column {
    const char* name;
    const char* picture;
    const char* buttonIcon;
    QString pictureName;
    QString label;
    QString note;
    void (TfrmAvvio::*handler)();
    int x;
};

TfrmAvvio::TfrmAvvio()
    : ScreenWindow(QStringLiteral(" Velmora"), ScreenWindow::Kind::Maximised, QSize(1016, 713),
                   QSize(995, 692))
{
    setObjectName(QStringLiteral("frmAvvio"));
    buildBackground();
    buildHeader();
    // From here on the order of the calls fixes the tab order: top corners, then the columns from
    // left to right, then the bottom edge. The columns must also exist before the focus is set,
    // because btnConfigura is looked up by the object name buildColumn gives it and the result is
    // used without a null test.
    buildTopCorners();
    buildColumns();
    buildBottomEdge();
    // The first working area is where most sessions begin.
    findChild<QWidget*>(QStringLiteral("btnConfigura"))->setFocus();
}

TfrmAvvio::~TfrmAvvio() = default;

void TfrmAvvio::buildBackground()
{
    setBackground(QColor(0xFF5D85A6u), Qt::white);
    // One gradient across the whole window, however large: the container
    // only positions the controls.
    if (auto* container = qobject_cast<Shape*>(this->container()))
        container->setFill(Qt::transparent);
    // Made before the panel so that it lies beneath it. It spans x 7 to 988 and y 10 to 660
    // against the panel's 8 to 987 and 8 to 656, so one pixel shows at each side and four at the
    // bottom.
    auto* shadow = new Shape(QColor(0x0B, 0x25, 0x45, 40), container());
    shadow->setRadius(16);
    shadow->setGeometry(7, 10, 981, 650);
    auto* sfondo = new Shape(Qt::white, container());
    sfondo->setObjectName(QStringLiteral("shpSfondo"));
    sfondo->setRadius(14);
    sfondo->setBorder(QColor(0xB7, 0xCB, 0xE0));
    sfondo->setGeometry(8, 8, 979, 648);
}

void TfrmAvvio::buildHeader()
{
    auto* icona = new Picture(Art("emblem"), container());
    icona->setObjectName(QStringLiteral("imgIcona"));
    icona->setGeometry(300, 14, 80, 80);
    auto* titolo = new Picture(Art("title"), container());
    titolo->setObjectName(QStringLiteral("imgTitolo"));
    titolo->setAccessibleName(QStringLiteral("Velmora"));
    titolo->setGeometry(392, 22, 300, 70);

    auto* sottotitolo =
        new QLabel(QStringLiteral("Software per gestire la prenotazione dei posti a sedere in eventi quali "
                                  "convegni, conferenze, congressi e meeting di ogni genere."),
                   container());
    sottotitolo->setObjectName(QStringLiteral("imgSottotitolo"));
    sottotitolo->setAlignment(Qt::AlignCenter);
    QFont font = UiFont(14);
    font.setItalic(true);
    sottotitolo->setFont(font);
    sottotitolo->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: qlineargradient(x1:0, y1:0, "
                       "x2:0, y2:1, stop:0 #3A7BC8, stop:1 #1B4F8E); "
                       "border-top: 2px solid #C8102E; }"));
    // Starts at 9 and ends at 986, one pixel inside the panel on both sides, so the panel's
    // outline stays visible beside the strip.
    sottotitolo->setGeometry(9, 102, 977, 34);
}

void TfrmAvvio::buildColumns()
{
    // The columns stand 322 pixels apart; with buttons 314 wide that leaves a gap of 8, and the
    // last one ends at 976, inside the panel. A new row needs a name of its own, since object
    // names are made from it.
    const Column columns[] = {
        {"Configura", "seats", "btn_configura", QStringLiteral("Configura posti"),
         QStringLiteral("CONFIGURA POSTI"),
         QStringLiteral(
             "Configura la numerazione dei posti presenti nella struttura o luogo in cui si svolgono "
             "gli eventi."),
         &TfrmAvvio::imgConfiguraClick, 18},
        {"Crea", "speaker", "btn_crea", QStringLiteral("Crea evento"), QStringLiteral("CREA EVENTO"),
         QStringLiteral(
             "Crea un archivio per ogni evento per cui dovrai gestire la prenotazione dei posti a sedere."),
         &TfrmAvvio::imgCreaClick, 340},
        {"Assegna", "stand", "btn_assegna", QStringLiteral("Assegna posti"), QStringLiteral("ASSEGNA POSTI"),
         QStringLiteral("Assegna i posti a sedere in ciascun evento man mano che arrivano le prenotazioni."),
         &TfrmAvvio::imgAssegnaClick, 662},
    };
    for (const Column& column : columns)
        buildColumn(column);
}

void TfrmAvvio::buildColumn(const Column& column)
{
    const QString name = QLatin1String(column.name);
    // Picture, button and note get the same handler, so a click on one of them does the same
    // thing. For the row "Crea" they are named imgCrea, btnCrea and appCrea. The offset of 13
    // centres the 288 pixel picture over the 314 pixel button.
    addCommand(new PictureButton(Art(column.picture), column.pictureName, container()),
               QStringLiteral("img") + name, QRect(column.x + 13, 144, 288, 268), column.handler);

    auto* btn = new PictureButton(column.label, BlueFace(), container());
    btn->setIconResource(Art(column.buttonIcon));
    addCommand(btn, QStringLiteral("btn") + name, QRect(column.x, 420, 314, 65), column.handler);

    // The offset of 49 centres the note under the button: 314 less 215 leaves 99, about half on
    // each side.
    buildNote(column, QRect(column.x + 49, 495, 215, 127));
}

void TfrmAvvio::buildNote(const Column& column, const QRect& place)
{
    // Three layers in stacking order: the shadow, the clickable note, then the paper drawing.
    // Making them in another order would hide one behind the next.
    auto* shadow = new Shape(QColor(0x0B, 0x25, 0x45, 45), container());
    shadow->setRadius(3);
    shadow->setGeometry(place.translated(3, 4));
    addCommand(new PictureButton(column.note, NoteFace(), container()),
               QStringLiteral("app") + QLatin1String(column.name), place, column.handler);
    // Tape and folded corner drawn over the note; clicks go through to it.
    auto* paper = new Picture(Art("note"), container());
    paper->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Reaches 8 pixels above the note and 6 past its right and lower edges, leaving room for the
    // tape and the corner. For the middle column the note at 389, 495 sized 215 by 127 gives a
    // drawing at 389, 487 sized 221 by 141.
    paper->setGeometry(place.adjusted(0, -8, 6, 6));
}

void TfrmAvvio::buildTopCorners()
{
    // Built before the columns, so these two are the first stops of the Tab key although the focus
    // starts on btnConfigura.
    addCommand(new PictureButton(Art("info"), QStringLiteral("Informazioni"), container()),
               QStringLiteral("imgInfo"), QRect(22, 20, 30, 30), &TfrmAvvio::imgInfoClick);
    addCommand(new PictureButton(Art("help"), QStringLiteral("Guida"), container()),
               QStringLiteral("imgGuida"), QRect(944, 21, 29, 28), &TfrmAvvio::imgGuidaClick);
}

void TfrmAvvio::buildBottomEdge()
{
    addCommand(new PictureButton(Art("copyright"), QStringLiteral("Crediti"), container()),
               QStringLiteral("imgCopyright"), QRect(22, 626, 23, 22), &TfrmAvvio::imgCopyrightClick);

    const QString text =
        VelmoraSettings::MakerName() + QStringLiteral("   \u2022   ") + VelmoraSettings::MakerWebSite();
    auto* sito = new PictureButton(text, StripFace(), container());
    // The visible text is the maker's name and site address, so a screen reader gets a short name
    // that says what the strip is for.
    sito->setAccessibleName(QStringLiteral("Sito web"));
    sito->setToolTip(QStringLiteral("Sito web di ") + VelmoraSettings::MakerName());
    // Begins at y 664, below the panel and its shadow, which ends at 660.
    addCommand(sito, QStringLiteral("imgSito"), QRect(17, 664, 961, 22), &TfrmAvvio::imgSitoClick);

    addCommand(new PictureButton(Art("exit"), QStringLiteral("Esci"), container()), QStringLiteral("imgEsci"),
               QRect(956, 628, 17, 18), &TfrmAvvio::imgEsciClick);
}

void TfrmAvvio::addCommand(PictureButton* command, const QString& name, const QRect& place,
                           void (TfrmAvvio::*handler)())
{
    command->setObjectName(name);
    command->setGeometry(place);
    connect(command, &QAbstractButton::clicked, this, handler);
    // Qt chains the tab order in pairs, so each command is linked to the one added just before it;
    // the first has no predecessor and is only recorded.
    if (!m_commands.isEmpty())
        setTabOrder(m_commands.last(), command);
    m_commands.append(command);
}

void TfrmAvvio::imgConfiguraClick()
{
    // Only states the wish, as do the next two handlers; WindowSet connects the signals and opens
    // the window.
    emit configurationWanted();
}

void TfrmAvvio::imgCreaClick()
{
    emit creationWanted();
}

void TfrmAvvio::imgAssegnaClick()
{
    emit assignmentWanted();
}

void TfrmAvvio::imgInfoClick()
{
    // Dialogs are opened directly with this window as owner, as they are not part of the
    // long-lived set.
    ShowInfoWindow(this);
}

void TfrmAvvio::imgCopyrightClick()
{
    ShowCreditsWindow(this);
}

void TfrmAvvio::imgGuidaClick()
{
    ShowHelp(this, HelpTopic::Panoramica);
}

void TfrmAvvio::imgSitoClick()
{
    OpenMakerWebSite();
}

void TfrmAvvio::imgEsciClick()
{
    Program::End();
}

void TfrmAvvio::FormClose()
{
    // Needed because Program::Setup turns off quitting on the last closed window; without this
    // call the program would keep running with no window to return to.
    Program::End();
}
