/*
 * Pairs the seats of a plan with the rows of a list by name. bind builds the tables in both
 * directions, cell to row and row to cell, and the lookups only read them, so they answer for the
 * plan and list last bound. After a row is written over, holdsAfterRewrite tells from the same
 * tables whether that pairing still stands.
 */
#include "PlanBinding.h"

#include "core/files/Cp1252.h"
#include "core/files/Text.h"
#include "core/rows/Rows.h"

QByteArrayView PlanBinding::SeatOf(QByteArrayView row)
{
    // A row shorter than the seat field is taken whole, since first may not reach past the end.
    return Text::TrimBytes(row.first(std::min<qsizetype>(row.size(), Rows::SeatWidth)));
}

void PlanBinding::bind(const SeatPlan& plan, const RowList& rows)
{
    m_columns = plan.columnCount();
    m_rows = plan.rowCount();
    m_placed = 0;
    const size_t cells = size_t(m_rows) * size_t(m_columns);
    m_rowOfCell.assign(cells, -1);
    m_seatOfCell.assign(cells, -1);
    m_unplaced.clear();
    // No plan at all: nothing beside it, and no row looked at.
    m_cellOfRow.assign(plan.isEmpty() ? 0 : size_t(rows.count()), -1);
    m_names.clear();
    m_seats = plan.seatPositions();
    m_seatNames.clear();
    m_seatNames.reserve(m_seats.size());

    // Each name's cells in reading order, taken by its rows in list order.
    struct Slot {
        std::vector<int> cells;
        size_t taken = 0;
    };
    QHash<QByteArray, Slot> byName;
    for (size_t i = 0; i < m_seats.size(); ++i) {
        const int cell = cellIndex(m_seats[i]);
        m_seatOfCell[size_t(cell)] = int(i);
        // Encoded as the list's bytes are, so that names compare byte for byte.
        const QByteArray name = Cp1252::Encode(plan.at(m_seats[i]).text);
        m_seatNames.push_back(name);
        byName[name].cells.push_back(cell);
        ++m_names[name];
    }
    for (int row = 0; row < (plan.isEmpty() ? 0 : rows.count()); ++row) {
        const QByteArrayView seat = SeatOf(rows.bytesAt(row));
        // The key borrows the row's bytes without a copy, which serves for a lookup but not for
        // keeping.
        auto found =
            byName.isEmpty() ? byName.end() : byName.find(QByteArray::fromRawData(seat.data(), seat.size()));
        if (found == byName.end() || found->taken == found->cells.size()) {
            m_unplaced.push_back(row);
            continue;
        }
        // With two cells and three rows named A1, the first two rows take the cells in order and
        // the third is left unplaced.
        const int cell = found->cells[found->taken++];
        m_rowOfCell[size_t(cell)] = row;
        m_cellOfRow[size_t(row)] = cell;
        ++m_placed;
    }
}

int PlanBinding::rowAt(Position cell) const
{
    if (cell.row < 0 || cell.row >= m_rows || cell.column < 0 || cell.column >= m_columns)
        return -1;
    return m_rowOfCell[size_t(cellIndex(cell))];
}

PlanBinding::Position PlanBinding::cellOf(int row) const
{
    if (row < 0 || size_t(row) >= m_cellOfRow.size() || m_cellOfRow[size_t(row)] < 0)
        return {};
    const int cell = m_cellOfRow[size_t(row)];
    // Undoes cellIndex: with 10 columns, cell 23 is row 2, column 3.
    return {cell / m_columns, cell % m_columns};
}

int PlanBinding::seatIndexOf(Position cell) const
{
    if (cell.row < 0 || cell.row >= m_rows || cell.column < 0 || cell.column >= m_columns)
        return -1;
    return m_seatOfCell[size_t(cellIndex(cell))];
}

// plan must be the one last bound, as the cells kept from it are read there again.
QStringList PlanBinding::missing(const SeatPlan& plan) const
{
    QStringList names;
    for (const Position& seat : m_seats)
        if (rowAt(seat) < 0)
            names.append(plan.at(seat).text);
    return names;
}

bool PlanBinding::holdsAfterRewrite(const RowList& rows, int position) const
{
    if (m_rows == 0)
        return true;
    if (position < 0 || size_t(position) >= m_cellOfRow.size() || position >= rows.count())
        return false;
    const QByteArrayView seat = SeatOf(rows.bytesAt(position));
    const QByteArray key = QByteArray::fromRawData(seat.data(), seat.size());
    const int cell = m_cellOfRow[size_t(position)];
    // A row off the plan that takes a name the plan holds asks for a new binding, even if that
    // name's cells are all taken.
    if (cell < 0)
        return !m_names.contains(key);
    // The same name still: the row keeps its cell, since no row moved and
    // so its place among the rows of that name is the same.
    return key == m_seatNames[size_t(m_seatOfCell[size_t(cell)])];
}
