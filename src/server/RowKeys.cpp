/*
 * Numbers the rows of a list by seat name in one pass with a counter for each name: rows A, B, A
 * get A 1, B 1, A 2.
 */
#include "RowKeys.h"

#include "core/rows/Rows.h"

#include <string_view>
#include <unordered_map>

namespace Server {

QByteArrayView SeatOf(ListKind kind, QByteArrayView row)
{
    row = Rows::TrimLine(row);
    if (kind == ListKind::Event && row.size() > Rows::SeatWidth)
        row = row.first(Rows::SeatWidth);
    // Trimmed once more, because the cut at the seat width can leave blanks at the end.
    return Rows::TrimLine(row);
}

std::vector<RowKey> RowKeys(ListKind kind, const RowList& rows)
{
    const int count = rows.count();
    std::vector<RowKey> keys;
    keys.reserve(size_t(count));
    std::unordered_map<std::string_view, int> seen;
    seen.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const QByteArrayView seat = SeatOf(kind, rows.bytesAt(i));
        const int occurrence = ++seen[std::string_view(seat.data(), size_t(seat.size()))];
        keys.push_back({seat, occurrence});
    }
    return keys;
}

} // namespace Server
