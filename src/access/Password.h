#pragma once

#include "app/ScreenWindow.h"

class PictureButton;
class QKeyEvent;
class QLabel;
class QLineEdit;
class Shape;

/// The login window: the program's main window, the only one shown at start.
/// It opens the start window once the stored password is typed.
class TfrmPassword : public ScreenWindow {
    Q_OBJECT
public:
    TfrmPassword();
    ~TfrmPassword() override;

    // The change-password window empties both when it returns here.
    QLineEdit* txtPassword = nullptr;
    QLabel* lblMemory = nullptr;

protected:
    void FormShow() override;
    void FormClose() override;

private:
    void buildTitle();
    void buildPrompt();
    void buildCommands();

    void txtPasswordEnter();
    void txtPasswordExit();
    void txtPasswordChange();
    bool txtPasswordKeyDown(QKeyEvent* event);
    void cmdOKClick();
    void cmdEsciClick();
    void btnCambiaPasswordClick();

    Shape* effPassword = nullptr;
    PictureButton* cmdOK = nullptr;
    PictureButton* cmdEsci = nullptr;
    PictureButton* btnCambiaPassword = nullptr;
};

/// The one instance, created at start.
TfrmPassword* frmPassword();
