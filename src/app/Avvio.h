#pragma once

#include "app/ScreenWindow.h"

class PictureButton;

/// The start window: the hub from which the three working areas, the
/// information, credits and help windows and the maker's web site are reached.
class TfrmAvvio : public ScreenWindow {
    Q_OBJECT
public:
    TfrmAvvio();
    ~TfrmAvvio() override;

    void imgConfiguraClick();
    void imgCreaClick();
    void imgAssegnaClick();
    void imgInfoClick();
    void imgCopyrightClick();
    void imgGuidaClick();
    void imgSitoClick();
    void imgEsciClick();

protected:
    void FormClose() override;

private:
    void buildColumns();
    void buildCorners();
};

/// The one instance, created at start.
TfrmAvvio* frmAvvio();
