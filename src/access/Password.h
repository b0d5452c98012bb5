#pragma once

#include "kit/ScreenWindow.h"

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

    /// Coming back from the change-password window: the field and the
    /// hidden label are emptied first, then the window shows with the focus
    /// in the field.
    void ShowEmptied(QWidget* from);

signals:
    void passwordAccepted();
    void passwordChangeWanted();
    void endWanted();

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

    QLineEdit* txtPassword = nullptr;
    QLabel* lblMemory = nullptr;
    Shape* effPassword = nullptr;
    PictureButton* cmdOK = nullptr;
    PictureButton* cmdEsci = nullptr;
    PictureButton* btnCambiaPassword = nullptr;
};
