/*
 * Supplies what its base leaves open: the wording, and placeRow, which swaps the selected row and
 * passes on the list's answer, so that false keeps the dialog open.
 */
#include "Modifica_Posto.h"

#include "core/rows/RowListModel.h"

TfrmModifica_Posto::TfrmModifica_Posto(QWidget* owner, RowListModel* rows)
    : SeatNameDialog(owner, QStringLiteral(" Modifica nome posto"),
                     QStringLiteral("Modificare il nome del posto e premere \u00ABApplica e chiudi\u00BB."),
                     rows)
{
    setObjectName(QStringLiteral("frmModifica_Posto"));
}

// Afterwards no row is selected: the selected one was replaced.
bool TfrmModifica_Posto::placeRow(const QString& row)
{
    return rows()->replaceSelected(row);
}
