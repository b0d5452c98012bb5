/*
 * Replays a recorded set of row changes onto another version of the list and reports the rows
 * where both sides disagree. The constructor indexes the seats that the changes touch or use as
 * neighbours. run() then decides seat by seat what is replaced, removed, added or contested, finds
 * a slot for each addition, and writes the resulting list in one pass. The order matters: placing
 * an addition consults the deletions of all seats, and contest positions are known only once the
 * rows are laid out.
 */
#include "RowMerge.h"

#include "core/sharing/MergeDetail.h"

#include <QSet>

#include <algorithm>
#include <map>

namespace {

using namespace RowMerge::Detail;
using RowMerge::Changes;
using RowMerge::Index;
using RowMerge::Key;

// Where a row comes back into theirs: before the slot-th row of theirs
// (theirs.count() for the end).
struct Placement {
    int slot = 0;
    int row = -1; // of Changes::rows()
};

// Compares the cheap occurrence number before the seat bytes. The maps using it need just a
// consistent order for lookups, not a meaningful one.
struct KeyLess {
    bool operator()(const Key& a, const Key& b) const
    {
        return a.occurrence != b.occurrence ? a.occurrence < b.occurrence : a.seat < b.seat;
    }
};

class Applier {
public:
    Applier(const Changes& changes, const RowList& theirs) : m_changes(changes), m_theirs(theirs)
    {
        // Neighbours are collected too because slotFor() looks them up; left out of the index,
        // they would seem to be lost from theirs.
        SeatSet seats;
        for (const Changes::Seat& seat : changes.seats()) {
            seats.insert(seat.name);
            for (const std::vector<Changes::Row>* side : {&seat.loaded, &seat.shown})
                for (const Changes::Row& row : *side)
                    for (const Key* key : {&row.follows, &row.precedes})
                        if (!key->isNull())
                            seats.insert(key->seat);
        }
        m_index = makeIndex(theirs, changes.identity(), &seats);
    }

    RowMerge::Result run()
    {
        for (const Changes::Seat& seat : m_changes.seats())
            decide(seat);
        // Additions were gathered by seat. In the order of mine, a row added right after another
        // added row comes later, so insert() already knows the slot of the one it follows.
        std::stable_sort(m_additions.begin(), m_additions.end(), [](const Addition& a, const Addition& b) {
            return a.row->position < b.row->position;
        });
        for (const Addition& addition : m_additions)
            insert(addition);
        return build();
    }

private:
    struct Addition {
        Key key; // in mine's numbering
        const Changes::Row* row;
    };

    int find(const Key& key) const { return key.isNull() ? -1 : m_index->find(key.seat, key.occurrence); }

    // Compares three versions of one seat: loaded, shown here, and theirs. A row unchanged here
    // leaves theirs as it stands, whatever happened to it there. A row changed here is taken where
    // theirs kept the loaded one or made the same change; otherwise it becomes a contest, and
    // theirs stays in the result.
    void decide(const Changes::Seat& seat)
    {
        const RowList& rows = m_changes.rows();
        std::vector<int> loaded, shown;
        for (const Changes::Row& row : seat.loaded)
            loaded.push_back(row.row);
        for (const Changes::Row& row : seat.shown)
            shown.push_back(row.row);
        const std::vector<int> theirs = rowsOf(*m_index, seat.name);
        const Pairing here = pairRows(rows, loaded, rows, shown);
        const Pairing there = pairRows(rows, loaded, m_theirs, theirs);
        for (size_t x = 0; x < loaded.size(); ++x) {
            const int before = loaded[x];
            const int mine = here.of[x] < 0 ? -1 : shown[size_t(here.of[x])];
            const int t = there.of[x] < 0 ? -1 : theirs[size_t(there.of[x])];
            if (mine >= 0 && same(rows, before, rows, mine))
                continue;
            // Keyed by the occurrence among the loaded rows, the numbering that precedes uses, so
            // that slotFor() can step over it. A row deleted on both sides needs nothing more than
            // this entry.
            if (mine < 0)
                m_deletedHere.emplace(Key{seat.name, int(x)}, &seat.loaded[x]);
            const bool theirsKept = t >= 0 && same(rows, before, m_theirs, t);
            if (mine < 0) {
                if (theirsKept)
                    m_removed.insert(t);
                else if (t >= 0)
                    addContest(contest(rows, -1, m_theirs, t), -1, t);
            } else if (t < 0) {
                // Theirs has no row to point at, so the loaded row is kept to work out where the
                // contest belongs.
                addContest(contest(rows, mine, m_theirs, -1), -1, -1, &seat.loaded[x]);
            } else if (theirsKept || same(m_theirs, t, rows, mine)) {
                takeMine(t, mine);
            } else {
                addContest(contest(rows, mine, m_theirs, t), -1, t);
            }
        }
        // Rows added on both sides stand for one another in order.
        for (size_t k = 0; k < here.extra.size(); ++k) {
            const int index = here.extra[k];
            const int mine = shown[size_t(index)];
            // With two rows added here and one there, the first of mine is compared with theirs
            // and the second becomes an addition. Surplus rows of theirs need no step, since the
            // result starts from theirs.
            if (k < there.extra.size()) {
                const int t = theirs[size_t(there.extra[k])];
                if (same(m_theirs, t, rows, mine))
                    takeMine(t, mine);
                else
                    addContest(contest(rows, mine, m_theirs, t), -1, t);
            } else {
                m_additions.push_back({Key{seat.name, index}, &seat.shown[size_t(index)]});
            }
        }
    }

    void takeMine(int t, int row)
    {
        // A row equal to the last blank stays theirs and is not copied.
        if (!identical(m_theirs, t, m_changes.rows(), row))
            m_replaced[t] = row;
    }

