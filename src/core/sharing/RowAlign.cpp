#include "RowAlign.h"

#include "core/files/Cp1252.h"
#include "core/rows/Rows.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace {

using RowMerge::Identity;

QByteArrayView withoutTrailingBlanks(QByteArrayView row)
{
    qsizetype end = row.size();
    while (end > 0 && static_cast<unsigned char>(row.at(end - 1)) <= 0x20)
        --end;
    return row.first(end);
}

QStringView withoutTrailingBlanks(QStringView row)
{
    qsizetype end = row.size();
    while (end > 0 && row.at(end - 1).unicode() <= 0x20)
        --end;
    return row.left(end);
}

// A seat name's or a row's hash: eight bytes at a time, since a million of
// them are hashed when a large list is aligned.
quint32 hashOf(QByteArrayView bytes)
{
    quint64 h = 0x9E3779B97F4A7C15ULL ^ quint64(bytes.size());
    const char* p = bytes.data();
    qsizetype n = bytes.size();
    for (; n >= 8; p += 8, n -= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 31;
    }
    quint64 word = 0;
    if (n > 0)
        std::memcpy(&word, p, size_t(n));
    h = (h ^ word) * 0x94D049BB133111EBULL;
    h ^= h >> 29;
    return quint32(h ^ (h >> 32));
}

// What two rows are compared by in a tier: the whole row (without trailing
// blanks), or its seat name.
enum class KeyKind { Row, Seat };

// A row's key as bytes. Rows in bytes are keyed by their own bytes; a row
// with exact text by a NUL (which no row's bytes hold) and its UTF-8, or, for
// a seat name the code page can hold, by the name's code-page bytes, so that
// it meets the same seat written in bytes.
class Keys {
public:
    Keys(const RowList& list, Identity identity) : m_list(list), m_identity(identity) {}

    QByteArrayView of(KeyKind kind, int position)
    {
        const RowList::Row row = m_list.rowAt(position);
        if (kind == KeyKind::Row) {
            if (row.exact == nullptr)
                return withoutTrailingBlanks(row.bytes);
            return own(QByteArray(1, '\0') + withoutTrailingBlanks(QStringView(*row.exact)).toUtf8());
        }
        if (row.exact == nullptr) {
            const QByteArrayView bytes =
                m_identity == Identity::SeatField
                    ? row.bytes.first(std::min<qsizetype>(Rows::SeatWidth, row.bytes.size()))
                    : row.bytes;
            return Rows::TrimLine(bytes);
        }
        QStringView text(*row.exact);
        if (m_identity == Identity::SeatField)
            text = text.left(Rows::SeatWidth);
        const QString name = Rows::Trim(text);
        QByteArray bytes = Cp1252::Encode(name);
        if (Cp1252::Decode(bytes) != name)
            bytes = QByteArray(1, '\0') + name.toUtf8();
        return own(std::move(bytes));
    }

    // Keys made from exact text stay for as long as this lives.
    void release() { m_owned.clear(); }

private:
    QByteArrayView own(QByteArray bytes)
    {
        m_owned.push_back(std::move(bytes));
        return m_owned.back();
    }

    const RowList& m_list;
    Identity m_identity;
    std::deque<QByteArray> m_owned;
};

struct Range {
    int bLo, bHi, sLo, sHi;
};

// Counts keys of a range of each side, to find the keys that stand once in
// both: open addressing over a table sized for the range.
class Counts {
public:
    struct Entry {
        QByteArrayView key;
        quint32 hash;
        int base = -1;
        int side = -1;
        quint8 inBase = 0;
        quint8 inSide = 0;
    };

    explicit Counts(size_t keys)
    {
        size_t size = 16;
        while (size < keys * 2)
            size *= 2;
        m_slots.assign(size, -1);
        m_mask = size - 1;
        m_entries.reserve(keys);
    }

