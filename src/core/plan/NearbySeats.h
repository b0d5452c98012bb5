#pragma once

#include "core/plan/PlanBinding.h"
#include "core/plan/SeatPlan.h"
#include "core/rows/RowList.h"

#include <functional>
#include <vector>

/// "Posti vicini": seats for a group, side by side in one row of the plan.
namespace NearbySeats {

/// The rows of the first count free seats side by side in one row of the
/// plan, front row first and left to right; nothing when no row has them.
/// Seats are side by side when nothing stands between them; with
/// acrossAisles also when empty cells and marks stand between them (an
/// aisle, a gap), so a row is taken whole. A booked seat, a seat not in the
/// list, or one that unavailable says is taken (another desk is changing it)
/// always parts the seats on either side.
std::vector<int> Find(const SeatPlan& plan, const PlanBinding& binding, const RowList& rows, int count,
                      bool acrossAisles, const std::function<bool(int row)>& unavailable = {});

} // namespace NearbySeats
