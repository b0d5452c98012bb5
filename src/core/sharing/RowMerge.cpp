#include "RowMerge.h"

#include "core/files/Cp1252.h"
#include "core/rows/Rows.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>
#include <cstring>
#include <deque>
#include <map>
#include <numeric>
#include <set>
#include <unordered_map>

namespace {

using RowMerge::Identity;
using RowMerge::Key;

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

// The seat name of a row as key bytes. A row with exact text names its seat
// in code-page bytes when the name fits the code page, so it meets the same
// seat written in bytes; otherwise a NUL (which no row's bytes hold) and UTF-8.
QByteArrayView seatOf(const RowList::Row& row, Identity identity, std::vector<QByteArray>& owned)
{
    if (row.exact == nullptr) {
        const QByteArrayView bytes =
            identity == Identity::SeatField ? row.bytes.first(qMin<qsizetype>(Rows::SeatWidth, row.bytes.size()))
                                            : row.bytes;
        return Rows::TrimLine(bytes);
    }
    QStringView text(*row.exact);
    if (identity == Identity::SeatField)
        text = text.left(Rows::SeatWidth);
    const QString name = Rows::Trim(text);
    QByteArray bytes = Cp1252::Encode(name);
    if (Cp1252::Decode(bytes) != name)
        bytes = QByteArray(1, '\0') + name.toUtf8();
    // A QByteArray keeps its bytes where they are when the vector moves it.
    owned.push_back(std::move(bytes));
    return owned.back();
}

// Rows that name the same seat at each position: all that changed was
// written in place (bookings, cancellations), so positions are identities.
bool rewrittenInPlace(const RowList& base, const RowList& other, Identity identity)
{
    if (other.count() != base.count())
        return false;
    if (other.sharesSourceWith(base))
        return true;
    std::vector<QByteArray> owned;
    for (int i = 0; i < base.count(); ++i) {
        if (same(base, i, other, i))
            continue;
        if (identity == Identity::WholeRow ||
            seatOf(base.rowAt(i), identity, owned) != seatOf(other.rowAt(i), identity, owned))
            return false;
        owned.clear();
    }
    return true;
}

RowMerge::Contest contest(const RowList& mine, int mineRow, const RowList& theirs, int theirRow)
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

// The everyday case, row by row by position, without looking up a seat.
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
            RowMerge::Contest c = contest(mine, i, theirs, i);
            c.position = i;
            result.contested.append(c);
        }
    }
    return result;
}

} // namespace

namespace RowMerge {

// A seat name's hash: eight bytes at a time, since names are short and a
// million of them are hashed when a large list is indexed.
quint32 hashOf(QByteArrayView seat)
{
    quint64 h = 0x9E3779B97F4A7C15ULL ^ quint64(seat.size());
    const char* p = seat.data();
    qsizetype n = seat.size();
    for (; n >= 8; p += 8, n -= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 31;
    }
    quint64 word = 0;
    std::memcpy(&word, p, size_t(n));
    h = (h ^ word) * 0x94D049BB133111EBULL;
    h ^= h >> 29;
    return quint32(h ^ (h >> 32));
}

// A small set of seat names (views kept by the caller), looked up by hash.
class SeatSet {
public:
    void insert(QByteArrayView seat)
    {
        m_quick[quickKey(seat)] = true;
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        const quint32 hash = hashOf(seat);
        for (size_t slot = hash & m_mask;; slot = (slot + 1) & m_mask) {
            if (!m_slots[slot].used) {
                m_slots[slot] = {true, hash, seat};
                ++m_count;
                return;
            }
            if (m_slots[slot].hash == hash && m_slots[slot].seat == seat)
                return;
        }
    }
    bool contains(QByteArrayView seat, quint32 hash) const
    {
        if (m_slots.empty())
            return false;
        for (size_t slot = hash & m_mask;; slot = (slot + 1) & m_mask) {
            if (!m_slots[slot].used)
                return false;
            if (m_slots[slot].hash == hash && m_slots[slot].seat == seat)
                return true;
        }
    }
    size_t size() const { return m_count; }
    /// False for a seat certainly not in the set, told by its length and last
    /// byte without hashing it.
    bool mayContain(QByteArrayView seat) const { return m_quick[quickKey(seat)]; }

private:
    static size_t quickKey(QByteArrayView seat)
    {
        return (size_t(seat.size()) & 63) << 8 | (seat.isEmpty() ? 0 : static_cast<unsigned char>(seat.back()));
    }
    std::vector<bool> m_quick = std::vector<bool>(64 * 256, false);
    struct Slot {
        bool used = false;
        quint32 hash = 0;
        QByteArrayView seat;
    };
    void grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(std::max<size_t>(16, old.size() * 2), Slot{});
        m_mask = m_slots.size() - 1;
        m_count = 0;
        for (const Slot& slot : old)
            if (slot.used)
                insert(slot.seat);
    }
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
};

