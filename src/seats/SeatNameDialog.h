#pragma once

#include "seats/SeatDialog.h"

class QKeyEvent;

/// A dialog that asks for one seat name of up to 50 characters and puts the
/// seat row made from it into the list; subclasses say where it goes.
class SeatNameDialog : public SeatDialog {
    Q_OBJECT
public:
    SeatNameDialog(QWidget* owner, const QString& caption, const QString& instruction, RowListModel* rows);

    QLineEdit* txtNomePosto;

    bool txtNomePostoKeyDown(QKeyEvent* event);
    void btnApplicaClick() override;

protected:
    void FormShow() override;
    /// Puts the finished row into the list; false leaves the dialog open.
    virtual bool placeRow(const QString& row) = 0;
};
