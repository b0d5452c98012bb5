#pragma once

#include "app/ScreenWindow.h"

class QLabel;

class TfrmEvento : public ScreenWindow {
    Q_OBJECT
public:
    TfrmEvento();
    ~TfrmEvento() override;

    /// Set by the event chooser before the screen is shown: the archive's
    /// full path (hidden) and the event name shown in the title band.
    QLabel* lblFile;
    QLabel* lblNome;

protected:
    void FormClose() override;
};

/// The one instance, created at start.
TfrmEvento* frmEvento();
