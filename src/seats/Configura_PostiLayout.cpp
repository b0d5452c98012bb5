// The look of the seat configuration screen: frames, heading, list, command
// column, side panel and hint line, in design coordinates of the container.
#include "seats/Configura_Posti.h"

#include "core/rows/RowListModel.h"
#include "kit/HintLine.h"
#include "kit/Picture.h"
#include "kit/PictureButton.h"
#include "kit/RowListView.h"
#include "kit/Shape.h"
#include "kit/VelmoraFont.h"

#include <QLabel>

namespace {

// The parent owns the label. Its background is transparent so that the frame beneath shows
// through, and the colour is style sheet text, such as "white" or "#1F4E79".
QLabel* makeText(const QString& text, const QFont& font, const QString& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
    return label;
}

// The parent owns the frame. A new child is stacked above its earlier siblings, so a frame must be
// made before what stands on it, or be lowered afterwards.
Shape* makeFrame(const QColor& fill, const QRect& geometry, QWidget* parent)
{
    auto* frame = new Shape(fill, parent);
    frame->setGeometry(geometry);
    return frame;
}

} // namespace

// Must run before the other builders, as they all register their widgets with the m_hint made
// here.
void TfrmConfigura_Posti::buildHintLine()
{
    auto* shpInfo = makeFrame(Qt::black, QRect(16, 644, 962, 32), container());
    shpInfo->setObjectName(QStringLiteral("shpInfo"));
    panInfo = makeText(QStringLiteral("Pronto per archiviare la configurazione dei posti..."),
                       VelmoraFont(QStringLiteral("Tahoma"), 12), QStringLiteral("white"), container());
    panInfo->setObjectName(QStringLiteral("panInfo"));
    // Set 12 to the right and 8 below the corner of the black frame, which was made first and so
    // lies behind the text.
    panInfo->move(28, 652);
    panInfo->adjustSize();
    m_hint = new HintLine(panInfo, this);
    m_hint->addInert(shpInfo);
    m_hint->addBackground(this);
    m_hint->addBackground(container());
}

void TfrmConfigura_Posti::buildHeading()
{
    auto* icon = new Picture(QStringLiteral(":/seats/heading.svg"), container());
    icon->setGeometry(28, 26, 44, 44);
    auto* title =
        makeText(QStringLiteral("Configurazione posti"), VelmoraFont(QStringLiteral("Tahoma"), 30, true),
                 QStringLiteral("#1F4E79"), container());
    title->setGeometry(86, 20, 600, 56);
    auto* subtitle =
        makeText(QStringLiteral("Elenco dei posti a sedere della sala in cui si svolgono gli eventi"),
                 VelmoraFont(QStringLiteral("Tahoma"), 13), QStringLiteral("#3B5B7A"), container());
    subtitle->setGeometry(30, 88, 900, 32);
    // The three frames stack down the container with gaps of 8: the first ends at 16 + 64 = 80 and
    // the second starts at 88, ends at 120, and the third starts at 128.
    QWidget* const decorations[] = {
        makeFrame(Qt::white, QRect(16, 16, 962, 64), container()),
        makeFrame(Qt::white, QRect(16, 88, 962, 32), container()),
        makeFrame(QColor(0xC8, 0xD6, 0xE3), QRect(16, 128, 962, 506), container()),
        icon,
        title,
        subtitle,
    };
    for (QWidget* decoration : decorations) {
        m_hint->addBackground(decoration);
        // The frames were made after the icon and the texts and would cover them, so they are sent
        // to the bottom of the stack.
        if (qobject_cast<Shape*>(decoration))
            decoration->lower();
    }
}

// Needs the hint line, and must come before the commands, whose tab order starts from this list.
void TfrmConfigura_Posti::buildList()
{
    lstRecords = new RowListView(m_rows, 12, container());
    lstRecords->setObjectName(QStringLiteral("lstRecords"));
    lstRecords->setAccessibleName(QStringLiteral("Elenco dei posti"));
    // Leaves a margin of 8 inside the frame that starts at (16, 128): the list ends at 136 + 490 =
    // 626, the frame at 634.
    lstRecords->setGeometry(24, 136, 574, 490);
    m_hint->addBackground(lstRecords);
}

