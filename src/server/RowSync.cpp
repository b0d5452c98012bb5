/*
 * Works out how one state of a keyed row list becomes another. MakePlan compares an edited list
 * with its keyed base and yields deletes, inserts and updates, or the order to write the list
 * whole. Once the inserted rows have keys, keysOf derives the keys of the resulting list. Advance
 * goes the other way and applies rows written and keys removed elsewhere to a list already held.
 * When positions and keys do not fit together they give up, with nullopt, a null pointer or a
 * whole write.
 */
#include "RowSync.h"

#include <QHash>

#include <algorithm>
#include <iterator>

namespace Server::RowSync {

namespace {

// Past this many rows written one by one, writing the list whole costs less.
int wholeAbove(int rows)
{
    // The limit is 1024 up to 2048 rows and half the list beyond that: 10000 rows allow 5000.
    return std::max(1024, rows / 2);
}

} // namespace

// Merges the delta into the list by key. The result is nullopt if either side has not exactly one
// key for each row, or if the written keys are not ascending.
std::optional<Keyed> Advance(const Keyed& from, const Delta& delta)
{
    const RowList& rows = from.rows;
    if (!from.keys)
        return std::nullopt;
    const SortKeys& keys = *from.keys;
    const int n = rows.count();
    const int written = delta.rows.count();
    if (keys.count() != n || delta.keys.count() != written || !delta.keys.ascending())
        return std::nullopt;
    // Where each row written since stood before (-1: a new row).
    std::vector<int> at(size_t(written), -1);
    bool inPlace = true;
    for (int u = 0; u < written; ++u) {
        at[size_t(u)] = keys.find(delta.keys.text(u));
        inPlace = inPlace && at[size_t(u)] >= 0;
    }
    // Positions of the rows to drop. A key the list does not hold is passed over.
    std::vector<int> gone;
    for (const QByteArray& key : delta.removed) {
        const int position = keys.find(key);
        // A key deleted and then used again stands for the row written since.
        if (position >= 0 && std::find(at.begin(), at.end(), position) == at.end())
            gone.push_back(position);
    }
    Keyed result;
    // Every written row replaces an existing one and nothing goes, so the order stands and the key
    // object can be shared instead of rebuilt.
    if (inPlace && gone.empty()) {
        result.rows = rows;
        result.rows.select(-1);
        for (int u = 0; u < written; ++u)
            result.rows.setFrom(at[size_t(u)], delta.rows, u);
        result.keys = from.keys;
        return result;
    }
    // The removed keys may come in any order and more than once, while the merge below steps
    // through gone once, in list order.
    std::sort(gone.begin(), gone.end());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    auto newKeys = std::make_shared<SortKeys>();
    newKeys->reserve(n + written);
    result.rows = RowList::EmptySharing(rows);
    result.rows.reserve(n + written);
    int u = 0;
    size_t g = 0;
    const auto takeWritten = [&] {
        result.rows.appendFrom(delta.rows, u);
        newKeys->appendFrom(delta.keys, u);
        ++u;
    };
    // With old keys a, c, e, written b and c, and e removed, the passes give a, then b and the new
    // c, then nothing for e.
    for (int i = 0; i < n; ++i) {
        // Only new rows are taken here; a replacement waits until i reaches the position it
        // replaces.
        while (u < written && at[size_t(u)] < 0 && SortKeys::Compare(delta.keys, u, keys, i) < 0)
            takeWritten();
        if (u < written && at[size_t(u)] == i) {
            takeWritten();
            continue;
        }
        if (g < gone.size() && gone[g] == i) {
            ++g;
            continue;
        }
        result.rows.appendFrom(rows, i);
        newKeys->appendFrom(keys, i);
    }
    while (u < written) {
        // What remains should be new rows behind the last old key. A replacement left over means
        // its position was passed, so the two orders disagree.
        if (at[size_t(u)] >= 0)
            return std::nullopt;
        takeWritten();
    }
    result.keys = std::move(newKeys);
    return result;
}

// Reads source, which holds one number for each target row: a base position, or -1 - k for insert
// k, so -1 is inserts[0] and -3 is inserts[2]. The inserted keys must come in the order of
// inserts. Plans marked sameKeys or whole carry no source, so this is not for them.
std::shared_ptr<const SortKeys> Plan::keysOf(const SortKeys& baseKeys,
                                             const std::vector<QByteArray>& inserted) const
{
    if (inserted.size() != inserts.size())
        return nullptr;
    auto keys = std::make_shared<SortKeys>();
    keys->reserve(int(source.size()));
    for (const int from : source) {
        if (from >= 0) {
            keys->appendFrom(baseKeys, from);
        } else if (!keys->append(inserted[size_t(-1 - from)])) {
            return nullptr;
        }
    }
    // Keys that are out of order would break the lookups and merges that rely on them.
    if (!keys->ascending())
        return nullptr;
    return keys;
}

// Finds the positions where the two lists may differ, directly or through a common source. If
// target was rewritten at 2 and 5 and base at 5 and 9, the answer is 2, 5, 9. A listed row can
// still be equal on both sides, so the caller compares.
std::optional<std::vector<int>> RewrittenInPlace(const RowList& base, const RowList& target,
                                                 const RowList* source)
{
    if (std::optional<std::vector<int>> positions = target.rewrittenFrom(base))
        return positions;
    if (!source || source->count() != base.count())
        return std::nullopt;
    const std::optional<std::vector<int>> fromTarget = target.rewrittenFrom(*source);
    const std::optional<std::vector<int>> fromBase = fromTarget ? base.rewrittenFrom(*source) : std::nullopt;
    if (!fromBase)
        return std::nullopt;
    std::vector<int> positions;
    positions.reserve(fromTarget->size() + fromBase->size());
    std::set_union(fromTarget->begin(), fromTarget->end(), fromBase->begin(), fromBase->end(),
                   std::back_inserter(positions));
    return positions;
}

// Tries the cheap case first, rows rewritten under unchanged seats. Otherwise it marks the rows of
// the changed seats and walks both lists from one unchanged row to the next, settling each gap
// between them as updates or as deletes and inserts.
Plan MakePlan(ListKind kind, const RowList& base, const SortKeys& keys, const RowList& target,
              RowMerge::Identity identity, const RowMerge::Index* index, const RowList* source)
{
    Plan plan;
    const int n = base.count();
    const int m = target.count();
    // Starts from an empty plan, so no half-gathered changes stay beside the whole flag.
    const auto whole = [&plan] {
        plan = Plan();
        plan.whole = true;
        return plan;
    };
    if (keys.count() != n)
        return whole();

    // Bookings and cancellations: rows rewritten in place under their seats.
    if (const std::optional<std::vector<int>> positions = RewrittenInPlace(base, target, source)) {
        bool renamed = false;
        for (const int p : *positions) {
            if (RowMerge::SameRow(base, p, target, p))
                continue;
            // A changed name can shift the occurrence numbers of other rows, which this path does
            // not work out.
            if (SeatOf(kind, base.bytesAt(p)) != SeatOf(kind, target.bytesAt(p))) {
                renamed = true;
                break;
            }
            plan.updates.push_back({keys.text(p), target.bytesAt(p).toByteArray(), std::nullopt});
        }
        if (!renamed) {
            plan.sameKeys = true;
            if (int(plan.updates.size()) > wholeAbove(n))
                return whole();
            return plan;
        }
        // Updates gathered before the renamed row was met would otherwise be planned twice.
        plan.updates.clear();
    }

    const RowMerge::Changes changes = RowMerge::Diff(base, target, identity, index);
    // One flag for each position: the loaded rows belong to base, the shown rows to target.
    std::vector<char> touchedBase(size_t(n), 0);
    std::vector<char> touchedTarget(size_t(m), 0);
    for (const RowMerge::Changes::Seat& seat : changes.seats()) {
        for (const RowMerge::Changes::Row& row : seat.loaded)
            touchedBase[size_t(row.position)] = 1;
        for (const RowMerge::Changes::Row& row : seat.shown)
            touchedTarget[size_t(row.position)] = 1;
    }
    // A seat the merge names otherwise than the server (a name the code page
    // cannot hold) would number the server's rows wrongly: written whole.
    for (int j = 0; j < m; ++j)
        if (touchedTarget[size_t(j)] &&
            RowMerge::SeatOf(target, j, identity) != SeatOf(kind, target.bytesAt(j)).toByteArray())
            return whole();
    for (int i = 0; i < n; ++i)
        if (touchedBase[size_t(i)] &&
            RowMerge::SeatOf(base, i, identity) != SeatOf(kind, base.bytesAt(i)).toByteArray())
            return whole();

    // The zeros are only filler; the walk writes every slot before a plan is returned from it.
    plan.source.assign(size_t(m), 0);
    std::vector<std::pair<int, int>> pairs; // base row, target row: written in place
    std::vector<int> gapBase;
    std::vector<int> gapTarget;
    int i = 0;
    int j = 0;
    int lower = -1; // the unchanged base row before the gap
    for (;;) {
        gapBase.clear();
        gapTarget.clear();
        while (i < n && touchedBase[size_t(i)])
            gapBase.push_back(i++);
        while (j < m && touchedTarget[size_t(j)])
            gapTarget.push_back(j++);
        // Both sides now stand on an unchanged row or at the end, and they have to agree on which.
        const bool end = i == n;
        // The unchanged rows stand in the same order on both sides, or the
        // list was reordered.
        if (end != (j == m) || (!end && !RowMerge::SameRow(base, i, target, j)))
            return whole();
        // Two empty gaps also count as in place and add nothing.
        bool inPlace = gapBase.size() == gapTarget.size();
        for (size_t k = 0; inPlace && k < gapBase.size(); ++k)
            inPlace = SeatOf(kind, base.bytesAt(gapBase[k])) == SeatOf(kind, target.bytesAt(gapTarget[k]));
        if (inPlace) {
            for (size_t k = 0; k < gapBase.size(); ++k) {
                plan.source[size_t(gapTarget[k])] = gapBase[k];
                // These rows keep their keys. What has to be written for them is settled at the
                // end, when the occurrences are known.
                pairs.emplace_back(gapBase[k], gapTarget[k]);
            }
        } else {
            // The gap's old rows all go and its new rows all come in, even where some seats match.
            for (const int b : gapBase)
                plan.deletes.push_back(keys.text(b));
            // The bounds are the keys of the unchanged rows on either side, or nothing at an end
            // of the list. Three new rows in one gap share both bounds and carry index 1, 2, 3
            // with count 3.
            const std::optional<QByteArray> low = lower >= 0 ? std::optional(keys.text(lower)) : std::nullopt;
            const std::optional<QByteArray> high = end ? std::nullopt : std::optional(keys.text(i));
            for (size_t k = 0; k < gapTarget.size(); ++k) {
                Plan::Insert insert;
                insert.position = gapTarget[k];
                insert.lower = low;
                insert.upper = high;
                insert.index = int(k) + 1;
                insert.count = int(gapTarget.size());
                insert.bytes = target.bytesAt(gapTarget[k]).toByteArray();
                insert.seat = SeatOf(kind, insert.bytes).toByteArray();
                // Taken before the push, so the number refers to the insert about to be added.
                plan.source[size_t(gapTarget[k])] = -1 - int(plan.inserts.size());
                plan.inserts.push_back(std::move(insert));
            }
        }
        // Stops the walk as soon as the limit is passed; updates are counted in only at the end.
        if (int(plan.deletes.size() + plan.inserts.size()) > wholeAbove(n))
            return whole();
        if (end)
            break;
        plan.source[size_t(j)] = i;
        lower = i;
        ++i;
        ++j;
    }

    // Occurrences: every row of a changed seat name is among the changed rows.
    QHash<QByteArray, int> seen;
    std::vector<int> occurrence(size_t(m), 0);
    for (int t = 0; t < m; ++t)
        if (touchedTarget[size_t(t)])
            occurrence[size_t(t)] = ++seen[SeatOf(kind, target.bytesAt(t)).toByteArray()];
    // The base side is numbered separately, from 1 again.
    seen.clear();
    std::vector<int> stored(size_t(n), 0);
    for (int b = 0; b < n; ++b)
        if (touchedBase[size_t(b)])
            stored[size_t(b)] = ++seen[SeatOf(kind, base.bytesAt(b)).toByteArray()];
    for (Plan::Insert& insert : plan.inserts)
        insert.occurrence = occurrence[size_t(insert.position)];
    for (const auto& [b, t] : pairs) {
        Plan::Update update;
        update.key = keys.text(b);
        // Bytes and occurrence are set independently. Going from A, X, A to X, A deletes the first
        // A; the other keeps its bytes but moves from occurrence 2 to 1, so only the number is
        // written. A pair with no difference gives no update.
        if (!RowMerge::SameRow(base, b, target, t))
            update.bytes = target.bytesAt(t).toByteArray();
        if (stored[size_t(b)] != occurrence[size_t(t)])
            update.occurrence = occurrence[size_t(t)];
        if (update.bytes || update.occurrence)
            plan.updates.push_back(std::move(update));
    }
    if (int(plan.deletes.size() + plan.inserts.size() + plan.updates.size()) > wholeAbove(n))
        return whole();
    return plan;
}

} // namespace Server::RowSync
