// How the event screen is laid out; its commands are in Evento.cpp.
#include "booking/Evento.h"

#include "booking/BookingLook.h"

#include "core/rows/RowListModel.h"
#include "kit/FieldStyle.h"
#include "kit/HintLine.h"
#include "kit/Picture.h"
#include "kit/PictureButton.h"
#include "kit/RowListView.h"
#include "kit/Shape.h"
#include "kit/VelmoraFont.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The parent owns the shape, and place is in the parent's coordinates. Shapes made later lie above
// earlier ones, so a band that belongs on top of another has to be created after it.
Shape* band(QWidget* parent, const char* name, const QColor& fill, QRect place)
{
    auto* shape = new Shape(fill, parent);
    shape->setObjectName(QString::fromLatin1(name));
    shape->setGeometry(place);
    return shape;
}

} // namespace

void TfrmEvento::buildBands()
{
    // Positions are fixed within the 994 by 692 size that the constructor gives to ScreenWindow.
    // The bands are stacked 8 apart: the title ends at 38 and the instructions start at 46, these
    // end at 142 and the commands start at 150, and so on down to the info strip at 652.
    QWidget* c = container();
    // The hint line does not exist yet at this point, so the backgrounds are gathered in a list
    // that addHints() hands over at the end.
    m_backgrounds << this << c;
    m_backgrounds << band(c, "sfoNomeEvento", Qt::black, {0, 0, 994, 38});
    m_backgrounds << band(c, "sfoIstruzioni", Qt::white, {0, 46, 994, 96});
    m_backgrounds << band(c, "shpNuovo", Qt::white, {0, 150, 994, 62});
    auto* section = band(c, "shpSezione01", BookingLook::WorkSection, {0, 220, 994, 424});
    section->setBorder(QColor(0xFF9FB3C8u));
    m_backgrounds << section;
    // This and the next two bands lie inside the work section, so they are made after it; made
    // before, they would be hidden by it.
    m_backgrounds << band(c, "sfoLente", BookingLook::SearchBand, {10, 230, 46, 46});
    m_backgrounds << band(c, "sfoCerca", BookingLook::SearchBand, {60, 230, 560, 46});
    m_backgrounds << band(c, "sfoCercaPosti", BookingLook::SearchBand, {774, 230, 210, 46});
    m_backgrounds << band(c, "shpInfo", Qt::black, {16, 652, 962, 32});
}

void TfrmEvento::buildTitle()
{
    // Centred as before, clear of "Cronologia" at the band's right end.
    lblNome->setGeometry(128, 0, 738, 38);
    // The label was created in the constructor before the bands, so without this the black title
    // band would cover it.
    lblNome->raise();
    // The label runs from 128 to 866. Its middle, 497, is the middle of the 994 wide band, and it
    // ends 2 short of "Cronologia" at 868. Widening it on one side only would put the name off
    // centre.
    lblNome->setAlignment(Qt::AlignCenter);
    lblNome->setFont(VelmoraFont(QStringLiteral("Verdana"), 12, true));
    lblNome->setStyleSheet(QStringLiteral("color: #FFFF00; background: transparent;"));
    // It covers most of the title band, so it counts as background like the band beneath it.
    m_backgrounds << lblNome;

    auto* imgIcona = new Picture(QStringLiteral(":/booking/sedie.svg"), container());
    imgIcona->setObjectName(QStringLiteral("imgIcona"));
    imgIcona->setGeometry(16, 52, 112, 84);
    auto* icoIstruzioni = new QLabel(container());
    icoIstruzioni->setObjectName(QStringLiteral("icoIstruzioni"));
    icoIstruzioni->setWordWrap(true);
    icoIstruzioni->setFont(VelmoraFont(QStringLiteral("Verdana"), 13));
    icoIstruzioni->setStyleSheet(QStringLiteral("color: #1F3A56; background: transparent;"));
    icoIstruzioni->setText(QStringLiteral(
        "<b style=\"font-size:17px; color:#B22222\">Assegnazione posti a sedere</b><br>"
        "Alimentare l'elenco importando i posti configurati oppure aggiungendo i posti uno alla volta, "
        "quindi selezionare un posto e premere <b>Prenota / Disdici</b>."));
    // Fits between the picture, which ends at 128, and the exchange buttons, which start at 700:
    // the text runs from 144 to 688.
    icoIstruzioni->setGeometry(144, 52, 544, 84);
    btnGuida = new PictureButton(QStringLiteral(":/booking/guida.svg"), QStringLiteral("Guida"), container());
    btnGuida->setObjectName(QStringLiteral("btnGuida"));
    // Starts 4 after "Esporta", which ends at 950, so widening the exchange buttons means moving
    // this one too.
    btnGuida->setGeometry(954, 56, 24, 24);
    m_hint->addInert(imgIcona);
    m_hint->addInert(icoIstruzioni);

    // A face of its own, since this button lies on the black title band and not among the
    // commands. At 30 high from 4 down, it leaves 4 free above and below in the 38 high band.
    PictureButton::Face dark;
    dark.top = QColor(0xFF4A4A4Au);
    dark.bottom = QColor(0xFF262626u);
    dark.border = QColor(0xFF8A8A8Au);
    dark.font = VelmoraFont(QStringLiteral("Verdana"), 11, true);
    btnCronologia = new PictureButton(QStringLiteral("Cronologia"), dark, container());
    btnCronologia->setObjectName(QStringLiteral("btnCronologia"));
    btnCronologia->setIconResource(QStringLiteral(":/booking/cronologia.svg"));
    btnCronologia->setGeometry(868, 4, 118, 30);
}

