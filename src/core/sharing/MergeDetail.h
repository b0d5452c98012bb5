#pragma once

// What the merge's own files share: the seat of a row, the seat index's
// insides, and how rows are compared and paired. Not for use outside
// core/sharing.

#include "core/sharing/RowMerge.h"

#include <QByteArray>
#include <QByteArrayView>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace RowMerge::Detail {

QByteArrayView withoutTrailingBlanks(QByteArrayView row);
QStringView withoutTrailingBlanks(QStringView row);
/// Rows equal but for trailing blanks.
bool same(const RowList& a, int i, const RowList& b, int j);
/// The very same row, trailing blanks included.
bool identical(const RowList& a, int i, const RowList& b, int j);
/// The seat name of a row as key bytes (see SeatIndex.h); owned keeps the
/// bytes of a name made from exact text.
QByteArrayView seatOf(const RowList::Row& row, Identity identity, std::vector<QByteArray>& owned);
/// A seat name's hash.
quint32 hashOf(QByteArrayView seat);
Contest contest(const RowList& mine, int mineRow, const RowList& theirs, int theirRow);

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
} // namespace RowMerge::Detail

namespace RowMerge {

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
            return Detail::seatOf(r, identity, m_scratch);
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
    void build(const Detail::SeatSet* only)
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
                seat = Detail::seatOf(row, identity, owned);
                if (only && !only->mayContain(seat))
                    continue;
                seat = exactSeats.emplace(i, seat.toByteArray()).first->second;
            } else {
                seat = Detail::seatOf(row, identity, m_scratch);
                if (only && !only->mayContain(seat))
                    continue;
            }
            const quint32 hash = Detail::hashOf(seat);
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
        int row = firstOf(seat, Detail::hashOf(seat));
        for (; row >= 0 && k > 0; --k)
            row = nextAt(row);
        return row;
    }

    int count(QByteArrayView seat) const
    {
        int n = 0;
        for (int row = firstOf(seat, Detail::hashOf(seat)); row >= 0; row = nextAt(row))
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

} // namespace RowMerge

namespace RowMerge::Detail {

std::shared_ptr<Index::Data> makeIndex(const RowList& list, Identity identity, const SeatSet* only = nullptr);
/// The rows of a seat name in index's list, in order.
std::vector<int> rowsOf(const Index::Data& index, QByteArrayView seat);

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

Pairing pairRows(const RowList& xList, const std::vector<int>& xs, const RowList& yList, const std::vector<int>& ys);

} // namespace RowMerge::Detail
