#pragma once

#include "core/plan/SeatPlan.h"

#include <QStringList>

/// The ready layouts a plan starts from. Each lays out places for seats and
/// puts the given seats on them in order (front row first, left to right),
/// as many as there are places; places left without a seat stay empty.
namespace PlanLayouts {

/// The marks of a coach's front row.
inline constexpr char Driver[] = "Autista";
inline constexpr char Door[] = "Porta";

/// A coach: a front row with the driver on the left and the door on the
/// right, then rows of two seats, the aisle and two seats, and at the back a
/// row of five that takes the aisle too. Rows are numbered 1, 2, ... from
/// the front; the front row has no number. 12 rows make the 53 places of a
/// coach of 53 seats.
SeatPlan Coach(int rows, const QStringList& seats);
inline constexpr int CoachColumns = 5;

/// A hall: rows x seatsPerRow places, parted by aisles into blocks as even as
/// can be (the wider blocks first), rows lettered A, B, C ... from the front
/// (Z, then AA, AB ...).
SeatPlan Hall(int rows, int seatsPerRow, int aisles, const QStringList& seats);

/// An empty grid for free arrangement, rows numbered from 1.
SeatPlan Free(int rows, int columns);

/// The letters of a hall's row: 0 is A, 25 Z, 26 AA.
QString RowLetters(int row);

/// The seats of a coach with rows rows of four and the back row.
inline int CoachPlaces(int rows)
{
    return rows * 4 + 5;
}

} // namespace PlanLayouts
