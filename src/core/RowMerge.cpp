#include "RowMerge.h"

#include "core/Rows.h"

#include <QHash>

#include <algorithm>
#include <deque>
#include <vector>

namespace {

QStringView withoutTrailingBlanks(QStringView row)
{
    qsizetype end = row.size();
    while (end > 0 && row.at(end - 1).unicode() <= 0x20)
        --end;
    return row.left(end);
}

QByteArrayView withoutTrailingBlanks(QByteArrayView row)
{
    qsizetype end = row.size();
    while (end > 0 && static_cast<unsigned char>(row.at(end - 1)) <= 0x20)
        --end;
    return row.first(end);
}

// Rows never begin with a blank, but a built row ends with padding that the
// file loses; both forms are one row. Rows are compared in their bytes, or
// in their text where one of them holds a character outside the code page.
bool same(const RowList& a, int i, const RowList& b, int j)
{
    if (a.sharesRowWith(i, b, j))
        return true;
    const RowList::Row x = a.rowAt(i);
    const RowList::Row y = b.rowAt(j);
    if (x.exact == nullptr && y.exact == nullptr)
        return withoutTrailingBlanks(x.bytes) == withoutTrailingBlanks(y.bytes);
    return withoutTrailingBlanks(a.at(i)) == withoutTrailingBlanks(b.at(j));
}

// The very same row, trailing blanks included.
bool identical(const RowList& a, int i, const RowList& b, int j)
{
    if (a.sharesRowWith(i, b, j))
        return true;
    const RowList::Row x = a.rowAt(i);
    const RowList::Row y = b.rowAt(j);
    if (x.exact || y.exact)
        return x.exact && y.exact && *x.exact == *y.exact;
    return x.bytes == y.bytes;
}

// The seat name, characters 1-50 of any row shape, trimmed.
bool sameSeat(const RowList& a, int i, const RowList& b, int j)
{
    const RowList::Row x = a.rowAt(i);
    const RowList::Row y = b.rowAt(j);
    if (x.exact == nullptr && y.exact == nullptr)
        return Rows::TrimLine(x.bytes.first(qMin<qsizetype>(Rows::SeatWidth, x.bytes.size()))) ==
               Rows::TrimLine(y.bytes.first(qMin<qsizetype>(Rows::SeatWidth, y.bytes.size())));
    return Rows::Trim(QStringView(a.at(i)).left(50)) == Rows::Trim(QStringView(b.at(j)).left(50));
}

// Every distinct row of the three lists gets a number, so the diff compares
// integers.
class Dictionary {
public:
    std::vector<int> number(const RowList& list)
    {
        std::vector<int> ids;
        ids.reserve(size_t(list.count()));
        for (int i = 0; i < list.count(); ++i) {
            QByteArrayView key;
            if (const QString* exact = list.exactAt(i)) {
                // No row's bytes hold a NUL, so these keys meet no other.
                m_owned.push_back(QByteArray(1, '\0') + withoutTrailingBlanks(QStringView(*exact)).toUtf8());
                key = m_owned.back();
            } else {
                key = withoutTrailingBlanks(list.bytesAt(i));
            }
            auto found = m_ids.constFind(key);
            if (found == m_ids.constEnd())
                found = m_ids.insert(key, int(m_ids.size()));
            ids.push_back(found.value());
        }
        return ids;
    }

private:
    QHash<QByteArrayView, int> m_ids;
    std::deque<QByteArray> m_owned;
};

enum class Change { Keep, Delete, Replace };

struct RowFate {
    Change change = Change::Keep;
    int other = -1; // the row of the changed list that stands for it
};

// How one side changed the base: the fate of each base row, and the rows it
// inserted before each base row (index count() meaning at the end).
struct Edits {
    std::vector<RowFate> fate;
    std::vector<std::pair<int, int>> inserted; // [first, last) in the changed list
};

// A stretch of the base [a, b) that became [c, d) of the changed list.
void applyHunk(Edits& edits, int a, int b, int c, int d)
{
    if (b - a == d - c) {
        for (int k = 0; k < b - a; ++k)
            edits.fate[size_t(a + k)] = {Change::Replace, c + k};
        return;
    }
    for (int k = a; k < b; ++k)
        edits.fate[size_t(k)] = {Change::Delete, -1};
    if (c < d)
        edits.inserted[size_t(a)] = {c, d};
}

// Longest common subsequence of the middle stretches by the greedy
// shortest-edit search, giving up beyond maxEdits differences (an import
// or a renumbering changes everything; then the stretch is one hunk).
bool matchMiddle(const std::vector<int>& x, int x0, int x1, const std::vector<int>& y, int y0, int y1,
                 std::vector<std::pair<int, int>>& matches)
{
    const int n = x1 - x0;
    const int m = y1 - y0;
    constexpr int maxEdits = 2000;
    const int limit = std::min(n + m, maxEdits);
    const int offset = limit + 1;
    std::vector<int> v(size_t(2 * limit + 3), 0);
    // trace[d] keeps the frontier before step d, diagonals -d..d.
    std::vector<std::vector<int>> trace;
    const auto at = [offset](std::vector<int>& frontier, int k) -> int& {
        return frontier[size_t(offset + k)];
    };
    int found = -1;
    for (int d = 0; d <= limit && found < 0; ++d) {
        trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
        for (int k = -d; k <= d; k += 2) {
            int i;
            if (k == -d || (k != d && at(v, k - 1) < at(v, k + 1)))
                i = at(v, k + 1);
            else
                i = at(v, k - 1) + 1;
            int j = i - k;
            while (i < n && j < m && x[size_t(x0 + i)] == y[size_t(y0 + j)]) {
                ++i;
                ++j;
            }
            at(v, k) = i;
            if (i >= n && j >= m) {
                found = d;
                break;
            }
        }
    }
    if (found < 0)
        return false;
    // Walk back through the saved frontiers, collecting the diagonal moves.
    std::vector<std::pair<int, int>> reversed;
    int i = n;
    int j = m;
    for (int d = found; d > 0; --d) {
        const std::vector<int>& before = trace[size_t(d)];
        const auto previous = [&before, d](int k) { return before[size_t(k + d)]; };
        const int k = i - j;
        const int previousK = (k == -d || (k != d && previous(k - 1) < previous(k + 1))) ? k + 1 : k - 1;
        const int previousI = previous(previousK);
        const int previousJ = previousI - previousK;
        while (i > previousI && j > previousJ) {
            --i;
            --j;
            reversed.emplace_back(x0 + i, y0 + j);
        }
        i = previousI;
        j = previousJ;
    }
    while (i > 0 && j > 0) {
        --i;
        --j;
        reversed.emplace_back(x0 + i, y0 + j);
    }
    matches.insert(matches.end(), reversed.rbegin(), reversed.rend());
    return true;
}

Edits diff(const std::vector<int>& base, const std::vector<int>& other)
{
    const int n = int(base.size());
    const int m = int(other.size());
    Edits edits;
    edits.fate.assign(size_t(n), RowFate{});
    edits.inserted.assign(size_t(n + 1), {0, 0});
    int head = 0;
    while (head < n && head < m && base[size_t(head)] == other[size_t(head)])
        ++head;
    int tail = 0;
    while (tail < n - head && tail < m - head && base[size_t(n - 1 - tail)] == other[size_t(m - 1 - tail)])
        ++tail;

    std::vector<std::pair<int, int>> matches;
    for (int k = 0; k < head; ++k)
        matches.emplace_back(k, k);
    if (!matchMiddle(base, head, n - tail, other, head, m - tail, matches) && n == m) {
        // Too different to align: rows keep their places.
        for (int k = head; k < n - tail; ++k)
            if (base[size_t(k)] == other[size_t(k)])
                matches.emplace_back(k, k);
    }
    for (int k = 0; k < tail; ++k)
        matches.emplace_back(n - tail + k, m - tail + k);

    int a = 0;
    int c = 0;
    for (const auto& [i, j] : matches) {
        applyHunk(edits, a, i, c, j);
        edits.fate[size_t(i)] = {Change::Keep, j};
        a = i + 1;
        c = j + 1;
    }
    applyHunk(edits, a, n, c, m);
    return edits;
}

// Bookings and cancellations keep every row in its place and its seat name.
bool onlyBookedInPlace(const RowList& base, const RowList& other)
{
    if (other.count() != base.count())
        return false;
    if (other.sharesSourceWith(base))
        return true;
    for (int i = 0; i < base.count(); ++i)
        if (!same(base, i, other, i) && !sameSeat(base, i, other, i))
            return false;
    return true;
}

// The everyday case, row by row by position without a diff.
RowMerge::Result mergeInPlace(const RowList& base, const RowList& mine, const RowList& theirs)
{
    // Built on the other workstation's list, which shares its rows with the
    // file just read: only rows taken from this screen are copied.
    RowMerge::Result result;
    result.rows = theirs;
    result.rows.select(-1);
    for (int i = 0; i < base.count(); ++i) {
        if (same(theirs, i, base, i) || same(mine, i, theirs, i)) {
            if (!identical(mine, i, theirs, i))
                result.rows.setFrom(i, mine, i);
        } else if (!same(mine, i, base, i)) {
            RowMerge::Contest contest;
            contest.position = i;
            contest.mine = mine.at(i);
            contest.theirs = theirs.at(i);
            result.contested.append(contest);
        }
    }
    return result;
}

} // namespace

