#pragma once

#include "core/plan/PlanBinding.h"
#include "core/plan/SeatPlan.h"

#include <QObject>

class RowListModel;

/// A plan kept in step with the rows of a list model, for a screen that shows
/// both or edits one beside the other: the binding follows every change of
/// the rows, bound again only when a change needs it (a row written over in
/// place that keeps its seat costs that row alone), and a seat renamed in
/// place keeps its cell, the plan taking the new name.
class BoundPlan : public QObject {
    Q_OBJECT
public:
    explicit BoundPlan(RowListModel* model, QObject* parent = nullptr);

    RowListModel* model() const { return m_model; }
    const SeatPlan& plan() const { return m_plan; }
    /// The binding of the plan to the model's rows as they are now.
    const PlanBinding& binding() const;
    void setPlan(SeatPlan plan);

signals:
    /// The plan or where its seats stand changed: everything shown again.
    void planReplaced();
    /// The row was written over in place and stands where it stood.
    void rowRewritten(int row);
    /// The plan itself changed: a seat renamed in the list took its new name
    /// on the plan.
    void planEdited();

private:
    void rowsChanged(int first, int last);
    void restructured();

    RowListModel* m_model;
    SeatPlan m_plan;
    mutable PlanBinding m_binding;
    mutable bool m_stale = true;
};
