#pragma once

#include "kit/DialogWindow.h"

class PictureButton;
class QLabel;

/// Shows how many rows the seat list holds, in large digits.
class TfrmConta_Posti : public DialogWindow {
    Q_OBJECT
public:
    explicit TfrmConta_Posti(QWidget* owner);

    QLabel* txtTotale;
    PictureButton* btnConta_Posti;

    void btnConta_PostiClick();

protected:
    void FormShow() override;
};
