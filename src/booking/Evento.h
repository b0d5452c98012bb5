#pragma once

#include "app/ScreenWindow.h"

class TfrmEvento : public ScreenWindow {
    Q_OBJECT
public:
    TfrmEvento();
    ~TfrmEvento() override;

protected:
    void FormClose() override;
};

/// The one instance, created at start.
TfrmEvento* frmEvento();
