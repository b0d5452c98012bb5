#include "RowMerge.h"

#include <algorithm>
#include <map>
#include <set>

#include <QByteArray>

namespace {

using RowMerge::Changes;
using RowMerge::Identity;

RowMerge::Contest contestOf(const RowList& mine, int mineRow, const RowList& theirs, int theirRow)
{
    RowMerge::Contest c;
    c.mineDeleted = mineRow < 0;
    c.theirsDeleted = theirRow < 0;
    if (!c.mineDeleted)
        c.mine = mine.at(mineRow);
    if (!c.theirsDeleted)
        c.theirs = theirs.at(theirRow);
    return c;
}

// The changed row at base position, with the loaded rows around it.
void addEdit(Changes& changes, const RowList& base, int position, const RowList* mine, int row)
{
    for (int k = std::max(0, position - 1); k <= std::min(base.count() - 1, position + 1); ++k)
        if (changes.loadedRow(k) < 0)
            changes.addLoaded(k, changes.addRow(base, k));
    changes.addEdit(position, mine ? changes.addRow(*mine, row) : -1);
}

void addAddition(Changes& changes, const RowList& base, int follows, int precedes, const RowList& mine,
                 int row)
{
    for (const int k : {follows, precedes})
        if (k >= 0 && changes.loadedRow(k) < 0)
            changes.addLoaded(k, changes.addRow(base, k));
    changes.addAddition(follows, precedes, changes.addRow(mine, row));
}

// The everyday case, row by row by position: both sides wrote rows in place.
RowMerge::Result mergeInPlace(const RowList& base, const RowList& mine, const RowList& theirs)
{
    // Built on the other workstation's list, which shares its rows with the
    // file just read: only rows taken from this screen are copied.
    RowMerge::Result result;
    result.rows = theirs;
    result.rows.select(-1);
    for (int i = 0; i < base.count(); ++i) {
        if (RowMerge::SameRow(theirs, i, base, i) || RowMerge::SameRow(mine, i, theirs, i)) {
            if (!RowMerge::IdenticalRow(mine, i, theirs, i))
                result.rows.setFrom(i, mine, i);
        } else if (!RowMerge::SameRow(mine, i, base, i)) {
            RowMerge::Contest c = contestOf(mine, i, theirs, i);
            c.position = i;
            c.loaded = base.at(i);
            result.contested.append(c);
        }
    }
    return result;
}

// The list the changes name, when their base is not at hand: the loaded
// rows they carry, in order, each standing for its position.
struct Reference {
    RowList rows;
    std::map<int, int> indexOf; // base position -> row of rows
    bool whole = false;         // rows is the base itself

    int at(int position) const
    {
        if (whole)
            return position;
        const auto found = indexOf.find(position);
        return found == indexOf.end() ? -1 : found->second;
    }
};

Reference referenceFor(const Changes& changes, const RowList* base)
{
    Reference reference;
    // The base at hand is used when it is the one the changes were made
    // against; a look at the rows they name tells.
    if (base) {
        bool fits = true;
        for (const auto& [position, row] : changes.loaded())
            fits = fits && position < base->count() &&
                   RowMerge::IdenticalRow(*base, position, changes.rows(), row);
        if (fits) {
            reference.rows = *base;
            reference.whole = true;
            return reference;
        }
    }
    reference.rows = RowList::EmptySharing(changes.rows());
    for (const auto& [position, row] : changes.loaded()) {
        reference.indexOf.emplace(position, reference.rows.count());
        reference.rows.appendFrom(changes.rows(), row);
    }
    return reference;
}

class Applier {
public:
    Applier(const Changes& changes, const RowList& theirs, const RowList* base)
        : m_changes(changes), m_rows(changes.rows()), m_theirs(theirs),
          m_reference(referenceFor(changes, base)),
          m_alignment(RowMerge::Align(m_reference.rows, theirs, changes.identity()))
    {
        const int n = m_reference.rows.count();
        // The aligned reference rows, in order, for the places of additions.
        for (int r = 0; r < n; ++r)
            if (m_alignment.sideOf[size_t(r)] >= 0)
                m_aligned.push_back(r);
        m_absorbed.assign(size_t(theirs.count()), false);
    }

