#include "ApriEvento.h"

#include "app/Avvio.h"

namespace {
TfrmApriEvento* s_instance = nullptr;
}

TfrmApriEvento* frmApriEvento() { return s_instance; }

TfrmApriEvento::TfrmApriEvento()
    : ScreenWindow(QStringLiteral(" Velmora - Assegnazione posti a sedere"), ScreenWindow::Kind::Maximised, QSize(1016, 713), QSize(995, 692))
{
    s_instance = this;
    setObjectName(QStringLiteral("frmApriEvento"));
}

TfrmApriEvento::~TfrmApriEvento() { s_instance = nullptr; }

void TfrmApriEvento::FormClose() { Navigate(this, frmAvvio()); }
