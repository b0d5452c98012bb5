/*
 * Compares versions of a list by position and sort key, in both directions. Advance merges the
 * rows others wrote or deleted into a desk's copy in one pass, while MakePlan works the other way,
 * from a stored base and a wanted target to updates, deletes and inserts. Once the inserted rows
 * have their keys, Plan::keysOf puts together the key set of the target. Throughout, row i of a
 * list belongs to key i, so differing counts are refused. What cannot be fitted comes back as
 * nothing, or from MakePlan as a plan to write the list whole.
 */
#include "RowSync.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <iterator>

namespace Server::RowSync {

namespace {

// Past this many rows written one by one, writing the list whole costs less.
int wholeAbove(int rows)
{
    // The floor keeps short lists on the row by row path: 1000 rows give 1024, 10000 rows give
    // 5000. Callers compare with >, so exactly 5000 changes are still written singly.
    return std::max(1024, rows / 2);
}

} // namespace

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
        // The position found here decides the row's treatment below: a known key replaces the base
        // row at that place, and -1 makes it a new row to be merged in by key order.
        at[size_t(u)] = keys.find(delta.keys.text(u));
        inPlace = inPlace && at[size_t(u)] >= 0;
    }
    std::vector<int> gone;
    for (const QByteArray& key : delta.removed) {
        const int position = keys.find(key);
        // A key deleted and then used again stands for the row written since.
        if (position >= 0 && std::find(at.begin(), at.end(), position) == at.end())
            gone.push_back(position);
    }
    Keyed result;
    // With no row new or gone, positions and keys stay as they were, so rows are overwritten where
    // they stand and the key set is shared with from instead of being rebuilt.
    if (inPlace && gone.empty()) {
        result.rows = rows;
        result.rows.select(-1);
        for (int u = 0; u < written; ++u)
            result.rows.setFrom(at[size_t(u)], delta.rows, u);
        result.keys = from.keys;
        return result;
    }
    std::sort(gone.begin(), gone.end());
    // The merge below moves g on only when gone[g] equals i. A position listed twice, as in 3, 3,
    // 7, would leave g on the second 3 for good, and row 7 would be kept.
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
    for (int i = 0; i < n; ++i) {
        // Only new rows are placed by comparing keys; a rewritten row waits until i reaches its
        // own position. As delta's keys ascend, the row at u holds back those after it.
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
        // A rewritten row still waiting here had its position passed while an earlier written row
        // held it back, so the two key orders disagree and no merged list is given.
        if (at[size_t(u)] >= 0)
            return std::nullopt;
        takeWritten();
    }
    result.keys = std::move(newKeys);
    return result;
}

std::shared_ptr<const SortKeys> Plan::keysOf(const SortKeys& baseKeys,
                                             const std::vector<QByteArray>& inserted) const
{
    // Relies on source, which MakePlan fills only when it aligns the rows. With sameKeys set,
    // source is empty and base's own keys are already those of target.
    if (inserted.size() != inserts.size())
        return nullptr;
    auto keys = std::make_shared<SortKeys>();
    keys->reserve(int(source.size()));
    for (const int from : source) {
        if (from >= 0) {
            // Undoes the numbering of MakePlan: 7 takes the key of base row 7, -1 takes
            // inserted[0] and -3 takes inserted[2].
            keys->appendFrom(baseKeys, from);
        } else if (!keys->append(inserted[size_t(-1 - from)])) {
            return nullptr;
        }
    }
    if (!keys->ascending())
        return nullptr;
    return keys;
}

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
    // A position that differs from source on either side may differ between base and target. If
    // target changed rows 2 and 5 and base changed 5 and 9, the result is 2, 5, 9. Both inputs
    // must be sorted for this.
    std::set_union(fromTarget->begin(), fromTarget->end(), fromBase->begin(), fromBase->end(),
                   std::back_inserter(positions));
    return positions;
}