    RowMerge::Result run()
    {
        for (const Changes::Edit& edit : m_changes.edits())
            decide(edit);
        for (const Changes::Addition& addition : m_changes.additions())
            add(addition);
        return build();
    }

private:
    int theirsOf(int r) const { return r < 0 ? -1 : m_alignment.sideOf[size_t(r)]; }
    bool keptThere(int r, int t) const
    {
        return t >= 0 && RowMerge::SameRow(m_reference.rows, r, m_theirs, t);
    }
    // A row of theirs that is not a loaded row left as it was: added, or changed.
    bool newThere(int t) const
    {
        const int r = m_alignment.baseOf[size_t(t)];
        return r < 0 || !RowMerge::SameRow(m_reference.rows, r, m_theirs, t);
    }

    // The first aligned reference row at or after r, or the end.
    int alignedFrom(int r) const
    {
        const auto found = std::lower_bound(m_aligned.begin(), m_aligned.end(), r);
        return found == m_aligned.end() ? int(m_reference.rows.count()) : *found;
    }
    // The last aligned reference row before r, or -1.
    int alignedBefore(int r) const
    {
        const auto found = std::lower_bound(m_aligned.begin(), m_aligned.end(), r);
        return found == m_aligned.begin() ? -1 : *(found - 1);
    }
    // Where a row placed before reference row r goes: before the row of
    // theirs that stands for the next one theirs kept, or at the end.
    int slotBefore(int r) const
    {
        const int next = alignedFrom(r);
        return next >= int(m_reference.rows.count()) ? m_theirs.count() : theirsOf(next);
    }

    // Rows of theirs that are new at the places [a, b] (insertion points
    // before reference rows a to b): rows theirs added there, or changed
    // beside them.
    std::vector<int> newRowsAt(int a, int b)
    {
        const auto key = std::make_pair(a, b);
        const auto cached = m_newAt.find(key);
        if (cached != m_newAt.end())
            return cached->second;
        const int left = alignedBefore(a);
        const int right = alignedFrom(b);
        const int from = left < 0 ? 0 : theirsOf(left) + (left == a - 1 ? 0 : 1);
        const int to = right >= int(m_reference.rows.count()) ? m_theirs.count() - 1
                                                              : theirsOf(right) - (right == b ? 0 : 1);
        std::vector<int> found;
        for (int t = from; t <= to; ++t)
            if (newThere(t))
                found.push_back(t);
        m_newAt.emplace(key, found);
        return found;
    }

    void decide(const Changes::Edit& edit)
    {
        const int r = m_reference.at(edit.position);
        if (r < 0)
            return;
        const int t = theirsOf(r);
        const bool kept = keptThere(r, t);
        if (edit.after < 0) {
            if (kept) {
                m_removed.insert(t);
            } else if (t >= 0) {
                contest(-1, t, -1, r);
                m_withheld.insert(RowMerge::SeatOf(m_reference.rows, r, m_changes.identity()));
            }
            return; // deleted on both sides: nothing to do
        }
        if (t < 0) {
            contest(edit.after, -1, r + 1, r);
        } else if (RowMerge::SameRow(m_theirs, t, m_rows, edit.after)) {
            takeMine(t, edit.after); // the same change on both: made once
        } else if (!kept) {
            contest(edit.after, t, -1, r);
        } else if (const int twin = twinAdded(r, edit.after); twin >= 0) {
            // Theirs added beside it the very row mine made of it: once.
            m_absorbed[size_t(twin)] = true;
            m_removed.insert(t);
        } else {
            takeMine(t, edit.after);
        }
    }

    // A row theirs added beside reference row r, equal to row of the changes.
    int twinAdded(int r, int row)
    {
        for (const int t : newRowsAt(r, r + 1))
            if (!m_absorbed[size_t(t)] && m_alignment.baseOf[size_t(t)] < 0 &&
                RowMerge::SameRow(m_theirs, t, m_rows, row))
                return t;
        return -1;
    }