    // Between the seat it followed and the next loaded seat, after what
    // theirs added there. A next seat that both sides deleted is passed over
    // to the one after it; where theirs lost both, at the end.
    int slotFor(const Changes::Row& row) const
    {
        // A null follows means the row stood first, a null precedes that it stood last; -1 from
        // find() for any other key means theirs lacks that seat.
        const int n = m_theirs.count();
        const int f = row.follows.isNull() ? -1 : find(row.follows);
        const bool followsFound = row.follows.isNull() || f >= 0;
        Key next = row.precedes;
        int p = next.isNull() ? n : find(next);
        // Each step uses up one deleted seat, so the bound ends the walk even if the keys led
        // round in a circle.
        for (size_t steps = 0; p < 0 && steps <= m_deletedHere.size(); ++steps) {
            const auto deleted = m_deletedHere.find(next);
            if (deleted == m_deletedHere.end())
                break;
            next = deleted->second->precedes;
            p = next.isNull() ? n : find(next);
        }
        // With the followed row at 4 and the next at 7, the slot is 7, behind rows 5 and 6 of
        // theirs. If theirs has them the other way round, 8 and 3, the next seat is disregarded
        // and the slot is 9.
        if (p >= 0 && (!followsFound || f < p))
            return p;
        if (followsFound)
            return f + 1;
        return n;
    }

    void insert(const Addition& addition)
    {
        const Changes::Row& row = *addition.row;
        int slot = slotFor(row);
        // A row following one added here takes that row's slot, which keeps a run of new rows
        // together. Both keys use mine's numbering.
        if (!row.follows.isNull()) {
            const auto chained = m_inserted.find(row.follows);
            if (chained != m_inserted.end())
                slot = chained->second;
        }
        m_inserted[addition.key] = slot;
        m_placed.push_back({slot, row.row});
    }

    void addContest(const RowMerge::Contest& c, int slot, int theirRow, const Changes::Row* placedBy = nullptr)
    {
        m_contests.push_back({c, slot, theirRow, placedBy});
    }

    RowMerge::Result build()
    {
        RowMerge::Result result;
        const RowList& rows = m_changes.rows();
        const int n = m_theirs.count();
        // Stability keeps rows that share a slot in the order insert() placed them.
        std::stable_sort(m_placed.begin(), m_placed.end(),
                         [](const Placement& a, const Placement& b) { return a.slot < b.slot; });
        // Both map into the result: where each slot begins, with one more entry for the end, and
        // where each row of theirs landed, -1 if removed.
        std::vector<int> slotStart(size_t(n) + 1, 0);
        std::vector<int> theirPosition(size_t(n), -1);
        if (m_placed.empty() && m_removed.empty()) {
            // Rows written in place only: theirs with some rows of mine.
            result.rows = m_theirs;
            result.rows.select(-1);
            for (const auto& [t, row] : m_replaced)
                result.rows.setFrom(t, rows, row);
            for (int t = 0; t <= n; ++t) {
                slotStart[size_t(t)] = t;
                if (t < n)
                    theirPosition[size_t(t)] = t;
            }
        } else {
            result.rows = RowList::EmptySharing(m_theirs);
            result.rows.reserve(n + int(m_placed.size()));
            auto placed = m_placed.begin();
            for (int t = 0; t <= n; ++t) {
                // Taken before the slot's additions are written. With three rows of theirs, an
                // addition at slot 1 and row 1 removed, slots begin at 0, 1, 2, 3 and rows land at
                // 0, -1, 2.
                slotStart[size_t(t)] = result.rows.count();
                for (; placed != m_placed.end() && placed->slot == t; ++placed)
                    result.rows.appendFrom(rows, placed->row);
                if (t == n || m_removed.contains(t))
                    continue;
                theirPosition[size_t(t)] = result.rows.count();
                const auto replaced = m_replaced.find(t);
                if (replaced != m_replaced.end())
                    result.rows.appendFrom(rows, replaced->second);
                else
                    result.rows.appendFrom(m_theirs, t);
            }
        }
        for (PendingContest& pending : m_contests) {
            // A contested row of theirs is never a removed one, since pairing gives it to a single
            // loaded row, so its position is valid.
            if (pending.theirRow >= 0)
                pending.contest.position = theirPosition[size_t(pending.theirRow)];
            else
                pending.contest.position = slotStart[size_t(slotFor(*pending.placedBy))];
            result.contested.append(pending.contest);
        }
        std::stable_sort(result.contested.begin(), result.contested.end(),
                         [](const RowMerge::Contest& a, const RowMerge::Contest& b) {
                             return a.position < b.position;
                         });
        return result;
    }

    struct PendingContest {
        RowMerge::Contest contest;
        int slot = -1;
        int theirRow = -1;
        const Changes::Row* placedBy = nullptr;
    };

    // Held by reference, and the row pointers below point into the changes; both arguments must
    // outlive the Applier.
    const Changes& m_changes;
    const RowList& m_theirs;
    std::shared_ptr<const Index::Data> m_index;
    std::map<int, int> m_replaced; // row of theirs -> row of the changes
    QSet<int> m_removed;
    std::vector<Addition> m_additions;
    std::vector<Placement> m_placed;
    std::map<Key, int, KeyLess> m_inserted;                       // added seat -> its slot
    std::map<Key, const Changes::Row*, KeyLess> m_deletedHere;    // loaded seat deleted here
    std::vector<PendingContest> m_contests;
};

} // namespace

namespace RowMerge {

Result Apply(const Changes& changes, const RowList& theirs)
{
    if (changes.isEmpty()) {
        Result result;
        result.rows = theirs;
        result.rows.select(-1);
        return result;
    }
    return Applier(changes, theirs).run();
}

} // namespace RowMerge
