/*
 * Counts the booked and free rows of a seat list. A full count walks the list, taking loaded rows
 * a stretch at a time and the others singly. The tally keeps the loaded rows with their summary,
 * so later calls look again only at rewritten positions, and it falls back to the full count when
 * the lists cannot be compared.
 */
#include "SeatSummary.h"

#include "core/rows/Rows.h"

namespace {

bool bookedAt(const RowList& rows, int position)
{
    // A character outside the code page may stand for two in the bytes (a
    // surrogate pair becomes one '?'): count on the text.
    if (const QString* exact = rows.exactAt(position))
        return Rows::IsBooked(*exact);
    return Rows::IsBooked(rows.bytesAt(position));
}

} // namespace

SeatSummary SeatSummary::Of(const RowList& rows)
{
    SeatSummary summary;
    summary.total = rows.count();
    int position = 0;
    while (position < summary.total) {
        const RowList::Stretch stretch = rows.stretchAt(position, summary.total);
        if (stretch.count == 0) {
            summary.booked += bookedAt(rows, position) ? 1 : 0;
            ++position;
            continue;
        }
        constexpr int ahead = 16; // rows whose person field is fetched before it is read
        for (int k = 0; k < stretch.count; ++k) {
            if (k + ahead < stretch.count) {
                const RowList::Span& later = stretch.spans[k + ahead];
                if (later.length > Rows::PersonOffset)
                    __builtin_prefetch(stretch.data + (later.start - stretch.base) + Rows::PersonOffset);
            }
            // start and base share one origin: with base 1000 and start 1119, the row begins 119
            // bytes into data.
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

SeatSummary SeatTally::of(const RowList& rows)
{
    std::optional<std::vector<int>> positions;
    if (m_loaded)
        positions = rows.rewrittenFrom(*m_loaded);
    if (!positions) {
        m_loaded = rows.loadedRows();
        if (m_loaded)
            positions = rows.rewrittenFrom(*m_loaded);
        if (!positions) {
            // Rows inserted or removed: counted whole, nothing kept.
            m_loaded.reset();
            return SeatSummary::Of(rows);
        }
        m_loadedSummary = SeatSummary::Of(*m_loaded);
    }
    SeatSummary summary = m_loadedSummary;
    // Each position adds its new state minus its old: 40 booked at loading, two since booked and
    // one freed give 41.
    for (const int position : *positions)
        summary.booked += int(bookedAt(rows, position)) - int(bookedAt(*m_loaded, position));
    summary.free = summary.total - summary.booked;
    return summary;
}

void SeatTally::forget()
{
    // The summary can stay: without m_loaded, the next call recomputes it before reading it.
    m_loaded.reset();
}
