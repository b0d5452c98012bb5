#pragma once

#include "app/ScreenWindow.h"

class TfrmApriEvento : public ScreenWindow {
    Q_OBJECT
public:
    TfrmApriEvento();
    ~TfrmApriEvento() override;

protected:
    void FormClose() override;
};

/// The one instance, created at start.
TfrmApriEvento* frmApriEvento();
