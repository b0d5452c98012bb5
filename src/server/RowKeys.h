#pragma once

#include "core/rows/RowList.h"
#include "core/store/ListRef.h"

#include <QByteArrayView>
#include <QLatin1StringView>

#include <vector>

namespace Server {

/// The name a row is known by, taken from the row as the loader reads it
/// (trimmed): its characters 1-50, trimmed, for an event; the whole row for
/// the seat list. A row kept with its blanks has the key of its loaded form.
QByteArrayView SeatOf(ListKind kind, QByteArrayView row);

/// A row's identity in its list: its seat and, since a name may repeat, which
/// occurrence of that name it is (1 for the first).
struct RowKey {
    QByteArrayView seat; // into the list's own bytes
    int occurrence = 1;
};
/// The keys of every row, in order; valid while rows is.
std::vector<RowKey> RowKeys(ListKind kind, const RowList& rows);

} // namespace Server