// Where each seat stands in a list: a hash table over row numbers (the first
// row of each seat name) and, per row, the next row of the same name and
// the row's occurrence. About 20 bytes a row; the seat names are read from
// the rows themselves when needed.
struct Index::Data {
    RowList list;
    Identity identity = Identity::SeatField;
    std::vector<quint32> table; // first row of a seat + 1; 0 for an empty slot
    quint32 mask = 0;
    std::map<int, QByteArray> exactSeats; // seats of rows holding exact text

    QByteArrayView seatAt(int row) const
    {
        const RowList::Row r = list.rowAt(row);
        if (r.exact == nullptr)
            return seatOf(r, identity, m_scratch);
        return exactSeats.at(row);
    }

    // A row's hash, the next row of its seat (-1: none) and its occurrence
    // (-1: a row left out of the index).
    quint32 hashAt(int row) const { return m_dense ? m_hashes[size_t(row)] : m_sparse.at(row).hash; }
    int nextAt(int row) const { return m_dense ? int(m_next[size_t(row)]) - 1 : m_sparse.at(row).next; }
    int occurrenceAt(int row) const
    {
        if (m_dense)
            return m_occurrence[size_t(row)];
        const auto found = m_sparse.find(row);
        return found == m_sparse.end() ? -1 : found->second.occurrence;
    }

    // The first row of seat, or -1.
    int firstOf(QByteArrayView seat, quint32 hash) const
    {
        if (table.empty())
            return -1;
        for (quint32 slot = hash & mask;; slot = (slot + 1) & mask) {
            const quint32 stored = table[slot];
            if (stored == 0)
                return -1;
            const int row = int(stored - 1);
            if (hashAt(row) == hash && seatAt(row) == seat)
                return row;
        }
    }

    // Every row, or only those whose seat is among only (then the rows of
    // the index are kept apart, a handful among a million).
    void build(const SeatSet* only)
    {
        const int n = list.count();
        m_dense = only == nullptr;
        if (m_dense) {
            m_hashes.assign(size_t(n), 0);
            m_next.assign(size_t(n), 0);
            m_occurrence.assign(size_t(n), -1);
        }
        std::vector<quint32> rows;
        rows.reserve(m_dense ? size_t(n) : 64);
        // One look at every row, in order: its seat's hash.
        for (int i = 0; i < n; ++i) {
            const RowList::Row row = list.rowAt(i);
            QByteArrayView seat;
            if (row.exact) {
                std::vector<QByteArray> owned;
                seat = seatOf(row, identity, owned);
                if (only && !only->mayContain(seat))
                    continue;
                seat = exactSeats.emplace(i, seat.toByteArray()).first->second;
            } else {
                seat = seatOf(row, identity, m_scratch);
                if (only && !only->mayContain(seat))
                    continue;
            }
            const quint32 hash = hashOf(seat);
            if (only && !only->contains(seat, hash))
                continue;
            if (m_dense)
                m_hashes[size_t(i)] = hash;
            else
                m_sparse[i].hash = hash;
            rows.push_back(quint32(i));
        }
        grow(rows.size());
        // Placed in the order of their slots, so that the table is walked
        // once instead of jumped about; rows of one seat keep their order.
        if (rows.size() > 4096)
            rows = inSlotOrder(std::move(rows));
        // Per first row of a seat, the last row of it so far.
        std::unordered_map<int, int> sparseTail;
        std::vector<quint32> denseTail(m_dense ? size_t(n) : 0, 0);
        for (const quint32 i : rows) {
            const quint32 hash = hashAt(int(i));
            quint32 slot = hash & mask;
            int first = -1;
            for (; table[slot] != 0; slot = (slot + 1) & mask) {
                const int stored = int(table[slot] - 1);
                if (hashAt(stored) == hash && seatAt(stored) == seatAt(int(i))) {
                    first = stored;
                    break;
                }
            }
            if (first < 0) {
                table[slot] = i + 1;
                setLink(int(i), 0, -1);
                if (m_dense)
                    denseTail[i] = i;
                else
                    sparseTail[int(i)] = int(i);
                continue;
            }
            const int end = m_dense ? int(denseTail[size_t(first)]) : sparseTail[first];
            setLink(int(i), occurrenceAt(end) + 1, -1);
            setLink(end, occurrenceAt(end), int(i));
            if (m_dense)
                denseTail[size_t(first)] = i;
            else
                sparseTail[first] = int(i);
        }
    }

