#pragma once

#include <QString>
#include <QStringList>

#include <vector>

/// The plan of a venue: a grid whose cells each hold one seat of a list
/// (named as the list names it: the seat field of its row), a mark (the
/// driver, the door) or nothing (an aisle, a gap), with a label for each row
/// of the grid. Row 0 is the front: the stage, or the driver's seat.
///
/// A plan names seats and holds nothing else of the list, so it is laid out,
/// saved and read without touching the list's rows or its file.
class SeatPlan {
public:
    enum class CellKind : quint8 { Empty, Seat, Mark };
    struct Cell {
        CellKind kind = CellKind::Empty;
        QString text; // the seat's name, or the mark's words

        static Cell Seat(const QString& name);
        static Cell Mark(const QString& words);
        bool isSeat() const { return kind == CellKind::Seat; }
        bool isEmpty() const { return kind == CellKind::Empty; }
        bool operator==(const Cell&) const = default;
    };
    struct Position {
        int row = -1;
        int column = -1;
        bool isValid() const { return row >= 0 && column >= 0; }
        bool operator==(const Position&) const = default;
    };

    /// Far more than any hall: a plan stays something a screen can draw.
    static constexpr int MaxRows = 1000;
    static constexpr int MaxColumns = 1000;
    /// A seat's name is the seat field of a row, 50 characters at most.
    static constexpr int MaxSeatLength = 50;
    static constexpr int MaxMarkLength = 30;
    static constexpr int MaxLabelLength = 12;

    SeatPlan() = default;
    /// An empty grid of rows x columns (each limited to its maximum).
    SeatPlan(int rows, int columns);

    int rowCount() const { return m_rows; }
    int columnCount() const { return m_columns; }
    bool isEmpty() const { return m_rows == 0 || m_columns == 0; }
    bool contains(Position at) const
    {
        return at.row >= 0 && at.row < m_rows && at.column >= 0 && at.column < m_columns;
    }

    const Cell& at(int row, int column) const
    {
        return m_cells[size_t(row) * size_t(m_columns) + size_t(column)];
    }
    const Cell& at(Position p) const { return at(p.row, p.column); }
    /// A seat's name is cleaned by CleanName, a mark's words by CleanText; a
    /// cell whose text is blank once cleaned is left empty.
    void set(Position at, Cell cell);
    const QString& label(int row) const { return m_labels[row]; }
    void setLabel(int row, const QString& label);

    void insertRows(int where, int count = 1);
    void removeRows(int where, int count = 1);
    void insertColumns(int where, int count = 1);
    void removeColumns(int where, int count = 1);

    /// Cells holding a seat.
    int seatCount() const;
    /// Cells of seats, front row first and left to right: the reading order.
    std::vector<Position> seatPositions() const;

    /// A seat's name as a row's seat field holds it: trimmed by the list's
    /// own trim and cut to 50 characters, nothing inside it changed.
    static QString CleanName(const QString& name);
    /// Words shown as they are (a mark, a label): control characters become
    /// spaces, the ends are trimmed, and they are cut to max characters.
    static QString CleanText(const QString& text, int max);
    /// A row's label also loses the bar that parts it from the cells in the
    /// plan file.
    static QString CleanLabel(const QString& text);

    bool operator==(const SeatPlan&) const = default;

private:
    int m_rows = 0;
    int m_columns = 0;
    std::vector<Cell> m_cells; // row by row
    QStringList m_labels;
};