void TfrmConfigura_Posti::buildCommands()
{
    struct Command {
        // Pointers to members let one static table serve every instance: the button made for a row
        // is stored through this one, and its click is connected through the handler.
        PictureButton* TfrmConfigura_Posti::*button;
        const char* name;
        const char* label;
        const char* hint;
        void (TfrmConfigura_Posti::*handler)();
        // Written without alpha: QColor built from a QRgb ignores that byte, so 0xFFFFFF gives
        // opaque white. The two commands that delete, and the one that saves, have tints of their
        // own.
        QRgb frame;
    };
    static const Command commands[] = {
        {&TfrmConfigura_Posti::btnNumera, "btnNumera", "Numera da 1",
         "Aggiungi posti numerati all'elenco partendo da 1.", &TfrmConfigura_Posti::btnNumeraClick, 0xFFFFFF},
        {&TfrmConfigura_Posti::btnAggiungi, "btnAggiungi", "Aggiungi posto", "Aggiungi un posto all'elenco.",
         &TfrmConfigura_Posti::btnAggiungiClick, 0xFFFFFF},
        {&TfrmConfigura_Posti::btnModifica, "btnModifica", "Modifica posto",
         "Modifica il nome del posto selezionato.", &TfrmConfigura_Posti::btnModificaClick, 0xFFFFFF},
        {&TfrmConfigura_Posti::btnElimina, "btnElimina", "Elimina posto",
         "Elimina dall'elenco il posto selezionato.", &TfrmConfigura_Posti::btnEliminaClick, 0xFFFFE0},
        {&TfrmConfigura_Posti::btnCancellaLista, "btnCancellaLista", "Cancella lista",
         "Cancella l'intera lista dei posti.", &TfrmConfigura_Posti::btnCancellaListaClick, 0xFFFFE0},
        {&TfrmConfigura_Posti::btnStampa, "btnStampa", "Stampa elenco", "Stampa l'elenco dei posti.",
         &TfrmConfigura_Posti::btnStampaClick, 0xFFFFFF},
        {&TfrmConfigura_Posti::btnContaPosti, "btnContaPosti", "Conta posti",
         "Conta il numero totale dei posti in elenco.", &TfrmConfigura_Posti::btnContaPostiClick, 0xFFFFFF},
        {&TfrmConfigura_Posti::btnChiudi, "btnChiudi", "Salva e chiudi",
         "Salva l'elenco dei posti e chiudi questa schermata.", &TfrmConfigura_Posti::btnChiudiClick,
         0xF7E8CA},
    };
    // One face is shared by all the buttons of the column.
    PictureButton::Face face;
    face.font = VelmoraFont(QStringLiteral("Tahoma"), 12, true);
    QWidget* previous = lstRecords;
    const int count = int(std::size(commands));
    for (int i = 0; i < count; ++i) {
        const Command& command = commands[i];
        // Spreads the buttons evenly from 146 to 582, whatever their number, which must be at
        // least two or the division is by zero. With eight, a step is 436 / 7, about 62.3, giving
        // 146, 208, 271 and so on to 582; rounding each position from the start keeps errors from
        // adding up.
        const int y = 146 + qRound(i * (582 - 146) / double(count - 1));
        // The last frame is taller so that the column ends level with the list: 582 - 12 + 56 =
        // 626. The first starts level with it, at 146 - 10 = 136. The button stays centred in both
        // sizes, with 10 or 12 above and below its 32.
        const bool last = i == count - 1;
        auto* frame = makeFrame(QColor(command.frame), QRect(608, y - (last ? 12 : 10), 145, last ? 56 : 52),
                                container());
        m_hint->addBackground(frame);
        auto* button = new PictureButton(QString::fromUtf8(command.label), face, container());
        button->setObjectName(QString::fromLatin1(command.name));
        button->setGeometry(618, y, 125, 32);
        // Fills the public member named by the table row; until this runs, that pointer is not
        // set.
        this->*command.button = button;
        connect(button, &QAbstractButton::clicked, this, command.handler);
        m_hint->addCommand(button, QString::fromUtf8(command.hint));
        // Chains the tab order in table order, from the list to btnNumera and on to btnChiudi,
        // where the side panel takes it up.
        setTabOrder(previous, button);
        previous = button;
    }
}

