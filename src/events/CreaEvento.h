#pragma once

#include "kit/ScreenWindow.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class PictureButton;

/// The working screen that creates the empty archive of a new event.
class TfrmCreaEvento : public ScreenWindow {
    Q_OBJECT
public:
    TfrmCreaEvento();
    ~TfrmCreaEvento() override;

    void btnApplicaClick();
    void btnAnnullaClick();
    void imgGuidaClick();

    QLineEdit* txtFile;
    PictureButton* btnApplica;
    PictureButton* btnAnnulla;
    PictureButton* imgGuida;
    /// Hidden: the path of the archive being created.
    QLabel* lblFile;

protected:
    void FormShow() override;
    void FormClose() override;

private:
    void buildFrame();
    void buildNameField();
    void buildButtons();
    bool txtFileKeyDown(QKeyEvent* event);
};
