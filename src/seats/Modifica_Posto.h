#pragma once

#include "seats/SeatNameDialog.h"

/// Renames the selected seat: the new row takes the old row's place.
class TfrmModifica_Posto : public SeatNameDialog {
    Q_OBJECT
public:
    TfrmModifica_Posto(QWidget* owner, RowListModel* rows);

protected:
    bool placeRow(const QString& row) override;
};
