/*
 * Walks each row of the plan from left to right, growing a run of free seats that starts over at
 * whatever parts them, and returns the first run to reach the wanted count.
 */
#include "NearbySeats.h"

#include "core/rows/Rows.h"

namespace NearbySeats {

std::vector<int> Find(const SeatPlan& plan, const PlanBinding& binding, const RowList& rows, int count,
                      bool acrossAisles, const std::function<bool(int row)>& unavailable)
{
    if (count <= 0)
        return {};
    std::vector<int> run;
    for (int r = 0; r < plan.rowCount(); ++r) {
        run.clear();
        for (int c = 0; c < plan.columnCount(); ++c) {
            const SeatPlan::Cell& cell = plan.at(r, c);
            if (!cell.isSeat()) {
                if (!acrossAisles)
                    run.clear();
                continue;
            }
            const int row = binding.rowAt({r, c});
            // The bounds are tested first so that bytesAt is asked only for rows in the list.
            const bool free = row >= 0 && row < rows.count() && !Rows::IsBooked(rows.bytesAt(row)) &&
                              !(unavailable && unavailable(row));
            if (!free) {
                run.clear();
                continue;
            }
            run.push_back(row);
            // Of five free seats a group of three gets the leftmost three.
            if (int(run.size()) == count)
                return run;
        }
    }
    return {};
}

} // namespace NearbySeats
