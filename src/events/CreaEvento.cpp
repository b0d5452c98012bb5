#include "CreaEvento.h"

#include "app/Avvio.h"

namespace {
TfrmCreaEvento* s_instance = nullptr;
}

TfrmCreaEvento* frmCreaEvento() { return s_instance; }

TfrmCreaEvento::TfrmCreaEvento()
    : ScreenWindow(QStringLiteral(" Velmora - Creazione evento"), ScreenWindow::Kind::Maximised, QSize(1016, 713), QSize(995, 692))
{
    s_instance = this;
    setObjectName(QStringLiteral("frmCreaEvento"));
}

TfrmCreaEvento::~TfrmCreaEvento() { s_instance = nullptr; }

void TfrmCreaEvento::FormClose() { Navigate(this, frmAvvio()); }
