#pragma once

#include "seats/SeatNameDialog.h"

/// Adds a named seat after the last row of the seat list.
class TfrmAggiungi_Posto : public SeatNameDialog {
    Q_OBJECT
public:
    TfrmAggiungi_Posto(QWidget* owner, RowListModel* rows);

protected:
    bool placeRow(const QString& row) override;
};
