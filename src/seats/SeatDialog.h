#pragma once

#include "kit/DialogWindow.h"

class PictureButton;
class QLabel;
class QLineEdit;
class RowListModel;

/// The frame the seat list dialogs share: the white upper frame with the seat
/// picture, "Annulla" at the lower left and "Applica e chiudi" at the lower
/// right. Subclasses add their field and decide what applying does.
class SeatDialog : public DialogWindow {
    Q_OBJECT
public:
    SeatDialog(QWidget* owner, const QString& caption, RowListModel* rows);

    PictureButton* btnApplica;
    PictureButton* btnAnnulla;

    virtual void btnApplicaClick() = 0;
    void btnAnnullaClick();

protected:
    RowListModel* rows() const { return m_rows; }
    /// The instruction text above the field, drawn in the upper frame.
    QLabel* addInstruction(const QString& text, const QRect& geometry);
    /// The field on its gradient frame; puts it first in the tab order.
    void placeField(QLineEdit* field, const QRect& frame, const QRect& geometry);

private:
    RowListModel* m_rows;
};

/// The look of the dialogs' command buttons.
PictureButton* MakeDialogButton(const QString& label, bool confirming, QWidget* parent);