    int find(QByteArrayView seat, int k) const
    {
        if (k < 0)
            return -1;
        int row = firstOf(seat, hashOf(seat));
        for (; row >= 0 && k > 0; --k)
            row = nextAt(row);
        return row;
    }

    int count(QByteArrayView seat) const
    {
        int n = 0;
        for (int row = firstOf(seat, hashOf(seat)); row >= 0; row = nextAt(row))
            ++n;
        return n;
    }

    Key keyAt(int position) const
    {
        if (position < 0 || position >= list.count())
            return {};
        return {seatAt(position).toByteArray(), occurrenceAt(position)};
    }

private:
    void setLink(int row, int occurrence, int next)
    {
        if (m_dense) {
            m_occurrence[size_t(row)] = occurrence;
            m_next[size_t(row)] = quint32(next + 1);
        } else {
            Sparse& entry = m_sparse[row];
            entry.occurrence = occurrence;
            entry.next = next;
        }
    }

    // Rows sorted by their home slot, stable: two passes of a counting sort.
    std::vector<quint32> inSlotOrder(std::vector<quint32> rows) const
    {
        std::vector<quint32> sorted(rows.size());
        for (const int shift : {0, 16}) {
            std::vector<quint32> counts(65537, 0);
            for (const quint32 i : rows)
                ++counts[(((hashAt(int(i)) & mask) >> shift) & 0xFFFF) + 1];
            for (size_t b = 1; b < counts.size(); ++b)
                counts[b] += counts[b - 1];
            for (const quint32 i : rows)
                sorted[counts[((hashAt(int(i)) & mask) >> shift) & 0xFFFF]++] = i;
            rows.swap(sorted);
        }
        return rows;
    }

    void grow(size_t wanted)
    {
        size_t size = 16;
        while (size < wanted * 2)
            size *= 2;
        table.assign(size, 0);
        mask = quint32(size - 1);
    }

    struct Sparse {
        quint32 hash = 0;
        int next = -1;
        int occurrence = -1;
    };
    bool m_dense = true;
    std::vector<quint32> m_hashes;
    std::vector<quint32> m_next; // the next row of the seat + 1; 0 for none
    std::vector<qint32> m_occurrence;
    std::unordered_map<int, Sparse> m_sparse;
    // Seats of rows without exact text are views into the rows; this only
    // ever holds what seatOf would own, which it never does for such rows.
    mutable std::vector<QByteArray> m_scratch;
};

namespace {

std::shared_ptr<Index::Data> makeIndex(const RowList& list, Identity identity,
                                       const SeatSet* only = nullptr)
{
    auto data = std::make_shared<Index::Data>();
    data->list = list;
    data->identity = identity;
    data->build(only);
    return data;
}

} // namespace

Index::Index(const RowList& list, Identity identity) : m_data(makeIndex(list, identity)) {}

int Index::find(const Key& key) const
{
    return m_data->find(key.seat, key.occurrence);
}

int Index::count(QByteArrayView seat) const
{
    return m_data->count(seat);
}

Key Index::keyAt(int position) const
{
    return m_data->keyAt(position);
}

Key KeyOf(const RowList& list, int position, Identity identity)
{
    if (position < 0 || position >= list.count())
        return {};
    std::vector<QByteArray> owned;
    const QByteArray seat = seatOf(list.rowAt(position), identity, owned).toByteArray();
    int occurrence = 0;
    for (int i = 0; i < position; ++i) {
        if (seatOf(list.rowAt(i), identity, owned) == QByteArrayView(seat))
            ++occurrence;
        owned.clear();
    }
    return {seat, occurrence};
}

QByteArray SeatOf(const RowList& list, int position, Identity identity)
{
    std::vector<QByteArray> owned;
    return seatOf(list.rowAt(position), identity, owned).toByteArray();
}

int Find(const RowList& list, const Key& key, Identity identity)
{
    if (key.isNull())
        return -1;
    std::vector<QByteArray> owned;
    int seen = 0;
    for (int i = 0; i < list.count(); ++i) {
        if (seatOf(list.rowAt(i), identity, owned) == QByteArrayView(key.seat) && seen++ == key.occurrence)
            return i;
        owned.clear();
    }
    return -1;
}