namespace RowMerge {

bool SameRow(const RowList& a, int i, const RowList& b, int j)
{
    return same(a, i, b, j);
}

Result Merge(const RowList& base, const RowList& mine, const RowList& theirs)
{
    if (onlyBookedInPlace(base, mine) && onlyBookedInPlace(base, theirs))
        return mergeInPlace(base, mine, theirs);

    Dictionary dictionary;
    const std::vector<int> baseIds = dictionary.number(base);
    const std::vector<int> mineIds = dictionary.number(mine);
    const std::vector<int> theirIds = dictionary.number(theirs);
    const Edits ours = diff(baseIds, mineIds);
    const Edits others = diff(baseIds, theirIds);

    Result result;
    const int n = base.count();
    for (int i = 0; i <= n; ++i) {
        const auto [m0, m1] = ours.inserted[size_t(i)];
        const auto [t0, t1] = others.inserted[size_t(i)];
        for (int k = t0; k < t1; ++k)
            result.rows.appendFrom(theirs, k);
        // Rows this screen inserted at the same place come after, unless the
        // other workstation inserted the very same row there.
        for (int k = m0; k < m1; ++k) {
            const bool twin = std::find(theirIds.begin() + t0, theirIds.begin() + t1, mineIds[size_t(k)]) !=
                              theirIds.begin() + t1;
            if (!twin)
                result.rows.appendFrom(mine, k);
        }
        if (i == n)
            break;
        const RowFate my = ours.fate[size_t(i)];
        const RowFate their = others.fate[size_t(i)];
        if (my.change == Change::Keep) {
            if (their.change != Change::Delete) {
                if (their.change == Change::Keep)
                    result.rows.appendFrom(mine, my.other);
                else
                    result.rows.appendFrom(theirs, their.other);
            }
            continue;
        }
        if (their.change == Change::Keep) {
            if (my.change == Change::Replace)
                result.rows.appendFrom(mine, my.other);
            continue;
        }
        if (my.change == Change::Delete && their.change == Change::Delete)
            continue;
        if (my.change == Change::Replace && their.change == Change::Replace &&
            mineIds[size_t(my.other)] == theirIds[size_t(their.other)]) {
            result.rows.appendFrom(mine, my.other);
            continue;
        }
        Contest contest;
        contest.position = result.rows.count();
        contest.mineDeleted = my.change == Change::Delete;
        contest.theirsDeleted = their.change == Change::Delete;
        if (!contest.mineDeleted)
            contest.mine = mine.at(my.other);
        if (!contest.theirsDeleted) {
            contest.theirs = theirs.at(their.other);
            result.rows.appendFrom(theirs, their.other);
        }
        result.contested.append(contest);
    }
    return result;
}

} // namespace RowMerge
