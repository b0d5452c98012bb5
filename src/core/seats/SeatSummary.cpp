#include "SeatSummary.h"

#include "core/rows/Rows.h"

SeatSummary SeatSummary::Of(const RowList& rows)
{
    SeatSummary summary;
    summary.total = rows.count();
    int position = 0;
    while (position < summary.total) {
        const RowList::Stretch stretch = rows.stretchAt(position, summary.total);
        if (stretch.count == 0) {
            // A character outside the code page may stand for two in the
            // bytes (a surrogate pair becomes one '?'): count on the text.
            if (const QString* exact = rows.exactAt(position))
                summary.booked += Rows::IsBooked(*exact) ? 1 : 0;
            else {
                const QByteArrayView row = rows.bytesAt(position);
                summary.booked += Rows::IsBooked(row) ? 1 : 0;
            }
            ++position;
            continue;
        }
        constexpr int ahead = 16; // rows whose person field is fetched before it is read
        for (int k = 0; k < stretch.count; ++k) {
            if (k + ahead < stretch.count) {
                const RowList::Span& later = stretch.spans[k + ahead];
                if (later.length > 52)
                    __builtin_prefetch(stretch.data + (later.start - stretch.base) + 52);
            }
            const RowList::Span& span = stretch.spans[k];
            summary.booked +=
                Rows::IsBooked(QByteArrayView(stretch.data + (span.start - stretch.base), span.length)) ? 1
                                                                                                        : 0;
        }
        position += stretch.count;
    }
    summary.free = summary.total - summary.booked;
    return summary;
}