    void add(const Changes::Addition& addition)
    {
        const int follows = addition.follows < 0 ? -1 : m_reference.at(addition.follows);
        const int precedes = addition.precedes < 0 ? -1 : m_reference.at(addition.precedes);
        if ((addition.follows >= 0 && follows < 0) || (addition.precedes >= 0 && precedes < 0))
            return; // named no loaded row it carries: nothing sound to place
        const int a = follows + 1;
        const int b = precedes < 0 ? int(m_reference.rows.count()) : precedes;
        // A seat whose deletion here was contested is not added again here:
        // it would stand twice, the other desk's version beside this one's.
        if (m_withheld.contains(RowMerge::SeatOf(m_rows, addition.row, m_changes.identity())))
            return;
        const std::vector<int> there = newRowsAt(a, b);
        for (const int t : there)
            if (!m_absorbed[size_t(t)] && RowMerge::SameRow(m_theirs, t, m_rows, addition.row)) {
                m_absorbed[size_t(t)] = true;
                takeMine(t, addition.row);
                return;
            }
        if (m_changes.identity() == Identity::SeatField) {
            const QByteArray seat = RowMerge::SeatOf(m_rows, addition.row, Identity::SeatField);
            for (const int t : there)
                if (!m_absorbed[size_t(t)] && m_alignment.baseOf[size_t(t)] < 0 &&
                    RowMerge::SeatOf(m_theirs, t, Identity::SeatField) == seat) {
                    m_absorbed[size_t(t)] = true;
                    contest(addition.row, t, -1);
                    return;
                }
        }
        // Right after what theirs added behind the row it follows: before
        // any loaded row after that one, which this side deleted if it
        // stands before the row the addition precedes.
        m_placed[slotBefore(a)].push_back(addition.row);
    }

    void takeMine(int t, int row)
    {
        if (!RowMerge::IdenticalRow(m_theirs, t, m_rows, row))
            m_replaced[t] = row;
    }

    // Placed by theirRow, or, for a row theirs deleted, before reference row
    // wouldPrecede; loaded, the reference row both changed (-1: both added).
    void contest(int mineRow, int theirRow, int wouldPrecede, int loaded = -1)
    {
        RowMerge::Contest c = contestOf(m_rows, mineRow, m_theirs, theirRow);
        if (loaded >= 0)
            c.loaded = m_reference.rows.at(loaded);
        m_contests.push_back({c, theirRow, wouldPrecede});
    }

    RowMerge::Result build()
    {
        RowMerge::Result result;
        const int n = m_theirs.count();
        std::vector<int> slotStart(size_t(n) + 1, 0);
        std::vector<int> positionOf(size_t(n), -1);
        if (m_placed.empty() && m_removed.empty()) {
            // Rows written in place only: theirs with some rows of mine.
            result.rows = m_theirs;
            result.rows.select(-1);
            for (const auto& [t, row] : m_replaced)
                result.rows.setFrom(t, m_rows, row);
            for (int t = 0; t <= n; ++t) {
                slotStart[size_t(t)] = t;
                if (t < n)
                    positionOf[size_t(t)] = t;
            }
        } else {
            result.rows = RowList::EmptySharing(m_theirs);
            int placedRows = 0;
            for (const auto& [slot, rows] : m_placed)
                placedRows += int(rows.size());
            result.rows.reserve(n + placedRows);
            auto placed = m_placed.begin();
            for (int t = 0; t <= n; ++t) {
                slotStart[size_t(t)] = result.rows.count();
                if (placed != m_placed.end() && placed->first == t) {
                    for (const int row : placed->second)
                        result.rows.appendFrom(m_rows, row);
                    ++placed;
                }
                if (t == n || m_removed.count(t))
                    continue;
                positionOf[size_t(t)] = result.rows.count();
                const auto replaced = m_replaced.find(t);
                if (replaced != m_replaced.end())
                    result.rows.appendFrom(m_rows, replaced->second);
                else
                    result.rows.appendFrom(m_theirs, t);
            }
        }
        for (Pending& pending : m_contests) {
            pending.contest.position = pending.theirRow >= 0
                                           ? positionOf[size_t(pending.theirRow)]
                                           : slotStart[size_t(slotBefore(pending.wouldPrecede))];
            result.contested.append(pending.contest);
        }
        std::stable_sort(
            result.contested.begin(), result.contested.end(),
            [](const RowMerge::Contest& a, const RowMerge::Contest& b) { return a.position < b.position; });
        return result;
    }