void TfrmConfigura_Posti::buildSidePanel()
{
    m_hint->addBackground(makeFrame(Qt::white, QRect(763, 136, 207, 490), container()));
    struct Instruction {
        const char* picture;
        const char* text;
        // Top of the picture; the text starts 72 lower, 8 below the picture's end. For 176 the
        // text runs from 248 to 376, and for 386 from 458 to 586, just above the plan button at
        // 588. A longer text has to fit these 128 units or the positions must move.
        int y;
    };
    static const Instruction instructions[] = {
        {":/seats/numbering.svg",
         "Posti numerati: premere \u00ABNumera da 1\u00BB e indicare quanti sono. L'elenco diventa Posto 1, "
         "Posto 2 e cos\u00EC via.",
         176},
        {":/seats/naming.svg",
         "Posti con un nome: premere \u00ABAggiungi posto\u00BB, oppure selezionare un posto e premere "
         "\u00ABModifica posto\u00BB. Le modifiche si conservano con \u00ABSalva e chiudi\u00BB.",
         386},
    };
    for (const Instruction& instruction : instructions) {
        auto* picture = new Picture(QString::fromLatin1(instruction.picture), container());
        picture->setGeometry(834, instruction.y, 64, 64);
        auto* text = makeText(QString::fromUtf8(instruction.text), VelmoraFont(QStringLiteral("Tahoma"), 12),
                              QStringLiteral("#24415E"), container());
        // The texts hold no line breaks of their own, so without wrapping they would run out of
        // the 183 wide column.
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        text->setGeometry(775, instruction.y + 72, 183, 128);
        m_hint->addBackground(picture);
        m_hint->addBackground(text);
    }
    btnGuida = new PictureButton(QStringLiteral(":/seats/help.svg"), QStringLiteral("Guida"), container());
    btnGuida->setObjectName(QStringLiteral("btnGuida"));
    // In the panel's top right corner, 8 from both edges: 938 + 24 + 8 = 970, the right edge of
    // the frame.
    btnGuida->setGeometry(938, 144, 24, 24);
    connect(btnGuida, &QAbstractButton::clicked, this, &TfrmConfigura_Posti::btnGuidaClick);
    m_hint->addCommand(btnGuida, QStringLiteral("Visualizza la guida in linea."));
    // Continues the chain from btnChiudi, so the command column must have been built already.
    setTabOrder(btnChiudi, btnGuida);

    // On the heading's frame, reached after the guide's button.
    PictureButton::Face face;
    face.font = VelmoraFont(QStringLiteral("Tahoma"), 12, true);
    btnCronologia = new PictureButton(QStringLiteral("Cronologia"), face, container());
    btnCronologia->setObjectName(QStringLiteral("btnCronologia"));
    btnCronologia->setIconResource(QStringLiteral(":/seats/cronologia.svg"));
    // Overlaps the right end of the title's label, which reaches x = 686. Being made later, the
    // button lies above it and receives the clicks.
    btnCronologia->setGeometry(566, 32, 125, 32);
    connect(btnCronologia, &QAbstractButton::clicked, this, &TfrmConfigura_Posti::btnCronologiaClick);
    m_hint->addCommand(btnCronologia,
                       QStringLiteral("Mostra chi ha cambiato l'elenco dei posti, quando e da quale postazione."));
}

// "Pianta" stands in the side panel, under the instructions, apart from the
// commands of the list itself.
void TfrmConfigura_Posti::buildPlanCommand()
{
    PictureButton::Face face;
    face.font = VelmoraFont(QStringLiteral("Tahoma"), 12, true);
    btnPianta = new PictureButton(QStringLiteral("Pianta"), face, container());
    btnPianta->setObjectName(QStringLiteral("btnPianta"));
    btnPianta->setAccessibleName(QStringLiteral("Pianta dei posti"));
    // Centred in the side panel, whose middle is at 763 + 207 / 2 = 866.5, as is 804 + 125 / 2. It
    // ends at 620, inside the frame's 626.
    btnPianta->setGeometry(804, 588, 125, 32);
    connect(btnPianta, &QAbstractButton::clicked, this, &TfrmConfigura_Posti::btnPiantaClick);
    m_hint->addCommand(btnPianta,
                       QStringLiteral("Disegna la pianta dei posti: un pullman, una sala o una disposizione libera."));
    // Needs btnEsporta, so this builder runs after the exchange commands.
    setTabOrder(btnEsporta, btnPianta);
}

// Seat names in from a spreadsheet and the list out to one, at the right of
// the heading, apart from the commands that edit the list.
void TfrmConfigura_Posti::buildExchangeCommands()
{
    PictureButton::Face face;
    face.font = VelmoraFont(QStringLiteral("Tahoma"), 12, true);
    const struct {
        PictureButton* TfrmConfigura_Posti::*button;
        const char* name;
        const char* label;
        const char* hint;
        void (TfrmConfigura_Posti::*handler)();
        // Left edge of the button. Both share the row of btnCronologia, which ends at 566 + 125 =
        // 691: the first runs from 700 to 825 and the second from 838 to 963, inside the heading's
        // frame, which ends at 978.
        int x;
    } commands[] = {
        {&TfrmConfigura_Posti::btnImportaFile, "btnImportaFile", "Importa da file",
         "Aggiungi all'elenco i posti di una colonna di un foglio di calcolo (Excel, LibreOffice o CSV).",
         &TfrmConfigura_Posti::btnImportaFileClick, 700},
        {&TfrmConfigura_Posti::btnEsporta, "btnEsporta", "Esporta",
         "Esporta l'elenco dei posti in un file per Excel, LibreOffice o CSV.",
         &TfrmConfigura_Posti::btnEsportaClick, 838},
    };
    // The tab order goes on from the guide's button, which the side panel must have made before
    // this.
    QWidget* previous = btnGuida;
    for (const auto& command : commands) {
        auto* button = new PictureButton(QString::fromUtf8(command.label), face, container());
        button->setObjectName(QString::fromLatin1(command.name));
        button->setGeometry(command.x, 32, 125, 32);
        this->*command.button = button;
        connect(button, &QAbstractButton::clicked, this, command.handler);
        m_hint->addCommand(button, QString::fromUtf8(command.hint));
        setTabOrder(previous, button);
        previous = button;
    }
}
