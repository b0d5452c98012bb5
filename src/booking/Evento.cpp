#include "Evento.h"

#include "app/Avvio.h"

#include <QLabel>

namespace {
TfrmEvento* s_instance = nullptr;
}

TfrmEvento* frmEvento() { return s_instance; }

TfrmEvento::TfrmEvento()
    : ScreenWindow(QStringLiteral(" Velmora - Assegnazione posti a sedere"), ScreenWindow::Kind::Maximised, QSize(1016, 713), QSize(994, 692))
{
    s_instance = this;
    setObjectName(QStringLiteral("frmEvento"));
    lblFile = new QLabel(container());
    lblFile->setObjectName(QStringLiteral("lblFile"));
    lblFile->hide();
    lblNome = new QLabel(QStringLiteral("Nome evento"), container());
    lblNome->setObjectName(QStringLiteral("lblNome"));
}

TfrmEvento::~TfrmEvento() { s_instance = nullptr; }

void TfrmEvento::FormClose() { Navigate(this, frmAvvio()); }