void Changes::addSeat(const QByteArray& name, const RowList& base, const std::vector<Source>& loaded,
                      const RowList& mine, const std::vector<Source>& shown, int changed)
{
    Seat seat;
    seat.name = name;
    const auto take = [this](const RowList& list, const Source& source) {
        Row row;
        row.row = m_rows.count();
        row.position = source.position;
        row.follows = source.follows;
        row.precedes = source.precedes;
        m_rows.appendFrom(list, source.position);
        return row;
    };
    for (const Source& source : loaded)
        seat.loaded.push_back(take(base, source));
    for (const Source& source : shown)
        seat.shown.push_back(take(mine, source));
    m_seats.push_back(std::move(seat));
    m_count += changed;
}

int Changes::addRow(QByteArrayView bytes, const QString* exact)
{
    const int row = m_rows.count();
    if (exact)
        m_rows.append(*exact);
    else
        m_rows.appendBytes(bytes);
    return row;
}

void Changes::addSeat(Seat seat, int changed)
{
    m_seats.push_back(std::move(seat));
    m_count += changed;
}

namespace {

// The content of a row as a hash key, equal where same() says equal.
QByteArray contentKey(const RowList& list, int position)
{
    const RowList::Row row = list.rowAt(position);
    if (row.exact == nullptr)
        return withoutTrailingBlanks(row.bytes).toByteArray();
    return QByteArray(1, '\0') + withoutTrailingBlanks(QStringView(*row.exact)).toUtf8();
}

// How the rows of one seat name on one side stand for those on another:
// of[x] is the row of ys standing for xs[x] (-1: deleted), extra the rows of
// ys standing for none (added), in order. Where both sides hold as many rows
// of the name, the k-th stands for the k-th (rows rewritten in place, as a
// booking does). Where one side has more, rows equal at the same place among
// the rows of that name are paired first, then equal rows in order (so that
// deleting one of several rows of a name deletes that row, not the last
// one), then the rest in order.
struct Pairing {
    std::vector<int> of;
    std::vector<int> extra;
};

Pairing pairRows(const RowList& xList, const std::vector<int>& xs, const RowList& yList, const std::vector<int>& ys)
{
    const size_t nx = xs.size();
    const size_t ny = ys.size();
    Pairing pairing;
    pairing.of.assign(nx, -1);
    if (nx == ny) {
        std::iota(pairing.of.begin(), pairing.of.end(), 0);
        return pairing;
    }
    std::vector<char> taken(ny, 0);
    for (size_t k = 0; k < std::min(nx, ny); ++k)
        if (same(xList, xs[k], yList, ys[k])) {
            pairing.of[k] = int(k);
            taken[k] = 1;
        }
    if (nx * ny <= 64) {
        for (size_t x = 0; x < nx; ++x)
            for (size_t y = 0; y < ny && pairing.of[x] < 0; ++y)
                if (!taken[y] && same(xList, xs[x], yList, ys[y])) {
                    pairing.of[x] = int(y);
                    taken[y] = 1;
                }
    } else {
        QHash<QByteArray, std::deque<int>> waiting;
        for (size_t y = 0; y < ny; ++y)
            if (!taken[y])
                waiting[contentKey(yList, ys[y])].push_back(int(y));
        for (size_t x = 0; x < nx; ++x) {
            if (pairing.of[x] >= 0)
                continue;
            const auto found = waiting.find(contentKey(xList, xs[x]));
            if (found == waiting.end() || found->empty())
                continue;
            pairing.of[x] = found->front();
            taken[size_t(found->front())] = 1;
            found->pop_front();
        }
    }
    size_t y = 0;
    for (size_t x = 0; x < nx; ++x) {
        if (pairing.of[x] >= 0)
            continue;
        while (y < ny && taken[y])
            ++y;
        if (y == ny)
            break;
        pairing.of[x] = int(y);
        taken[y] = 1;
    }
    for (size_t k = 0; k < ny; ++k)
        if (!taken[k])
            pairing.extra.push_back(int(k));
    return pairing;
}

int changedRows(const Pairing& pairing, const RowList& xList, const std::vector<int>& xs, const RowList& yList,
                const std::vector<int>& ys)
{
    int changed = int(pairing.extra.size());
    for (size_t x = 0; x < xs.size(); ++x)
        changed += pairing.of[x] < 0 || !same(xList, xs[x], yList, ys[size_t(pairing.of[x])]) ? 1 : 0;
    return changed;
}

std::vector<int> rowsOf(const Index::Data& index, QByteArrayView seat)
{
    std::vector<int> rows;
    const int n = index.count(seat);
    rows.reserve(size_t(n));
    for (int k = 0; k < n; ++k)
        rows.push_back(index.find(seat, k));
    return rows;
}

// One seat name whose rows differ: its rows on both sides, and how they pair.
struct Touched {
    QByteArrayView seat;
    std::vector<int> base;
    std::vector<int> mine;
    Pairing pairing;
};

// nextLoaded(j): the base row that followed the last loaded row before row
// j of mine. Added rows go back before it: rows another workstation added
// in that gap come first.
Changes collect(const RowList& base, const RowList& mine, Identity identity, const Index::Data& b,
                const Index::Data& m, std::vector<Touched>& touched, const std::function<int(int)>& nextLoaded)
{
    Changes changes(identity);
    for (const Touched& t : touched) {
        std::vector<Changes::Source> loaded;
        for (const int i : t.base)
            loaded.push_back({i, b.keyAt(i - 1), b.keyAt(i + 1)});
        std::vector<Changes::Source> shown;
        for (const int j : t.mine)
            shown.push_back({j, m.keyAt(j - 1), b.keyAt(nextLoaded(j))});
        changes.addSeat(t.seat.toByteArray(), base, loaded, mine, shown,
                        changedRows(t.pairing, base, t.base, mine, t.mine));
    }
    return changes;
}

// Bookings and cancellations only: the changed rows are found by position,
// and only their seats (and their neighbours', which place them) are looked
// up: in the index given, or in one made of those seats alone.
Changes diffInPlace(const RowList& base, const RowList& mine, Identity identity, const std::vector<int>& changed,
                    const Index::Data* given)
{
    if (changed.empty())
        return Changes(identity);
    std::shared_ptr<const Index::Data> made;
    if (!given) {
        std::vector<QByteArray> owned;
        SeatSet seats;
        for (const int i : changed)
            for (int k = std::max(0, i - 1); k <= std::min(base.count() - 1, i + 1); ++k)
                seats.insert(seatOf(base.rowAt(k), identity, owned));
        made = makeIndex(base, identity, &seats);
    }
    const Index::Data& b = given ? *given : *made;
    std::vector<Touched> touched;
    std::set<int> seen;
    for (const int i : changed) {
        const QByteArrayView seat = b.seatAt(i);
        const int first = b.find(seat, 0);
        if (!seen.insert(first).second)
            continue;
        Touched t;
        t.seat = seat;
        t.base = rowsOf(b, seat);
        t.mine = t.base; // rewritten in place
        t.pairing = pairRows(base, t.base, mine, t.mine);
        touched.push_back(std::move(t));
    }
    std::sort(touched.begin(), touched.end(),
              [](const Touched& x, const Touched& y) { return x.base.front() < y.base.front(); });
    // Rows keep their places: every row of mine stands for the base row there.
    return collect(base, mine, identity, b, b, touched, [](int j) { return j; });
}

Changes diffBySeat(const RowList& base, const RowList& mine, Identity identity, const Index::Data* given)
{
    std::shared_ptr<const Index::Data> made = given ? nullptr : makeIndex(base, identity);
    const Index::Data* b = given ? given : made.get();
    const std::shared_ptr<const Index::Data> m = makeIndex(mine, identity);
    std::vector<int> loadedOfMine(size_t(mine.count()), -1);
    std::vector<Touched> touched;
    const auto visit = [&](QByteArrayView seat) {
        Touched t;
        t.seat = seat;
        t.base = rowsOf(*b, seat);
        t.mine = rowsOf(*m, seat);
        bool alike = t.base.size() == t.mine.size();
        for (size_t k = 0; alike && k < t.base.size(); ++k)
            alike = same(base, t.base[k], mine, t.mine[k]);
        if (alike) {
            for (size_t k = 0; k < t.base.size(); ++k)
                loadedOfMine[size_t(t.mine[k])] = t.base[k];
            return;
        }
        t.pairing = pairRows(base, t.base, mine, t.mine);
        for (size_t x = 0; x < t.base.size(); ++x)
            if (t.pairing.of[x] >= 0)
                loadedOfMine[size_t(t.mine[size_t(t.pairing.of[x])])] = t.base[x];
        touched.push_back(std::move(t));
    };
    for (int i = 0; i < base.count(); ++i)
        if (b->occurrenceAt(i) == 0)
            visit(b->seatAt(i));
    for (int j = 0; j < mine.count(); ++j)
        if (m->occurrenceAt(j) == 0 && b->count(m->seatAt(j)) == 0)
            visit(m->seatAt(j));
    std::vector<int> nextLoaded(size_t(mine.count()), -1);
    for (int j = 0, last = -1; j < mine.count(); ++j) {
        nextLoaded[size_t(j)] = last + 1;
        if (loadedOfMine[size_t(j)] >= 0)
            last = loadedOfMine[size_t(j)];
    }
    return collect(base, mine, identity, *b, *m, touched, [&nextLoaded](int j) { return nextLoaded[size_t(j)]; });
}

// Where a row comes back into theirs: before the slot-th row of theirs
// (theirs.count() for the end).
struct Placement {
    int slot = 0;
    int row = -1; // of Changes::rows()
};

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
            if (mine < 0)
                m_deletedHere.emplace(Key{seat.name, int(x)}, &seat.loaded[x]);
            const bool theirsKept = t >= 0 && same(rows, before, m_theirs, t);
            if (mine < 0) {
                if (theirsKept)
                    m_removed.insert(t);
                else if (t >= 0)
                    addContest(contest(rows, -1, m_theirs, t), -1, t);
            } else if (t < 0) {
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
        if (!identical(m_theirs, t, m_changes.rows(), row))
            m_replaced[t] = row;
    }

