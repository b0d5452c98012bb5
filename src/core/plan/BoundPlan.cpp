#include "BoundPlan.h"

#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"

BoundPlan::BoundPlan(RowListModel* model, QObject* parent) : QObject(parent), m_model(model)
{
    connect(
        model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex& first, const QModelIndex& last) { rowsChanged(first.row(), last.row()); });
    connect(model, &QAbstractItemModel::rowsInserted, this, &BoundPlan::restructured);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &BoundPlan::restructured);
    connect(model, &QAbstractItemModel::modelReset, this, &BoundPlan::restructured);
}

const PlanBinding& BoundPlan::binding() const
{
    if (m_stale) {
        m_binding.bind(m_plan, m_model->list());
        m_stale = false;
    }
    return m_binding;
}

void BoundPlan::setPlan(SeatPlan plan)
{
    m_plan = std::move(plan);
    m_stale = true;
    emit planReplaced();
}

// Without a plan there is nothing to follow: an event of a million rows
// with none pays nothing for it. With one, it is bound again at once, so a
// seat renamed next is still known by the cell it had.
void BoundPlan::restructured()
{
    m_stale = true;
    if (m_plan.isEmpty())
        return;
    binding();
    emit planReplaced();
}

void BoundPlan::rowsChanged(int first, int last)
{
    if (m_plan.isEmpty()) {
        m_stale = true;
        return;
    }
    if (m_stale) {
        // Never bound since the plan came: nothing was shown that could move.
        emit planReplaced();
        return;
    }
    bool edited = false;
    bool rebind = false;
    const RowList& rows = m_model->list();
    for (int row = first; row <= last; ++row) {
        if (m_binding.holdsAfterRewrite(rows, row))
            continue;
        const SeatPlan::Position cell = m_binding.cellOf(row);
        if (cell.isValid()) {
            // Renamed in place: the seat stays where it is under its new name.
            m_plan.set(cell, SeatPlan::Cell::Seat(Rows::SplitBookingRow(rows.at(row)).seat));
            edited = true;
        }
        rebind = true;
    }
    if (!rebind) {
        for (int row = first; row <= last; ++row)
            emit rowRewritten(row);
        return;
    }
    m_stale = true;
    if (edited)
        emit planEdited();
    emit planReplaced();
}
