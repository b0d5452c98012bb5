/*
 * Counts the booked rows in one pass and takes the others as free, so both add up to total.
 */
#include "SeatSummary.h"

#include "core/Rows.h"

SeatSummary SeatSummary::Of(const QStringList& rows)
{
    SeatSummary summary;
    summary.total = static_cast<int>(rows.size());
    for (const QString& row : rows) {
        if (Rows::IsBooked(row))
            ++summary.booked;
    }
    summary.free = summary.total - summary.booked;
    return summary;
}
