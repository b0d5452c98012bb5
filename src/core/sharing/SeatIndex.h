#pragma once

#include "core/rows/RowList.h"

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

/// Seats as the merge knows them: a row's identity is its seat name,
/// numbered by occurrence where a name repeats (the second "Posto 1" of a
/// list is ("Posto 1", 1)).
namespace RowMerge {

/// What names a seat: the seat field (characters 1-50) of an event's rows,
/// or the whole row of the master seat list, whose rows are seat names.
enum class Identity { SeatField, WholeRow };

/// A seat: its name as Windows-1252 bytes, trimmed (or, for a name the code
/// page cannot hold, a NUL followed by its UTF-8), and which of the rows of
/// that name it is. A null key (occurrence -1) names no seat.
struct Key {
    QByteArray seat;
    int occurrence = -1;
    bool isNull() const { return occurrence < 0; }
    friend bool operator==(const Key& a, const Key& b)
    {
        return a.occurrence == b.occurrence && a.seat == b.seat;
    }
};

/// The key of the row at position of list (one look at the rows before it).
Key KeyOf(const RowList& list, int position, Identity identity);
/// The seat name of the row at position of list, as a key holds it.
QByteArray SeatOf(const RowList& list, int position, Identity identity);
/// Where the seat of key stands in list, or -1: one look at the rows, no index.
int Find(const RowList& list, const Key& key, Identity identity);

/// Where a seat stands in a list, by seat: one look at every row, then a
/// hash look-up per seat.
class Index {
public:
    Index(const RowList& list, Identity identity);
    /// The position of the seat, or -1.
    int find(const Key& key) const;
    /// The rows of list that hold that seat name.
    int count(QByteArrayView seat) const;
    Key keyAt(int position) const;

    struct Data; // shared with the merge, which indexes only the seats it needs
    const Data& data() const { return *m_data; }

private:
    std::shared_ptr<const Data> m_data;
};

} // namespace RowMerge