    // Between the seat it followed and the next loaded seat, after what
    // theirs added there. A next seat that both sides deleted is passed over
    // to the one after it; where theirs lost both, at the end.
    int slotFor(const Changes::Row& row) const
    {
        const int n = m_theirs.count();
        const int f = row.follows.isNull() ? -1 : find(row.follows);
        const bool followsFound = row.follows.isNull() || f >= 0;
        Key next = row.precedes;
        int p = next.isNull() ? n : find(next);
        for (size_t steps = 0; p < 0 && steps <= m_deletedHere.size(); ++steps) {
            const auto deleted = m_deletedHere.find(next);
            if (deleted == m_deletedHere.end())
                break;
            next = deleted->second->precedes;
            p = next.isNull() ? n : find(next);
        }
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
        std::stable_sort(m_placed.begin(), m_placed.end(),
                         [](const Placement& a, const Placement& b) { return a.slot < b.slot; });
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

Changes DiffInPlace(const RowList& base, const RowList& mine, Identity identity, const std::vector<int>& positions,
                    const Index& baseIndex)
{
    return diffInPlace(base, mine, identity, positions, &baseIndex.data());
}

Changes Diff(const RowList& base, const RowList& mine, Identity identity, const Index* baseIndex)
{
    if (mine.sharesSourceWith(base))
        return Changes(identity);
    const Index::Data* given = baseIndex ? &baseIndex->data() : nullptr;
    std::vector<int> changed;
    if (const std::optional<std::vector<int>> rewritten = mine.rewrittenFrom(base)) {
        for (const int i : *rewritten)
            if (!same(base, i, mine, i))
                changed.push_back(i);
        // A rewrite that renames a seat moves it among the seats.
        bool renamed = false;
        std::vector<QByteArray> owned;
        for (const int i : changed)
            renamed = renamed || (identity == Identity::WholeRow ||
                                  seatOf(base.rowAt(i), identity, owned) != seatOf(mine.rowAt(i), identity, owned));
        if (!renamed)
            return diffInPlace(base, mine, identity, changed, given);
        return diffBySeat(base, mine, identity, given);
    }
    if (rewrittenInPlace(base, mine, identity)) {
        for (int i = 0; i < base.count(); ++i)
            if (!same(base, i, mine, i))
                changed.push_back(i);
        return diffInPlace(base, mine, identity, changed, given);
    }
    return diffBySeat(base, mine, identity, given);
}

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

Result Merge(const RowList& base, const RowList& mine, const RowList& theirs, Identity identity)
{
    if (rewrittenInPlace(base, mine, identity) && rewrittenInPlace(base, theirs, identity))
        return mergeInPlace(base, mine, theirs);
    return Apply(Diff(base, mine, identity), theirs);
}

bool SameRow(const RowList& a, int i, const RowList& b, int j)
{
    return same(a, i, b, j);
}

} // namespace RowMerge
