#pragma once

#include "app/ScreenWindow.h"

class TfrmCreaEvento : public ScreenWindow {
    Q_OBJECT
public:
    TfrmCreaEvento();
    ~TfrmCreaEvento() override;

protected:
    void FormClose() override;
};

/// The one instance, created at start.
TfrmCreaEvento* frmCreaEvento();
