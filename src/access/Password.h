#pragma once

#include "app/ScreenWindow.h"

class TfrmPassword : public ScreenWindow {
    Q_OBJECT
public:
    TfrmPassword();
    ~TfrmPassword() override;

protected:
    void FormClose() override;
};

/// The one instance, created at start.
TfrmPassword* frmPassword();
