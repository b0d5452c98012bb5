#pragma once

#include "kit/ScreenWindow.h"

class PictureButton;
class QLabel;
class QLineEdit;
class Shape;

/// Replaces the access password, reached from the login before logging in:
/// knowing the current password is the only requirement. Every close leads
/// back to an emptied login.
class TfrmCambiaPassword : public ScreenWindow {
    Q_OBJECT
public:
    TfrmCambiaPassword();
    ~TfrmCambiaPassword() override;

protected:
    void FormShow() override;
    void FormClose() override;

private:
    void buildTitle();
    void buildFields();
    void buildCommands();
    QLineEdit* addField(const char* editName, const char* frameName, const char* captionName,
                        const QString& caption, int top);

    void txtChange();
    void cmdOKClick();
    void cmdEsciClick();
    bool changeStoredPassword();
    bool acceptNewPassword();
    void showChangeError();

    QLineEdit* txtPasswordOld = nullptr;
    QLineEdit* txtPasswordNew = nullptr;
    QLineEdit* txtConferma = nullptr;
    PictureButton* cmdOK = nullptr;
    PictureButton* cmdEsci = nullptr;
    QLabel* lblMemory = nullptr;
};
