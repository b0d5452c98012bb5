/*
 * Builds the starting plans. Coach and Hall size the grid, label its rows and list the places for
 * seats in reading order, then hand that list to fill, which pairs it with the names by index.
 * Free only numbers the rows.
 */
#include "PlanLayouts.h"

#include <algorithm>

namespace PlanLayouts {

namespace {

// Puts seats on the places in order, as many as there are of either.
void fill(SeatPlan& plan, const std::vector<SeatPlan::Position>& places, const QStringList& seats)
{
    const size_t placed = std::min(places.size(), size_t(seats.size()));
    for (size_t i = 0; i < placed; ++i)
        plan.set(places[i], SeatPlan::Cell::Seat(seats[qsizetype(i)]));
}

} // namespace

QString RowLetters(int row)
{
    QString letters;
    // There is no letter for zero, hence the n - 1 in each step. Row 27 starts with n = 28: 27 %
    // 26 gives B, then n = 1 gives A, so "AB".
    for (int n = row + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

SeatPlan Coach(int rows, const QStringList& seats)
{
    // Leaves room for the front row and the back row within MaxRows.
    rows = std::clamp(rows, 0, SeatPlan::MaxRows - 2);
    SeatPlan plan(rows + 2, CoachColumns);
    plan.set({0, 0}, SeatPlan::Cell::Mark(QString::fromLatin1(Driver)));
    plan.set({0, CoachColumns - 1}, SeatPlan::Cell::Mark(QString::fromLatin1(Door)));
    std::vector<SeatPlan::Position> places;
    for (int r = 1; r <= rows + 1; ++r) {
        plan.setLabel(r, QString::number(r));
        // Column 2 is the aisle except in the last row: 12 rows give 12 * 4 + 5 = 53 places.
        for (int c = 0; c < CoachColumns; ++c)
            if (c != 2 || r == rows + 1)
                places.push_back({r, c});
    }
    fill(plan, places, seats);
    return plan;
}

SeatPlan Hall(int rows, int seatsPerRow, int aisles, const QStringList& seats)
{
    rows = std::clamp(rows, 0, SeatPlan::MaxRows);
    seatsPerRow = std::max(0, seatsPerRow);
    aisles = std::clamp(aisles, 0, std::max(0, seatsPerRow - 1));
    seatsPerRow = std::min(seatsPerRow, SeatPlan::MaxColumns - aisles);
    const int blocks = aisles + 1;
    SeatPlan plan(rows, seatsPerRow + aisles);
    // Where each seat of a row stands: blocks of even width, an aisle after each but the last.
    std::vector<int> columns;
    for (int b = 0, column = 0; b < blocks; ++b) {
        // The remainder goes to the first blocks: 10 seats and 2 aisles make blocks of 4, 3 and 3,
        // at columns 0-3, 5-7 and 9-11.
        const int width = seatsPerRow / blocks + (b < seatsPerRow % blocks ? 1 : 0);
        for (int s = 0; s < width; ++s)
            columns.push_back(column++);
        ++column;
    }
    std::vector<SeatPlan::Position> places;
    for (int r = 0; r < plan.rowCount(); ++r) {
        plan.setLabel(r, RowLetters(r));
        for (int column : columns)
            places.push_back({r, column});
    }
    fill(plan, places, seats);
    return plan;
}

SeatPlan Free(int rows, int columns)
{
    SeatPlan plan(rows, columns);
    for (int r = 0; r < plan.rowCount(); ++r)
        plan.setLabel(r, QString::number(r + 1));
    return plan;
}

} // namespace PlanLayouts