PictureButton* TfrmEvento::addCommand(const char* name, const QString& label, const QString& icon,
                                      QRect place)
{
    // The icon is a file name below :/booking/, not a full path. No hint is attached here: the
    // caller or addHints() has to do that, or the button stays without one.
    auto* button = new PictureButton(label, BookingLook::CommandFace(), container());
    button->setObjectName(QString::fromLatin1(name));
    button->setIconResource(QStringLiteral(":/booking/") + icon);
    button->setGeometry(place);
    return button;
}

void TfrmEvento::buildCommands()
{
    // The row is centred in its band, which runs from 150 to 212: the buttons go from 158 to 204,
    // with 8 free on each side. Across, they are 6 apart, as 10 + 128 = 138 and the next starts at
    // 144; the last ends at 984, which leaves the same 10 as on the left. A wider button therefore
    // means shifting those after it.
    constexpr int top = 158;
    constexpr int height = 46;
    btnImporta = addCommand("btnImporta", QStringLiteral("Importa posti"), QStringLiteral("importa.svg"),
                            {10, top, 128, height});
    btnAggiungi = addCommand("btnAggiungi", QStringLiteral("Aggiungi posto"), QStringLiteral("aggiungi.svg"),
                             {144, top, 128, height});
    btnElimina = addCommand("btnElimina", QStringLiteral("Elimina posto"), QStringLiteral("elimina.svg"),
                            {278, top, 128, height});
    btnCancellaLista = addCommand("btnCancellaLista", QStringLiteral("Cancella lista"),
                                  QStringLiteral("cancella.svg"), {412, top, 128, height});
    btnStampa = addCommand("btnStampa", QStringLiteral("Stampa elenco"), QStringLiteral("stampa.svg"),
                           {546, top, 128, height});
    btnPrenota = addCommand("btnPrenota", QStringLiteral("Prenota / Disdici"), QStringLiteral("prenota.svg"),
                            {680, top, 170, height});
    // Replaces the common face given by addCommand(), so that booking stands out from the other
    // commands.
    btnPrenota->setFace(BookingLook::BookingFace());
    btnSalva_e_Chiudi = addCommand("btnSalva_e_Chiudi", QStringLiteral("Salva e chiudi"),
                                   QStringLiteral("salva.svg"), {856, top, 128, height});
}

// The lists that travel: in from a spreadsheet and out to one, beside the
// instructions, apart from the commands that work on the list itself.
void TfrmEvento::buildExchangeCommands()
{
    // Centred in the instruction band: that one runs from 46 to 142 with its middle at 94, and 71
    // + 23 = 94.
    constexpr int top = 71;
    constexpr int height = 46;
    btnImportaFile = addCommand("btnImportaFile", QStringLiteral("Importa da file"),
                                QStringLiteral("importa_file.svg"), {700, top, 122, height});
    btnEsporta = addCommand("btnEsporta", QStringLiteral("Esporta"), QStringLiteral("esporta.svg"),
                            {828, top, 122, height});
    // These two get their hints here and so are not in the table of addHints().
    m_hint->addCommand(
        btnImportaFile,
        QStringLiteral("Importa le prenotazioni da un foglio di calcolo (Excel, LibreOffice o CSV)."));
    m_hint->addCommand(btnEsporta,
                       QStringLiteral("Esporta l'elenco dei posti in un file per Excel, LibreOffice o CSV."));
}