Plan MakePlan(ListKind kind, const RowList& base, const SortKeys& keys, const RowList& target,
              RowMerge::Identity identity, const RowList* source)
{
    Plan plan;
    const int n = base.count();
    const int m = target.count();
    const auto whole = [&plan] {
        // Throws away the updates, deletes and inserts gathered so far, so a whole plan carries no
        // single row changes beside it.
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
            // Positions may include rows that base and target both changed in the same way since
            // source; these need no update.
            if (RowMerge::SameRow(base, p, target, p))
                continue;
            // A new seat name can shift the occurrence numbers of other rows with the old or the
            // new name, which this short path does not work out. It gives up its updates and
            // leaves the work to the alignment below.
            if (SeatOf(kind, base.bytesAt(p)) != SeatOf(kind, target.bytesAt(p))) {
                renamed = true;
                break;
            }
            plan.updates.push_back(
                {keys.text(p), target.bytesAt(p).toByteArray(), std::nullopt, std::nullopt});
        }
        if (!renamed) {
            plan.sameKeys = true;
            if (int(plan.updates.size()) > wholeAbove(n))
                return whole();
            return plan;
        }
        plan.updates.clear();
    }

    // Every other change: each row of target known by the base row it came
    // from, whose key it keeps (a rename keeps its key too).
    const RowMerge::Alignment alignment = RowMerge::Align(base, target, identity);
    const auto changed = [&](int j) {
        const int i = alignment.baseOf[size_t(j)];
        return i < 0 || !RowMerge::SameRow(base, i, target, j);
    };
    // A seat the merge names otherwise than the server (a name the code page
    // cannot hold) would number the server's rows wrongly: written whole.
    for (int j = 0; j < m; ++j)
        if (changed(j) &&
            RowMerge::SeatOf(target, j, identity) != SeatOf(kind, target.bytesAt(j)).toByteArray())
            return whole();
    for (int i = 0; i < n; ++i)
        if (alignment.sideOf[size_t(i)] < 0 &&
            RowMerge::SeatOf(base, i, identity) != SeatOf(kind, base.bytesAt(i)).toByteArray())
            return whole();

    // Seat names whose rows came, went or were renamed: their occurrences
    // are numbered again.
    QSet<QByteArray> renumbered;
    for (int i = 0; i < n; ++i)
        if (alignment.sideOf[size_t(i)] < 0)
            renumbered.insert(SeatOf(kind, base.bytesAt(i)).toByteArray());
    for (int j = 0; j < m; ++j) {
        const int i = alignment.baseOf[size_t(j)];
        const QByteArrayView seat = SeatOf(kind, target.bytesAt(j));
        if (i < 0 || seat != SeatOf(kind, base.bytesAt(i))) {
            renumbered.insert(seat.toByteArray());
            // A rename touches two names: the old one loses an occurrence and the new one gains
            // one.
            if (i >= 0)
                renumbered.insert(SeatOf(kind, base.bytesAt(i)).toByteArray());
        }
    }
    // Numbers from 1, in list order, only the rows whose seat is in renumbered; the rest keep 0.
    // An untouched name thus has 0 in both base and target, and compares as unchanged.
    const auto occurrences = [&renumbered, kind](const RowList& rows) {
        QHash<QByteArray, int> seen;
        std::vector<int> numbers(size_t(rows.count()), 0);
        if (renumbered.isEmpty())
            return numbers;
        for (int k = 0; k < rows.count(); ++k) {
            const QByteArray seat = SeatOf(kind, rows.bytesAt(k)).toByteArray();
            if (renumbered.contains(seat))
                numbers[size_t(k)] = ++seen[seat];
        }
        return numbers;
    };
    const std::vector<int> stored = occurrences(base);
    const std::vector<int> occurrence = occurrences(target);

    plan.source.assign(size_t(m), 0);
    for (int i = 0; i < n; ++i)
        if (alignment.sideOf[size_t(i)] < 0)
            plan.deletes.push_back(keys.text(i));
    int lower = -1; // the kept base row before a run of new rows
    for (int j = 0; j < m;) {
        const int i = alignment.baseOf[size_t(j)];
        if (i >= 0) {
            plan.source[size_t(j)] = i;
            Plan::Update update;
            update.key = keys.text(i);
            if (!RowMerge::SameRow(base, i, target, j))
                update.bytes = target.bytesAt(j).toByteArray();
            if (SeatOf(kind, base.bytesAt(i)) != SeatOf(kind, target.bytesAt(j)))
                update.seat = SeatOf(kind, target.bytesAt(j)).toByteArray();
            // If the first of three rows with the same seat is deleted, the other two go from 2
            // and 3 to 1 and 2: each gets an update with only an occurrence, its bytes left unset.
            if (stored[size_t(i)] != occurrence[size_t(j)])
                update.occurrence = occurrence[size_t(j)];
            if (update.bytes || update.occurrence)
                plan.updates.push_back(std::move(update));
            lower = i;
            ++j;
            continue;
        }
        int end = j;
        while (end < m && alignment.baseOf[size_t(end)] < 0)
            ++end;
        // The whole run of new rows shares the keys of the kept rows on either side, and index
        // tells its members apart. Two new rows between kept rows A and B both get A and B as
        // bounds, with index 1 and 2 of count 2.
        const std::optional<QByteArray> low = lower >= 0 ? std::optional(keys.text(lower)) : std::nullopt;
        const std::optional<QByteArray> high =
            end < m ? std::optional(keys.text(alignment.baseOf[size_t(end)])) : std::nullopt;
        for (int k = j; k < end; ++k) {
            Plan::Insert insert;
            insert.position = k;
            insert.lower = low;
            insert.upper = high;
            insert.index = k - j + 1;
            insert.count = end - j;
            insert.bytes = target.bytesAt(k).toByteArray();
            insert.seat = SeatOf(kind, insert.bytes).toByteArray();
            insert.occurrence = occurrence[size_t(k)] > 0 ? occurrence[size_t(k)] : 1;
            // Must be taken before the push_back, while the size is still this insert's index: the
            // first gets -1, the second -2. Starting at -1 keeps inserts distinct from base row 0.
            plan.source[size_t(k)] = -1 - int(plan.inserts.size());
            plan.inserts.push_back(std::move(insert));
        }
        j = end;
    }
    // Rows that only had their occurrence renumbered count too, so one change to a name repeated
    // very often can be enough to have the list written whole.
    if (int(plan.deletes.size() + plan.inserts.size() + plan.updates.size()) > wholeAbove(n))
        return whole();
    return plan;
}

} // namespace Server::RowSync
