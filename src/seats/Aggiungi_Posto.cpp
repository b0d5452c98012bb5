/*
 * A seat name dialog that appends the row handed to placeRow to the end of the model it was built
 * with, and answers true every time.
 */
#include "Aggiungi_Posto.h"

#include "core/rows/RowListModel.h"

TfrmAggiungi_Posto::TfrmAggiungi_Posto(QWidget* owner, RowListModel* rows)
    : SeatNameDialog(
          owner, QStringLiteral(" Aggiungi posto"),
          QStringLiteral("Digitare il nome da attribuire al posto e premere \u00ABApplica e chiudi\u00BB."),
          rows)
{
    setObjectName(QStringLiteral("frmAggiungi_Posto"));
}

// The selection stays where the user left it.
bool TfrmAggiungi_Posto::placeRow(const QString& row)
{
    rows()->append(row);
    return true;
}
