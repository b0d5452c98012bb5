#pragma once

#include "core/rows/RowList.h"

#include <optional>

/// How many seats an event list holds, and how many of them are booked.
struct SeatSummary {
    int total = 0;
    int booked = 0;
    int free = 0;

    /// Counts the rows as they stand, whatever their shape.
    static SeatSummary Of(const RowList& rows);
};

/// The summary of a list kept as seats are booked on it: the rows as loaded
/// are counted once, and from then on a list only written over in place
/// costs the rows written over. It holds the loaded rows meanwhile: forget()
/// lets them go.
class SeatTally {
public:
    SeatSummary of(const RowList& rows);
    void forget();

private:
    std::optional<RowList> m_loaded;
    SeatSummary m_loadedSummary;
};