    Entry& at(QByteArrayView key)
    {
        const quint32 hash = hashOf(key);
        for (size_t slot = hash & m_mask;; slot = (slot + 1) & m_mask) {
            const int stored = m_slots[slot];
            if (stored < 0) {
                m_slots[slot] = int(m_entries.size());
                m_entries.push_back({key, hash});
                return m_entries.back();
            }
            Entry& entry = m_entries[size_t(stored)];
            if (entry.hash == hash && entry.key == key)
                return entry;
        }
    }

private:
    std::vector<int> m_slots;
    size_t m_mask = 0;
    std::vector<Entry> m_entries;
};

class Aligner {
public:
    Aligner(const RowList& base, const RowList& side, Identity identity, RowMerge::Alignment& out)
        : m_base(base), m_side(side), m_identity(identity), m_baseKeys(base, identity),
          m_sideKeys(side, identity), m_out(out)
    {
        // Patience has a bound: past it, a hostile pair of lists is left to
        // the later tiers, which cost a look per row.
        m_budget = 16 * (qint64(base.count()) + side.count()) + 4096;
    }

    void run(std::vector<Range> ranges)
    {
        std::vector<Range> left = pass(KeyKind::Row, std::move(ranges));
        left = pass(KeyKind::Seat, std::move(left));
        for (const Range& r : left)
            inPlace(r);
    }

private:
    void pair(int i, int j)
    {
        m_out.sideOf[size_t(i)] = j;
        m_out.baseOf[size_t(j)] = i;
    }

    bool equal(KeyKind kind, int i, int j)
    {
        if (kind == KeyKind::Row)
            return RowMerge::SameRow(m_base, i, m_side, j);
        const bool same = m_baseKeys.of(KeyKind::Seat, i) == m_sideKeys.of(KeyKind::Seat, j);
        m_baseKeys.release();
        m_sideKeys.release();
        return same;
    }

    // Anchors found, gaps split off and worked again; a gap with no anchor
    // left goes to the next tier.
    std::vector<Range> pass(KeyKind kind, std::vector<Range> todo)
    {
        std::vector<Range> left;
        while (!todo.empty()) {
            Range r = todo.back();
            todo.pop_back();
            while (r.bLo < r.bHi && r.sLo < r.sHi && equal(kind, r.bLo, r.sLo))
                pair(r.bLo++, r.sLo++);
            while (r.bLo < r.bHi && r.sLo < r.sHi && equal(kind, r.bHi - 1, r.sHi - 1))
                pair(--r.bHi, --r.sHi);
            if (r.bLo == r.bHi || r.sLo == r.sHi)
                continue;
            const std::vector<std::pair<int, int>> anchors = uniqueAnchors(kind, r);
            if (anchors.empty()) {
                left.push_back(r);
                continue;
            }
            int b = r.bLo;
            int s = r.sLo;
            for (const auto& [i, j] : anchors) {
                if (i > b || j > s)
                    todo.push_back({b, i, s, j});
                pair(i, j);
                b = i + 1;
                s = j + 1;
            }
            if (b < r.bHi || s < r.sHi)
                todo.push_back({b, r.bHi, s, r.sHi});
        }
        std::sort(left.begin(), left.end(), [](const Range& x, const Range& y) { return x.bLo < y.bLo; });
        return left;
    }

    // The rows whose key stands once in the range on each side, as pairs in
    // base order; of those whose order disagrees, the longest run that
    // agrees (patience).
    std::vector<std::pair<int, int>> uniqueAnchors(KeyKind kind, const Range& r)
    {
        const qint64 rows = qint64(r.bHi - r.bLo) + (r.sHi - r.sLo);
        m_budget -= rows;
        if (m_budget < 0)
            return {};
        Counts counts{size_t(rows)};
        for (int i = r.bLo; i < r.bHi; ++i) {
            Counts::Entry& entry = counts.at(m_baseKeys.of(kind, i));
            entry.inBase = quint8(std::min(2, entry.inBase + 1));
            entry.base = i;
        }
        std::vector<int> partner(size_t(r.bHi - r.bLo), -1);
        for (int j = r.sLo; j < r.sHi; ++j) {
            Counts::Entry& entry = counts.at(m_sideKeys.of(kind, j));
            entry.inSide = quint8(std::min(2, entry.inSide + 1));
            entry.side = j;
        }
        for (int i = r.bLo; i < r.bHi; ++i) {
            const Counts::Entry& entry = counts.at(m_baseKeys.of(kind, i));
            if (entry.inBase == 1 && entry.inSide == 1)
                partner[size_t(i - r.bLo)] = entry.side;
        }
        m_baseKeys.release();
        m_sideKeys.release();
        if (kind == KeyKind::Row)
            dropInterchangeable(r, partner);
        std::vector<std::pair<int, int>> found;
        for (int i = r.bLo; i < r.bHi; ++i)
            if (partner[size_t(i - r.bLo)] >= 0)
                found.emplace_back(i, partner[size_t(i - r.bLo)]);
        return longestAgreeing(found);
    }

