#include "Password.h"

#include "app/Program.h"

namespace {
TfrmPassword* s_instance = nullptr;
}

TfrmPassword* frmPassword() { return s_instance; }

TfrmPassword::TfrmPassword()
    : ScreenWindow(QStringLiteral(" Velmora - Accesso"), ScreenWindow::Kind::FixedCentred, QSize(388, 405), QSize(0, 0))
{
    s_instance = this;
    setObjectName(QStringLiteral("frmPassword"));
}

TfrmPassword::~TfrmPassword() { s_instance = nullptr; }

// The login is the main window: closing it ends the program.
void TfrmPassword::FormClose() { Program::End(); }
