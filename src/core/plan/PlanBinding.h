#pragma once

#include "core/plan/SeatPlan.h"
#include "core/rows/RowList.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QStringList>

#include <vector>

/// Where each seat of a plan stands in a list of rows, and the rows the plan
/// leaves out. A cell names a row by the row's seat field (characters 1-50,
/// trimmed: the whole row of a seat list, the seat of an event's booking
/// row), so the same plan serves the seat list and every event imported from
/// it. A list may hold a name more than once: the cells naming it take its
/// rows in order, the first cell in reading order (front row first, left to
/// right) the first such row of the list, and so on; a cell left without a
/// row is a seat not in the list, and a row left without a cell is beside
/// the plan, as a seat added to an event one at a time is until placed.
class PlanBinding {
public:
    using Position = SeatPlan::Position;

    PlanBinding() = default;
    /// Binds every seat of plan to rows. An empty plan (no grid at all) looks
    /// at no row and leaves none beside it.
    void bind(const SeatPlan& plan, const RowList& rows);

    /// The row of the seat at cell, or -1 (an empty cell, a mark, a seat not
    /// in the list).
    int rowAt(Position cell) const;
    /// The cell of a row, invalid when the row is not on the plan.
    Position cellOf(int row) const;
    /// Rows not on the plan, in list order.
    const std::vector<int>& unplaced() const { return m_unplaced; }
    /// The cells of the plan's seats in reading order.
    const std::vector<Position>& seats() const { return m_seats; }
    /// The place of a seat's cell in seats(), or -1.
    int seatIndexOf(Position cell) const;
    /// Names of the plan's seats that the list does not hold (one per cell
    /// left without a row), in reading order.
    QStringList missing(const SeatPlan& plan) const;
    int placedCount() const { return m_placed; }

    /// After the row at position of rows was written over in place: true
    /// when the binding still holds for it (it kept its seat's name, or it is
    /// still a name the plan does not hold); false means bind again.
    bool holdsAfterRewrite(const RowList& rows, int position) const;

    /// The seat field of a row's bytes.
    static QByteArrayView SeatOf(QByteArrayView row);

private:
    int cellIndex(Position cell) const { return cell.row * m_columns + cell.column; }

    int m_columns = 0;
    int m_rows = 0;
    int m_placed = 0;
    std::vector<int> m_rowOfCell;  // by cell index, -1 for none
    std::vector<int> m_cellOfRow;  // by list row, -1 for none
    std::vector<int> m_seatOfCell; // by cell index: place in m_seats, or -1
    std::vector<int> m_unplaced;
    std::vector<Position> m_seats;
    // The plan's names in the list's bytes: by seat, and with how many cells hold each.
    std::vector<QByteArray> m_seatNames;
    QHash<QByteArray, int> m_names;
};
