/*
 * Keeps the grid as one vector, row after row, with one label per row, and changes its shape by
 * inserting, erasing or rebuilding that vector. Every change must leave m_cells at m_rows *
 * m_columns and m_labels at m_rows, because at() and label() index without a check. A plan with no
 * rows or no columns is always brought down to 0 x 0. Text is cleaned on its way in, by set and
 * setLabel.
 */
#include "SeatPlan.h"

#include "core/files/Text.h"

#include <algorithm>

// The name is kept as given until set() cleans it, so a reader of files can still see that it is
// too long.
SeatPlan::Cell SeatPlan::Cell::Seat(const QString& name)
{
    return {CellKind::Seat, name};
}

SeatPlan::Cell SeatPlan::Cell::Mark(const QString& words)
{
    return {CellKind::Mark, words};
}

SeatPlan::SeatPlan(int rows, int columns)
    : m_rows(std::clamp(rows, 0, MaxRows)), m_columns(std::clamp(columns, 0, MaxColumns))
{
    // One form for every empty plan, so that they compare equal.
    if (m_rows == 0 || m_columns == 0)
        m_rows = m_columns = 0;
    m_cells.resize(size_t(m_rows) * size_t(m_columns));
    for (int i = 0; i < m_rows; ++i)
        m_labels.append(QString());
}

QString SeatPlan::CleanName(const QString& name)
{
    // The list's own trim, so a name keeps what a row's seat field keeps (a
    // no-break space, a tab inside it) and matches that row.
    return Text::Trim(QStringView(Text::Trim(name)).left(MaxSeatLength));
}

// Controls become spaces first, so those at the ends are trimmed too. The second trim is for a cut
// that falls just after a space: "ab cd" cut to 3 is "ab ", then "ab".
QString SeatPlan::CleanText(const QString& text, int max)
{
    QString clean = text;
    for (QChar& c : clean) {
        if (c.unicode() < 0x20 || c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return Text::Trim(QStringView(Text::Trim(clean)).left(max));
}

QString SeatPlan::CleanLabel(const QString& text)
{
    QString label = text;
    label.replace(QLatin1Char('|'), QLatin1Char(' '));
    return CleanText(label, MaxLabelLength);
}

void SeatPlan::set(Position p, Cell cell)
{
    if (!contains(p))
        return;
    if (cell.kind != CellKind::Empty)
        cell.text = cell.kind == CellKind::Seat ? CleanName(cell.text) : CleanText(cell.text, MaxMarkLength);
    // The whole cell is replaced, so no text is left in an empty cell to make two equal plans
    // differ.
    if (cell.kind == CellKind::Empty || cell.text.isEmpty())
        cell = Cell{};
    m_cells[size_t(p.row) * size_t(m_columns) + size_t(p.column)] = std::move(cell);
}

void SeatPlan::setLabel(int row, const QString& label)
{
    if (row >= 0 && row < m_rows)
        m_labels[row] = CleanLabel(label);
}

void SeatPlan::insertRows(int where, int count)
{
    // Inserts only what still fits: with 990 rows, asking for 20 adds 10. A plan without columns
    // can't grow this way.
    count = std::min(count, MaxRows - m_rows);
    if (count <= 0 || m_columns == 0)
        return;
    where = std::clamp(where, 0, m_rows);
    m_cells.insert(m_cells.begin() + ptrdiff_t(where) * m_columns, size_t(count) * size_t(m_columns), Cell{});
    for (int i = 0; i < count; ++i)
        m_labels.insert(where, QString());
    m_rows += count;
}

void SeatPlan::removeRows(int where, int count)
{
    if (where < 0 || where >= m_rows || count <= 0)
        return;
    // Cut to the rows there are before where + count is worked out, so the erased range ends
    // within the vector.
    count = std::min(count, m_rows - where);
    m_cells.erase(m_cells.begin() + ptrdiff_t(where) * m_columns,
                  m_cells.begin() + ptrdiff_t(where + count) * m_columns);
    m_labels.remove(where, count);
    m_rows -= count;
    // Resets the column count as well, which would otherwise outlive the last row.
    if (m_rows == 0)
        *this = SeatPlan();
}

void SeatPlan::insertColumns(int where, int count)
{
    count = std::min(count, MaxColumns - m_columns);
    if (count <= 0 || m_rows == 0)
        return;
    where = std::clamp(where, 0, m_columns);
    // New cells fall inside every row, so the grid is rebuilt. With 3 columns, where 1 and count
    // 2, old column 0 stays, 1 and 2 are empty, and old 1 and 2 become 3 and 4.
    std::vector<Cell> cells;
    cells.reserve(size_t(m_rows) * size_t(m_columns + count));
    for (int r = 0; r < m_rows; ++r) {
        for (int c = 0; c < m_columns + count; ++c) {
            if (c < where)
                cells.push_back(at(r, c));
            else if (c < where + count)
                cells.push_back(Cell{});
            else
                cells.push_back(at(r, c - count));
        }
    }
    // Only now may m_columns change: at() finds the old cells by the old width.
    m_cells = std::move(cells);
    m_columns += count;
}

void SeatPlan::removeColumns(int where, int count)
{
    if (where < 0 || where >= m_columns || count <= 0)
        return;
    count = std::min(count, m_columns - where);
    std::vector<Cell> cells;
    cells.reserve(size_t(m_rows) * size_t(m_columns - count));
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c)
            if (c < where || c >= where + count)
                cells.push_back(at(r, c));
    m_cells = std::move(cells);
    m_columns -= count;
    if (m_columns == 0)
        *this = SeatPlan();
}

// Counted afresh at each call, so no edit has a total to keep up.
int SeatPlan::seatCount() const
{
    return int(std::count_if(m_cells.begin(), m_cells.end(), [](const Cell& cell) { return cell.isSeat(); }));
}

std::vector<SeatPlan::Position> SeatPlan::seatPositions() const
{
    std::vector<Position> seats;
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c)
            if (at(r, c).isSeat())
                seats.push_back({r, c});
    return seats;
}
