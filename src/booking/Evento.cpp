#include "Evento.h"

#include "app/Avvio.h"

namespace {
TfrmEvento* s_instance = nullptr;
}

TfrmEvento* frmEvento() { return s_instance; }

TfrmEvento::TfrmEvento()
    : ScreenWindow(QStringLiteral(" Velmora - Assegnazione posti a sedere"), ScreenWindow::Kind::Maximised, QSize(1016, 713), QSize(994, 692))
{
    s_instance = this;
    setObjectName(QStringLiteral("frmEvento"));
}

TfrmEvento::~TfrmEvento() { s_instance = nullptr; }

void TfrmEvento::FormClose() { Navigate(this, frmAvvio()); }
