#pragma once

#include "app/ScreenWindow.h"

class TfrmCambiaPassword : public ScreenWindow {
    Q_OBJECT
public:
    TfrmCambiaPassword();
    ~TfrmCambiaPassword() override;

protected:
    void FormClose() override;
};

/// The one instance, created at start.
TfrmCambiaPassword* frmCambiaPassword();
