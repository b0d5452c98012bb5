/*
 * Opens the plan editor on its own copies of the rows and plan, so the caller's stay untouched;
 * the edited plan is returned only when the dialog is accepted.
 */
#include "EditPlan.h"

#include "seats/Pianta.h"

#include "core/plan/BoundPlan.h"
#include "core/rows/RowListModel.h"
#include "kit/ModalDialog.h"

std::optional<SeatPlan> EditPlan(QWidget* owner, const SeatPlan& plan, const RowList& rows,
                                 const QString& title)
{
    RowListModel model;
    model.setRows(RowList(rows));
    BoundPlan bound(&model);
    bound.setPlan(plan);
    TfrmPianta dialog(owner, &bound, title);
    if (Modal::Exec(dialog) != QDialog::Accepted)
        return std::nullopt;
    return bound.plan();
}