void TfrmEvento::buildSearch()
{
    auto* icoLente = new Picture(QStringLiteral(":/booking/lente.svg"), container());
    icoLente->setObjectName(QStringLiteral("icoLente"));
    // Centred on its 46 by 46 band at 10, 230, with 7 free on every side.
    icoLente->setGeometry(17, 237, 32, 32);
    m_hint->addInert(icoLente);
    txtTrova = new QLineEdit(container());
    txtTrova->setObjectName(QStringLiteral("txtTrova"));
    txtTrova->setAccessibleName(QStringLiteral("Testo da cercare"));
    txtTrova->setFont(VelmoraFont(QStringLiteral("Verdana"), 12, true));
    UseCachedFieldPanel(txtTrova);
    // The field runs from 68 to 424 and the button after it from 432 to 612, inside a band from 60
    // to 620: 8 at each end and 8 between them.
    txtTrova->setGeometry(68, 237, 356, 32);
    m_hint->addInert(txtTrova);
    btnTrova =
        BookingLook::DialogButton(QStringLiteral("btnTrova"), QStringLiteral("Cerca in elenco"), container());
    btnTrova->setGeometry(432, 237, 180, 32);
    btnContaPosti = BookingLook::DialogButton(QStringLiteral("btnContaPosti"),
                                              QStringLiteral("Riepiloga posti"), container());
    // Leaves 8 at each end of its band, which runs from 774 to 984.
    btnContaPosti->setGeometry(782, 237, 194, 32);

    // The view shows m_records, so commands change the model and never the view's rows. The model
    // is made in the constructor's initialiser list and is there before this runs.
    lstRecords = new RowListView(m_records, 12, container());
    lstRecords->setObjectName(QStringLiteral("lstRecords"));
    lstRecords->setAccessibleName(QStringLiteral("Elenco dei posti dell'evento"));
    // Begins 8 below the search bands, which end at 276, and ends at 636, 8 above the lower edge
    // of the work section.
    lstRecords->setGeometry(10, 284, 974, 352);
    m_backgrounds << lstRecords;
}

void TfrmEvento::buildInfo()
{
    panInfo = new QLabel(QStringLiteral("Pronto per assegnare un nuovo posto..."), container());
    panInfo->setObjectName(QStringLiteral("panInfo"));
    panInfo->setFont(VelmoraFont(QStringLiteral("Tahoma"), 12));
    panInfo->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    panInfo->move(26, 660);
    panInfo->adjustSize();
    lblFile->setParent(container());
    lblFile->move(600, 660);
    lblFile->hide();
    // Built on panInfo, so the label comes first. The functions that add commands or inert widgets
    // use this pointer, which is null until here, and so have to run after this one.
    m_hint = new HintLine(panInfo, this);
    m_hint->addInert(lblFile);
}

void TfrmEvento::addHints()
{
    // The button pointers are copied into the table as it is built, so every button in it must
    // have been made by then. The texts are plain UTF-16 literals that end in a null, as
    // fromUtf16() needs when it is given no length.
    const std::pair<QWidget*, const char16_t*> hints[] = {
        {btnImporta, u"Alimenta l'elenco dei posti importando i dati dal file di configurazione."},
        {btnAggiungi, u"Aggiungi un posto all'elenco."},
        {btnElimina, u"Elimina dall'elenco il posto selezionato."},
        {btnCancellaLista, u"Cancella l'intera lista dei posti."},
        {btnStampa, u"Stampa l'elenco dei posti prenotati."},
        {btnSalva_e_Chiudi, u"Salva l'elenco dei posti prenotati e chiudi questa schermata."},
        {btnPrenota, u"Prenota il posto selezionato o disdici la prenotazione."},
        {btnGuida, u"Visualizza la guida in linea."},
        {btnCronologia, u"Mostra chi ha cambiato i posti dell'elenco, quando e da quale postazione."},
        {btnTrova, u"Cerca un posto o una persona in elenco."},
        {btnContaPosti, u"Riepiloga i posti totali, i posti prenotati e i posti liberi."},
    };
    for (const auto& [command, hint] : hints)
        m_hint->addCommand(command, QString::fromUtf16(hint));
    // Runs last because buildTitle() and buildSearch() still add to the list; a widget added after
    // this would not reach the hint line. The const view keeps the loop from detaching the list.
    for (QWidget* widget : std::as_const(m_backgrounds))
        m_hint->addBackground(widget);
}