    struct Pending {
        RowMerge::Contest contest;
        int theirRow = -1;
        int wouldPrecede = -1;
    };

    const Changes& m_changes;
    const RowList& m_rows;
    const RowList& m_theirs;
    Reference m_reference;
    RowMerge::Alignment m_alignment;
    std::vector<int> m_aligned;
    std::vector<bool> m_absorbed;
    std::map<std::pair<int, int>, std::vector<int>> m_newAt;
    std::map<int, int> m_replaced; // row of theirs -> row of the changes
    std::set<int> m_removed;
    std::set<QByteArray> m_withheld;          // seats whose deletion here was contested
    std::map<int, std::vector<int>> m_placed; // slot -> rows of the changes, in order
    std::vector<Pending> m_contests;
};

} // namespace

namespace RowMerge {

int Changes::loadedRow(int position) const
{
    const auto found = m_loaded.find(position);
    return found == m_loaded.end() ? -1 : found->second;
}

int Changes::addRow(const RowList& list, int position)
{
    const int row = m_rows.count();
    m_rows.appendFrom(list, position);
    return row;
}

// Returns the number to use as Row::row when a seat is assembled by hand. Where exact text is
// given, the bytes are ignored.
int Changes::addRow(QByteArrayView bytes, const QString* exact)
{
    const int row = m_rows.count();
    if (exact)
        m_rows.append(*exact);
    else
        m_rows.appendBytes(bytes);
    return row;
}

bool Changes::addLoaded(int position, int row)
{
    const auto [at, added] = m_loaded.emplace(position, row);
    return added || IdenticalRow(m_rows, at->second, m_rows, row);
}

Changes DiffInPlace(const RowList& base, const RowList& mine, Identity identity,
                    const std::vector<int>& positions)
{
    Changes changes(identity);
    for (const int i : positions)
        if (i >= 0 && i < base.count() && i < mine.count() && !SameRow(base, i, mine, i))
            addEdit(changes, base, i, &mine, i);
    return changes;
}

Changes Diff(const RowList& base, const RowList& mine, Identity identity)
{
    if (mine.sharesSourceWith(base))
        return Changes(identity);
    if (const std::optional<std::vector<int>> rewritten = mine.rewrittenFrom(base))
        return DiffInPlace(base, mine, identity, *rewritten);
    const Alignment alignment = Align(base, mine, identity);
    Changes changes(identity);
    // Per row of mine, the base row of the next aligned row after it.
    std::vector<int> nextAligned(size_t(mine.count()), -1);
    for (int j = mine.count() - 2; j >= 0; --j) {
        const int following = alignment.baseOf[size_t(j + 1)];
        nextAligned[size_t(j)] = following >= 0 ? following : nextAligned[size_t(j + 1)];
    }
    int lastAligned = -1;
    for (int j = 0; j < mine.count(); ++j) {
        const int i = alignment.baseOf[size_t(j)];
        // Deleted rows before this one's place, in base order.
        if (i >= 0) {
            for (int gone = lastAligned + 1; gone < i; ++gone)
                if (alignment.sideOf[size_t(gone)] < 0)
                    addEdit(changes, base, gone, nullptr, -1);
            if (!SameRow(base, i, mine, j))
                addEdit(changes, base, i, &mine, j);
            lastAligned = i;
            continue;
        }
        addAddition(changes, base, lastAligned, nextAligned[size_t(j)], mine, j);
    }
    for (int gone = lastAligned + 1; gone < base.count(); ++gone)
        addEdit(changes, base, gone, nullptr, -1);
    return changes;
}

Result Apply(const Changes& changes, const RowList& theirs, const RowList* base)
{
    if (changes.isEmpty()) {
        Result result;
        result.rows = theirs;
        result.rows.select(-1);
        return result;
    }
    return Applier(changes, theirs, base).run();
}

Result Merge(const RowList& base, const RowList& mine, const RowList& theirs, Identity identity)
{
    if (RewrittenInPlace(base, mine, identity) && RewrittenInPlace(base, theirs, identity))
        return mergeInPlace(base, mine, theirs);
    return Apply(Diff(base, mine, identity), theirs, &base);
}

} // namespace RowMerge
