#pragma once

#include "core/history/HistoryEntry.h"
#include "core/rows/RowList.h"
#include "core/sharing/RowMerge.h"

#include <QString>

#include <optional>
#include <vector>

class RowListModel;

namespace History {

/// Undoing one entry of the history on a screen's rows ("Annulla questa
/// modifica"): each seat the entry touched goes back to its row before the
/// change, as a change on screen that the next save records like any other.
/// A seat is found in the rows by the row the change left (the nearest to
/// where the change left it), else by its seat name; a seat deleted comes
/// back where it stood, beside the rows that stood beside it; undoing a
/// clear, an import or a numbering puts back every seat it touched.
class Undo {
public:
    Undo(const Entry& entry, const RowList& shown, RowMerge::Identity identity);

    enum class Standing {
        AsLeft,       // as the change left it
        ChangedSince, // changed again since (row: how it stands now)
        Gone,         // no longer in the list
    };
    struct Now {
        Standing standing = Standing::AsLeft;
        /// The seat's row on screen now, when it is there.
        std::optional<Row> row;
        /// The seat as the change left it (its row before, for a seat deleted).
        Row left;
    };

    /// Whether undoing changes anything on screen.
    bool possible() const { return !m_steps.empty() || m_whole; }
    /// Whether a seat changed again since the change, or is gone: the window
    /// asks before undoing, saying how it stands now.
    bool changedSince() const { return !m_since.empty(); }
    /// The seats changed since, as they stand now.
    const std::vector<Now>& since() const { return m_since; }
    /// When !possible(): whether some seat is already back as it was before
    /// the change (else none that the change added is in the list any more).
    bool alreadyAsBefore() const { return m_alreadyBefore > 0; }
    const Entry& entry() const { return m_entry; }
    RowMerge::Identity identity() const { return m_identity; }

    /// The rows once undone.
    RowList applied() const;
    /// Undoes on screen through the screen's model; the seat undone is selected.
    void applyTo(RowListModel& model) const;

private:
    struct Step {
        enum class Type { Replace, Insert, Remove } type = Type::Replace;
        int position = -1;
        Row row;
        qint32 order = 0; // for inserts of a whole-list undo: the old position
    };

    class Finder;
    void undoSeat(const Seat& seat, Finder& finder);
    int placeOf(const Seat& seat, Finder& finder) const;

    Entry m_entry;
    RowList m_shown;
    RowMerge::Identity m_identity;
    bool m_whole = false;
    std::vector<Step> m_steps;
    std::vector<Now> m_since;
    // Seats already back as they were before the change.
    int m_alreadyBefore = 0;
};

} // namespace History
