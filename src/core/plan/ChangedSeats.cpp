/*
 * Tells whether a shown row differs from the loaded row of its seat. The first question after a
 * reset compares the two lists: where the shown list was only written over in place, rows are
 * matched by position, otherwise by seat name and occurrence. The result is kept between
 * questions, so the caller must report each later change through rewritten or forget.
 */
#include "ChangedSeats.h"

#include "core/plan/PlanBinding.h"

#include <QHash>

#include <algorithm>

namespace {

bool sameRow(const RowList& a, int i, const RowList& b, int j)
{
    if (a.sharesRowWith(i, b, j))
        return true;
    const RowList::Row x = a.rowAt(i);
    const RowList::Row y = b.rowAt(j);
    if (x.bytes != y.bytes)
        return false;
    // exact has to be there in both rows or in neither before its contents are compared.
    if (!x.exact || !y.exact)
        return !x.exact && !y.exact;
    return *x.exact == *y.exact;
}

size_t seatHash(const RowList& rows, int position)
{
    return qHash(PlanBinding::SeatOf(rows.bytesAt(position)));
}

} // namespace

void ChangedSeats::forget()
{
    m_mode = Mode::Unknown;
    m_rewritten.clear();
    m_loadedOf.clear();
    m_seatHash.clear();
    m_pending.clear();
}

void ChangedSeats::rewritten(int position)
{
    // In place, the rows written over are read off the list again at once;
    // by seat, a booking keeps the seat and so its loaded row.
    if (m_mode == Mode::InPlace)
        m_mode = Mode::Unknown;
    else if (m_mode == Mode::BySeat)
        m_pending.push_back(position);
}

void ChangedSeats::look(const RowList& loaded, const RowList& shown)
{
    if (std::optional<std::vector<int>> rewritten = shown.rewrittenFrom(loaded)) {
        m_mode = Mode::InPlace;
        m_rewritten = std::move(*rewritten);
        return;
    }
    m_mode = Mode::BySeat;
    m_pending.clear();
    // Keys point into the two lists, which stay as they are meanwhile.
    const auto key = [](QByteArrayView seat) { return QByteArray::fromRawData(seat.data(), seat.size()); };
    QHash<QByteArray, int> seen;
    QHash<std::pair<QByteArray, int>, int> loadedRows;
    loadedRows.reserve(loaded.count());
    for (int i = 0; i < loaded.count(); ++i) {
        const QByteArray name = key(PlanBinding::SeatOf(loaded.bytesAt(i)));
        // The count tells apart rows of one name: the second A1 shown is looked up as A1 with 1
        // and finds the second A1 loaded.
        loadedRows.insert({name, seen[name]++}, i);
    }
    seen.clear();
    m_loadedOf.assign(size_t(shown.count()), -1);
    m_seatHash.assign(size_t(shown.count()), 0);
    for (int i = 0; i < shown.count(); ++i) {
        const QByteArrayView seat = PlanBinding::SeatOf(shown.bytesAt(i));
        const QByteArray name = key(seat);
        m_loadedOf[size_t(i)] = loadedRows.value({name, seen[name]++}, -1);
        m_seatHash[size_t(i)] = qHash(seat);
    }
}

bool ChangedSeats::isChanged(const RowList& loaded, const RowList& shown, int position)
{
    if (position < 0 || position >= shown.count())
        return false;
    if (m_mode == Mode::BySeat) {
        // A rename moves the row to another seat: everything is looked at again.
        for (const int rewritten : std::exchange(m_pending, {}))
            if (size_t(rewritten) >= m_seatHash.size() ||
                m_seatHash[size_t(rewritten)] != seatHash(shown, rewritten))
                m_mode = Mode::Unknown;
        // A count that no longer matches means rows came or went, so the table would point at the
        // wrong rows.
        if (m_loadedOf.size() != size_t(shown.count()))
            m_mode = Mode::Unknown;
    }
    if (m_mode == Mode::Unknown)
        look(loaded, shown);
    if (m_mode == Mode::InPlace) {
        if (!std::binary_search(m_rewritten.begin(), m_rewritten.end(), position))
            return false;
        // A row written over and then put back as it was loaded does not count as changed.
        return !sameRow(shown, position, loaded, position);
    }
    const int was = m_loadedOf[size_t(position)];
    // -1 is a seat with no loaded row, as one added or renamed here.
    return was < 0 || !sameRow(shown, position, loaded, was);
}