    // A free row of a seat name that stands more than once is any row of
    // that name: its text names no one, so it anchors nothing (a booked
    // row is known by its person, whatever its name).
    void dropInterchangeable(const Range& r, std::vector<int>& partner)
    {
        Counts seats{size_t(r.bHi - r.bLo) + size_t(r.sHi - r.sLo)};
        for (int i = r.bLo; i < r.bHi; ++i) {
            Counts::Entry& entry = seats.at(m_baseKeys.of(KeyKind::Seat, i));
            entry.inBase = quint8(std::min(2, entry.inBase + 1));
        }
        for (int j = r.sLo; j < r.sHi; ++j) {
            Counts::Entry& entry = seats.at(m_sideKeys.of(KeyKind::Seat, j));
            entry.inSide = quint8(std::min(2, entry.inSide + 1));
        }
        for (int i = r.bLo; i < r.bHi; ++i) {
            if (partner[size_t(i - r.bLo)] < 0)
                continue;
            const RowList::Row row = m_base.rowAt(i);
            const bool booked =
                m_identity == Identity::SeatField &&
                (row.exact ? Rows::IsBooked(QStringView(*row.exact)) : Rows::IsBooked(row.bytes));
            const Counts::Entry& entry = seats.at(m_baseKeys.of(KeyKind::Seat, i));
            if (!booked && (entry.inBase > 1 || entry.inSide > 1))
                partner[size_t(i - r.bLo)] = -1;
        }
        m_baseKeys.release();
        m_sideKeys.release();
    }

    static std::vector<std::pair<int, int>> longestAgreeing(const std::vector<std::pair<int, int>>& found)
    {
        std::vector<int> tails;
        std::vector<int> previous(found.size(), -1);
        for (size_t k = 0; k < found.size(); ++k) {
            const auto at = std::lower_bound(tails.begin(), tails.end(), found[k].second,
                                             [&found](int t, int s) { return found[size_t(t)].second < s; });
            previous[k] = at == tails.begin() ? -1 : *(at - 1);
            if (at == tails.end())
                tails.push_back(int(k));
            else
                *at = int(k);
        }
        std::vector<std::pair<int, int>> run;
        for (int k = tails.empty() ? -1 : tails.back(); k >= 0; k = previous[size_t(k)])
            run.push_back(found[size_t(k)]);
        std::reverse(run.begin(), run.end());
        return run;
    }

    // As many rows on each side: each stands in the place of one. Otherwise
    // (a row renamed and another added or deleted beside it) the rows that
    // stand in the places of base rows are told by their likeness, order
    // kept: the longest run of the most alike pairs.
    void inPlace(const Range& r)
    {
        const int p = r.bHi - r.bLo;
        const int q = r.sHi - r.sLo;
        if (p == q) {
            for (int k = 0; k < p; ++k)
                pair(r.bLo + k, r.sLo + k);
            return;
        }
        if (qint64(p) * q > MostAlikeCells)
            return;
        std::vector<int> score(size_t(p + 1) * size_t(q + 1), 0);
        const auto at = [q](int i, int j) { return size_t(i) * size_t(q + 1) + size_t(j); };
        std::vector<int> likeness(size_t(p) * size_t(q), 0);
        for (int i = 1; i <= p; ++i)
            for (int j = 1; j <= q; ++j) {
                const int w = alike(r.bLo + i - 1, r.sLo + j - 1);
                likeness[size_t(i - 1) * size_t(q) + size_t(j - 1)] = w;
                score[at(i, j)] = std::max(
                    {score[at(i - 1, j)], score[at(i, j - 1)], w > 0 ? score[at(i - 1, j - 1)] + w : 0});
            }
        for (int i = p, j = q; i > 0 && j > 0;) {
            const int w = likeness[size_t(i - 1) * size_t(q) + size_t(j - 1)];
            if (w > 0 && score[at(i, j)] == score[at(i - 1, j - 1)] + w) {
                pair(r.bLo + i - 1, r.sLo + j - 1);
                --i;
                --j;
            } else if (score[at(i, j)] == score[at(i - 1, j)]) {
                --i;
            } else {
                --j;
            }
        }
    }

