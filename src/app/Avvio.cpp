#include "Avvio.h"

#include "app/PictureButton.h"
#include "app/Program.h"
#include "booking/Evento.h"
#include "events/ApriEvento.h"
#include "events/CreaEvento.h"
#include "info/Help.h"
#include "seats/Configura_Posti.h"

namespace {
TfrmAvvio* s_instance = nullptr;
}

TfrmAvvio* frmAvvio() { return s_instance; }

TfrmAvvio::TfrmAvvio()
    : ScreenWindow(QStringLiteral(" Velmora"), ScreenWindow::Kind::Maximised, QSize(1016, 713), QSize(995, 692))
{
    s_instance = this;
    setObjectName(QStringLiteral("frmAvvio"));
    setBackground(QColor(0xFF5D85A6u), Qt::white);
    buildColumns();
    buildCorners();
}

TfrmAvvio::~TfrmAvvio() { s_instance = nullptr; }

void TfrmAvvio::buildColumns()
{
    struct Column {
        const char* name;
        const char* label;
        void (TfrmAvvio::*handler)();
        int x;
    };
    const Column columns[] = {
        {"Configura", "CONFIGURA POSTI", &TfrmAvvio::imgConfiguraClick, 20},
        {"Crea", "CREA EVENTO", &TfrmAvvio::imgCreaClick, 340},
        {"Assegna", "ASSEGNA POSTI", &TfrmAvvio::imgAssegnaClick, 660},
    };
    for (const Column& column : columns) {
        auto* button = new PictureButton(QString::fromLatin1(column.label), PictureButton::Face{}, container());
        button->setObjectName(QStringLiteral("btn") + QLatin1String(column.name));
        button->setGeometry(column.x, 400, 314, 65);
        connect(button, &QAbstractButton::clicked, this, column.handler);
    }
}

void TfrmAvvio::buildCorners()
{
    auto* esci = new PictureButton(QStringLiteral("Esci"), PictureButton::Face{}, container());
    esci->setObjectName(QStringLiteral("imgEsci"));
    esci->setGeometry(960, 660, 30, 24);
    connect(esci, &QAbstractButton::clicked, this, &TfrmAvvio::imgEsciClick);
}

void TfrmAvvio::imgConfiguraClick() { Navigate(this, frmConfigura_Posti()); }

void TfrmAvvio::imgCreaClick() { Navigate(this, frmCreaEvento()); }

void TfrmAvvio::imgAssegnaClick() { Navigate(this, frmApriEvento()); }

void TfrmAvvio::imgInfoClick() { ShowInfoWindow(this); }

void TfrmAvvio::imgCopyrightClick() { ShowCreditsWindow(this); }

void TfrmAvvio::imgGuidaClick() { ShowHelp(this, HelpTopic::Panoramica); }

void TfrmAvvio::imgSitoClick() { OpenMakerWebSite(); }

void TfrmAvvio::imgEsciClick() { Program::End(); }

void TfrmAvvio::FormClose() { Program::End(); }
