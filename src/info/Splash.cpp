/*
 * Lays out a credits picture, a white band with a globe and a web link, and a closing button, and
 * supplies the command the link opens. LinkWindow connects the clicks.
 */
#include "Splash.h"

#include "VelmoraSettings.h"
#include "core/content/MakerLinks.h"
#include "info/LinkButton.h"
#include "kit/Picture.h"
#include "kit/PictureButton.h"
#include "kit/Shape.h"

TfrmSplash::TfrmSplash(QWidget* owner)
    : LinkWindow(owner, QStringLiteral(" Velmora - ") + VelmoraSettings::MakerName(), QSize(661, 467),
                 Qt::white, QColor(0xFF352525u))
{
    setObjectName(QStringLiteral("frmSplash"));
    setCentredOnOwner(true);
    imgLogo = new Picture(QStringLiteral(":/info/credits.svg"), this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setGeometry(18, 12, 625, 380);

    // The dark foot of the window would swallow the dark blue link.
    auto* band = new Shape(Qt::white, this);
    band->setObjectName(QStringLiteral("shpLink"));
    band->setRadius(8);
    band->setGeometry(18, 406, 400, 48);
    imgWeb = new PictureButton(QStringLiteral(":/info/globe.svg"), QStringLiteral("Sito web"), band);
    imgWeb->setObjectName(QStringLiteral("imgWeb"));
    imgWeb->setGeometry(8, 6, 39, 36);
    // Needs imgWeb to exist already, and creates lnkWeb, which is null until this call.
    addLink(band, VelmoraSettings::MakerWebSite(), imgWeb);
    lnkWeb->setGeometry(54, 8, 338, 32);
    addChiudi(this, QRect(523, 412, 120, 36));
    // Tab goes from globe to link to Chiudi; each pair needs both widgets created and in the same
    // window.
    setTabOrder(imgWeb, lnkWeb);
    setTabOrder(lnkWeb, btnChiudi);
}

QString TfrmSplash::LinkCommand() const
{
    return MakerLinks::WebCommand();
}