    // How alike two rows are: the start two seat names share, when it is at
    // least half the shorter name ("Posto 12A" and "Posto 12B"), and much
    // more for one person booked on both; 0 for rows not alike.
    int alike(int i, int j)
    {
        const QByteArrayView a = m_baseKeys.of(KeyKind::Seat, i);
        const QByteArrayView b = m_sideKeys.of(KeyKind::Seat, j);
        int w = 0;
        while (w < a.size() && w < b.size() && a[w] == b[w])
            ++w;
        if (w == 0 || 2 * w < std::min(a.size(), b.size()))
            w = 0;
        m_baseKeys.release();
        m_sideKeys.release();
        if (m_identity == Identity::SeatField) {
            const QString x = m_base.at(i);
            const QString y = m_side.at(j);
            if (Rows::IsBooked(x) && Rows::SplitBookingRow(x).person == Rows::SplitBookingRow(y).person)
                w += SamePerson;
        }
        return w;
    }

    static constexpr qint64 MostAlikeCells = 4096;
    static constexpr int SamePerson = 1000;

    const RowList& m_base;
    const RowList& m_side;
    Identity m_identity;
    Keys m_baseKeys;
    Keys m_sideKeys;
    RowMerge::Alignment& m_out;
    qint64 m_budget = 0;
};

// The rows of side taken from base's loaded block, which are base's rows by
// their very bytes: anchors known without comparing a row.
std::vector<Range> sharedAnchors(const RowList& base, const RowList& side, RowMerge::Alignment& out)
{
    std::vector<int> positionOfBlockRow(size_t(base.blockRows()), -1);
    for (int i = 0; i < base.count(); ++i)
        if (const int e = base.blockRowAt(i); e >= 0)
            positionOfBlockRow[size_t(e)] = i;
    std::vector<Range> gaps;
    int b = 0;
    int s = 0;
    for (int j = 0; j < side.count(); ++j) {
        const int e = side.blockRowAt(j);
        const int i = e >= 0 ? positionOfBlockRow[size_t(e)] : -1;
        if (i < b)
            continue;
        if (i > b || j > s)
            gaps.push_back({b, i, s, j});
        out.sideOf[size_t(i)] = j;
        out.baseOf[size_t(j)] = i;
        b = i + 1;
        s = j + 1;
    }
    if (b < base.count() || s < side.count())
        gaps.push_back({b, base.count(), s, side.count()});
    return gaps;
}

} // namespace

