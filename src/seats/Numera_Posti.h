#pragma once

#include "seats/SeatDialog.h"

class QKeyEvent;

/// Replaces the seat list with the seats "Posto 1" ... "Posto N".
class TfrmNumera_Posti : public SeatDialog {
    Q_OBJECT
public:
    TfrmNumera_Posti(QWidget* owner, RowListModel* rows);

    QLineEdit* txtNomePosto;

    bool txtNomePostoKeyDown(QKeyEvent* event);
    void txtNomePostoExit();
    void btnApplicaClick() override;

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
