#include "CambiaPassword.h"

#include "app/Avvio.h"

namespace {
TfrmCambiaPassword* s_instance = nullptr;
}

TfrmCambiaPassword* frmCambiaPassword() { return s_instance; }

TfrmCambiaPassword::TfrmCambiaPassword()
    : ScreenWindow(QStringLiteral(" Cambia password"), ScreenWindow::Kind::FixedCentred, QSize(411, 418), QSize(0, 0))
{
    s_instance = this;
    setObjectName(QStringLiteral("frmCambiaPassword"));
}

TfrmCambiaPassword::~TfrmCambiaPassword() { s_instance = nullptr; }

void TfrmCambiaPassword::FormClose() { Navigate(this, frmAvvio()); }