namespace RowMerge {

bool SameRow(const RowList& a, int i, const RowList& b, int j)
{
    if (a.sharesRowWith(i, b, j))
        return true;
    const RowList::Row x = a.rowAt(i);
    const RowList::Row y = b.rowAt(j);
    if (x.exact == nullptr && y.exact == nullptr)
        return withoutTrailingBlanks(x.bytes) == withoutTrailingBlanks(y.bytes);
    return withoutTrailingBlanks(a.at(i)) == withoutTrailingBlanks(b.at(j));
}

bool IdenticalRow(const RowList& a, int i, const RowList& b, int j)
{
    if (a.sharesRowWith(i, b, j))
        return true;
    const RowList::Row x = a.rowAt(i);
    const RowList::Row y = b.rowAt(j);
    if (x.exact || y.exact)
        return x.exact && y.exact && *x.exact == *y.exact;
    return x.bytes == y.bytes;
}

QByteArray SeatOf(const RowList& list, int position, Identity identity)
{
    Keys keys(list, identity);
    return keys.of(KeyKind::Seat, position).toByteArray();
}

int CountOfSeat(const RowList& list, QByteArrayView seat, Identity identity)
{
    Keys keys(list, identity);
    int count = 0;
    for (int i = 0; i < list.count(); ++i) {
        count += keys.of(KeyKind::Seat, i) == seat ? 1 : 0;
        keys.release();
    }
    return count;
}

bool RewrittenInPlace(const RowList& base, const RowList& side, Identity identity)
{
    if (side.count() != base.count())
        return false;
    if (side.sharesSourceWith(base))
        return true;
    Keys baseKeys(base, identity);
    Keys sideKeys(side, identity);
    std::vector<QByteArray> changed;
    for (int i = 0; i < base.count(); ++i) {
        if (SameRow(base, i, side, i))
            continue;
        const QByteArrayView seat = baseKeys.of(KeyKind::Seat, i);
        if (identity == Identity::WholeRow || seat != sideKeys.of(KeyKind::Seat, i))
            return false;
        changed.push_back(seat.toByteArray());
        baseKeys.release();
        sideKeys.release();
    }
    if (changed.empty())
        return true;
    // A changed row whose seat name repeats may have moved among the rows of
    // that name: only the alignment can tell.
    std::sort(changed.begin(), changed.end());
    if (std::adjacent_find(changed.begin(), changed.end()) != changed.end())
        return false;
    std::vector<bool> lengths(Rows::SeatWidth * 4 + 2, false);
    for (const QByteArray& seat : changed)
        lengths[std::min<size_t>(size_t(seat.size()), lengths.size() - 1)] = true;
    for (Keys* keys : {&baseKeys, &sideKeys}) {
        std::vector<int> seen(changed.size(), 0);
        const RowList& list = keys == &baseKeys ? base : side;
        for (int i = 0; i < list.count(); ++i) {
            const QByteArrayView seat = keys->of(KeyKind::Seat, i);
            if (lengths[std::min<size_t>(size_t(seat.size()), lengths.size() - 1)]) {
                const auto found =
                    std::lower_bound(changed.begin(), changed.end(), seat,
                                     [](const QByteArray& a, QByteArrayView b) { return a < b; });
                if (found != changed.end() && QByteArrayView(*found) == seat &&
                    ++seen[size_t(found - changed.begin())] > 1)
                    return false;
            }
            keys->release();
        }
    }
    return true;
}

Alignment Align(const RowList& base, const RowList& side, Identity identity)
{
    Alignment out;
    out.sideOf.assign(size_t(base.count()), -1);
    out.baseOf.assign(size_t(side.count()), -1);
    // Rows written over in place on screen are, by how they were made, the
    // rows at their places; so are rows that each keep their seat.
    if (side.rewrittenFrom(base) || RewrittenInPlace(base, side, identity)) {
        for (int i = 0; i < base.count(); ++i)
            out.sideOf[size_t(i)] = out.baseOf[size_t(i)] = i;
        return out;
    }
    std::vector<Range> ranges;
    if (side.sharesBlockWith(base))
        ranges = sharedAnchors(base, side, out);
    else
        ranges.push_back({0, base.count(), 0, side.count()});
    Aligner(base, side, identity, out).run(std::move(ranges));
    return out;
}

int OriginOf(const RowList& base, const RowList& side, int position, Identity identity)
{
    if (position < 0 || position >= side.count())
        return -1;
    if (side.rewrittenFrom(base))
        return position;
    return Align(base, side, identity).baseOf[size_t(position)];
}

std::vector<int> Follow(const RowList& before, const RowList& after, const std::vector<int>& positions,
                        Identity identity)
{
    std::vector<int> followed(positions.size(), -1);
    if (std::none_of(positions.begin(), positions.end(),
                     [&before](int p) { return p >= 0 && p < before.count(); }))
        return followed;
    const Alignment alignment = Align(before, after, identity);
    for (size_t k = 0; k < positions.size(); ++k)
        if (positions[k] >= 0 && positions[k] < before.count())
            followed[k] = alignment.sideOf[size_t(positions[k])];
    return followed;
}

} // namespace RowMerge
