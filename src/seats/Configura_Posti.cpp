#include "Configura_Posti.h"

#include "app/Avvio.h"

namespace {
TfrmConfigura_Posti* s_instance = nullptr;
}

TfrmConfigura_Posti* frmConfigura_Posti() { return s_instance; }

TfrmConfigura_Posti::TfrmConfigura_Posti()
    : ScreenWindow(QStringLiteral(" Velmora - Configurazione posti"), ScreenWindow::Kind::Maximised, QSize(1016, 713), QSize(994, 692))
{
    s_instance = this;
    setObjectName(QStringLiteral("frmConfigura_Posti"));
}

TfrmConfigura_Posti::~TfrmConfigura_Posti() { s_instance = nullptr; }

void TfrmConfigura_Posti::FormClose() { Navigate(this, frmAvvio()); }
