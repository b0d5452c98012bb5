#pragma once

#include "app/ScreenWindow.h"

class TfrmConfigura_Posti : public ScreenWindow {
    Q_OBJECT
public:
    TfrmConfigura_Posti();
    ~TfrmConfigura_Posti() override;

protected:
    void FormClose() override;
};

/// The one instance, created at start.
TfrmConfigura_Posti* frmConfigura_Posti();
