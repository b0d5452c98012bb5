#pragma once

#include "core/rows/RowList.h"

#include <vector>

/// Which rows of a list on screen differ from the list as loaded: the seats
/// changed here and not yet saved. Each row is compared with the loaded row
/// of its seat (its name, and its place among the rows of that name), so a
/// seat booked, freed, renamed or added here counts, and rows that only
/// moved do not. Worked out at the first question after a change, cheaply
/// while the screen has only written rows over in place (bookings), and in
/// one pass over both lists otherwise; a booking after that costs its row.
class ChangedSeats {
public:
    /// The rows changed in any way, or another version was loaded: look again.
    void forget();
    /// The row at position was written over in place, the others untouched.
    void rewritten(int position);
    /// Whether the row at position of shown differs from its loaded row.
    bool isChanged(const RowList& loaded, const RowList& shown, int position);

private:
    enum class Mode { Unknown, InPlace, BySeat };
    void look(const RowList& loaded, const RowList& shown);

    Mode m_mode = Mode::Unknown;
    // InPlace: the positions written over, in order.
    std::vector<int> m_rewritten;
    // BySeat: the loaded row of each shown row's seat (-1 for none), and a
    // hash of each shown row's seat, to tell a rename from a booking.
    std::vector<int> m_loadedOf;
    std::vector<size_t> m_seatHash;
    std::vector<int> m_pending; // rewritten since the last look
};
