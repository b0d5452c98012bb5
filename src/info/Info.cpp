/*
 * Lays out the information window at fixed positions: a logo box, a card with the product text and
 * the contact line, and the close button. The constructor runs the builders first and then sets
 * the tab order across the widgets they made. Name and address come from VelmoraSettings, the
 * link's command from MakerLinks.
 */
#include "Info.h"

#include "VelmoraSettings.h"
#include "core/content/MakerLinks.h"
#include "info/LinkButton.h"
#include "kit/Picture.h"
#include "kit/PictureButton.h"
#include "kit/Shape.h"
#include "kit/VelmoraFont.h"

#include <QLabel>

namespace {

// The parent owns the label, so callers may ignore the result. The area is relative to that
// parent, and text that does not fit after wrapping is cut off, because no layout enlarges the
// label.
QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, const QFont& font, const QRect& area)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setStyleSheet(QStringLiteral("color: #2B2B2B;"));
    label->setGeometry(area);
    return label;
}

} // namespace

TfrmInfo::TfrmInfo(QWidget* owner)
    : LinkWindow(owner, QStringLiteral(" Informazioni su Velmora"), QSize(473, 579), Qt::black, Qt::white)
{
    setObjectName(QStringLiteral("frmInfo"));
    buildHeading();
    buildDescription();
    addChiudi(this, QRect(176, 510, 120, 36));
    // Has to follow buildDescription, which creates imgEmail through buildContact.
    setTabOrder(imgEmail, lnkWeb);
    setTabOrder(lnkWeb, btnChiudi);
}

void TfrmInfo::buildHeading()
{
    shpSfondo = new Shape(Qt::white, this);
    shpSfondo->setObjectName(QStringLiteral("shpSfondo"));
    shpSfondo->setRadius(8);
    shpSfondo->setGeometry(20, 20, 433, 110);
    imgLogo = new Picture(QStringLiteral(":/info/info_logo.svg"), shpSfondo);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setGeometry(0, 10, 433, 90);
}

void TfrmInfo::buildDescription()
{
    auto* card = new Shape(QColor(0xFA, 0xFA, 0xFA), this);
    card->setObjectName(QStringLiteral("shpTesto"));
    card->setBorder(QColor(0xC8, 0xC8, 0xC8));
    card->setRadius(8);
    // With 20 on either side the card fills the window's width of 473; its labels, 393 wide,
    // repeat that inset inside it.
    card->setGeometry(20, 150, 433, 320);
    AddLabel(card, "lblProdotto", QStringLiteral("Velmora"), VelmoraFont(QStringLiteral("Arial"), 22, true),
             QRect(20, 20, 393, 32));
    AddLabel(card, "lblDescrizione",
             QStringLiteral(u"Prenotazione dei posti a sedere per convegni, conferenze, congressi, "
                            u"presentazioni, riunioni e viaggi in pullman.\n\nRealizzato da ") +
                 VelmoraSettings::MakerName() + QStringLiteral("."),
             VelmoraFont(QStringLiteral("Verdana"), 12), QRect(20, 66, 393, 110));
    buildContact(card);
}

void TfrmInfo::buildContact(QWidget* card)
{
    AddLabel(card, "lblContatto", QStringLiteral("Per informazioni e assistenza scrivere a:"),
             VelmoraFont(QStringLiteral("Verdana"), 12, true), QRect(20, 200, 393, 24));
    imgEmail =
        new PictureButton(QStringLiteral(":/info/envelope.svg"), QStringLiteral("Scrivi una e-mail"), card);
    imgEmail->setObjectName(QStringLiteral("imgEmail"));
    imgEmail->setGeometry(20, 248, 23, 16);
    addLink(card, VelmoraSettings::MakerEmail(), imgEmail);
    // Centred on the envelope: 240 plus half of 32 and 248 plus half of 16 both give 256.
    lnkWeb->setGeometry(50, 240, 363, 32);
}

QString TfrmInfo::LinkCommand() const
{
    // The visible address is set separately in buildContact, so both sources must name the same
    // mailbox.
    return MakerLinks::EmailCommand();
}
