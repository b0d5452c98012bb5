#pragma once

#include "core/rows/RowList.h"

/// How many seats an event list holds, and how many of them are booked.
struct SeatSummary {
    int total = 0;
    int booked = 0;
    int free = 0;

    /// Counts the rows as they stand, whatever their shape.
    static SeatSummary Of(const RowList& rows);
};
