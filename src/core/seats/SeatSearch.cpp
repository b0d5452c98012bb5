#include "SeatSearch.h"

#include "core/files/Cp1252.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline char16_t fold(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

inline unsigned char foldByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// The row folds on the fly: a million rows are searched without a copy each.
bool matchesAt(const char16_t* row, const char16_t* folded, qsizetype length)
{
    for (qsizetype k = 1; k < length; ++k) {
        if (fold(row[k]) != folded[k])
            return false;
    }
    return true;
}

// The searched text as the rows' own bytes. Folding touches A-Z only, so the
// folded text's bytes are the folded bytes of a matching row.
class BytePattern {
public:
    explicit BytePattern(const QString& folded) : m_folded(folded)
    {
        m_bytes = Cp1252::Encode(folded);
        // A character the code page cannot carry can only be in a row that
        // keeps its exact text; in bytes it would be a '?'.
        m_encodable = m_bytes.size() == folded.size();
        for (qsizetype i = 0; m_encodable && i < folded.size(); ++i)
            m_encodable = !(m_bytes.at(i) == '?' && folded.at(i) != QLatin1Char('?'));
    }

    bool isEmpty() const { return m_folded.isEmpty(); }
    bool encodable() const { return m_encodable; }
    const QString& folded() const { return m_folded; }
    qsizetype size() const { return m_bytes.size(); }

    bool matchesAt(const char* data) const
    {
        for (qsizetype k = 0; k < m_bytes.size(); ++k)
            if (foldByte(static_cast<unsigned char>(data[k])) != static_cast<unsigned char>(m_bytes[k]))
                return false;
        return true;
    }

    bool containedIn(QByteArrayView row) const
    {
        for (qsizetype i = 0; i + m_bytes.size() <= row.size(); ++i)
            if (matchesAt(row.data() + i))
                return true;
        return false;
    }

    // The next offset in [from, size - pattern size] where the first two
    // bytes match, sixteen offsets at a time; size when there is none. A
    // small letter matches its capital too: (byte | 0x20) is the small
    // letter exactly for the two.
    qsizetype nextCandidate(const char* data, qsizetype from, qsizetype size) const
    {
        const qsizetype last = size - m_bytes.size();
        const auto at = [this](int k) { return static_cast<unsigned char>(m_bytes[k]); };
        const auto caseBit = [](unsigned char c) -> unsigned char {
            return (c >= 'a' && c <= 'z') ? 0x20 : 0;
        };
        const unsigned char c0 = at(0);
        const unsigned char m0 = caseBit(c0);
        const bool two = m_bytes.size() > 1;
        const unsigned char c1 = two ? at(1) : 0;
        const unsigned char m1 = two ? caseBit(c1) : 0;
        qsizetype i = from;
#if defined(__SSE2__)
        const __m128i want0 = _mm_set1_epi8(char(c0));
        const __m128i bit0 = _mm_set1_epi8(char(m0));
        const __m128i want1 = _mm_set1_epi8(char(c1));
        const __m128i bit1 = _mm_set1_epi8(char(m1));
        // Offsets i..i+15 need bytes up to i+16 for the second byte.
        for (; i + 16 <= last; i += 16) {
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            __m128i hit = _mm_cmpeq_epi8(_mm_or_si128(b0, bit0), want0);
            if (two) {
                const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
                hit = _mm_and_si128(hit, _mm_cmpeq_epi8(_mm_or_si128(b1, bit1), want1));
            }
            const int mask = _mm_movemask_epi8(hit);
            if (mask != 0)
                return i + qCountTrailingZeroBits(quint32(mask));
        }
#endif
        for (; i <= last; ++i) {
            if ((static_cast<unsigned char>(data[i]) | m0) == c0 &&
                (!two || (static_cast<unsigned char>(data[i + 1]) | m1) == c1))
                return i;
        }
        return size;
    }

private:
    QString m_folded;
    QByteArray m_bytes;
    bool m_encodable = true;
};

// A row that lies outside the loaded block, read alone.
bool rowMatches(const RowList& rows, int position, const BytePattern& pattern)
{
    if (const QString* exact = rows.exactAt(position))
        return SeatSearch::Contains(*exact, pattern.folded());
    return pattern.encodable() && pattern.containedIn(rows.bytesAt(position));
}

// The first row of [from, to) holding the text, or -1.
int firstMatch(const RowList& rows, int from, int to, const BytePattern& pattern)
{
    if (pattern.isEmpty())
        return -1;
    int position = from;
    while (position < to) {
        const RowList::Stretch stretch = rows.stretchAt(position, to);
        if (stretch.count == 0) {
            if (rowMatches(rows, position, pattern))
                return position;
            ++position;
            continue;
        }
        if (pattern.encodable()) {
            const RowList::Span* begin = stretch.spans;
            const RowList::Span* end = stretch.spans + stretch.count;
            qsizetype at = 0;
            while ((at = pattern.nextCandidate(stretch.data, at, stretch.size)) < stretch.size) {
                // Most candidates fail within a few bytes; only a match is
                // placed in its row (the last starting at or before it), and
                // kept if it does not run past the row's end.
                if (pattern.matchesAt(stretch.data + at)) {
                    const quint32 offset = quint32(at + stretch.base);
                    const auto startsAfter = [](quint32 value, const RowList::Span& span) {
                        return value < span.start;
                    };
                    const RowList::Span* row = std::upper_bound(begin, end, offset, startsAfter) - 1;
                    if (qsizetype(offset) + pattern.size() <= qsizetype(row->start) + row->length)
                        return stretch.first + int(row - stretch.spans);
                }
                ++at;
            }
        }
        position += stretch.count;
    }
    return -1;
}

} // namespace

namespace SeatSearch {

QString FoldAZ(QStringView text)
{
    QString folded = text.toString();
    for (QChar& c : folded)
        c = QChar(fold(c.unicode()));
    return folded;
}

bool Contains(QStringView row, QStringView folded)
{
    const qsizetype length = folded.size();
    if (length == 0 || row.size() < length)
        return false;
    const auto* r = reinterpret_cast<const char16_t*>(row.utf16());
    const auto* f = reinterpret_cast<const char16_t*>(folded.utf16());
    const char16_t first = f[0];
    const qsizetype last = row.size() - length;
    for (qsizetype i = 0; i <= last; ++i) {
        if (fold(r[i]) == first && matchesAt(r + i, f, length))
            return true;
    }
    return false;
}

int Step(const RowList& rows, int selected, const QString& typed, QString& remembered)
{
    const int count = rows.count();
    if (count == 0)
        return -1;
    if (selected < 0 || selected >= count)
        selected = 0;
    const QString folded = FoldAZ(typed);
    const bool repeated = folded == remembered;
    remembered = folded;
    const BytePattern pattern(folded);
    const int start = repeated ? selected : 0;
    if (!repeated && firstMatch(rows, start, start + 1, pattern) == start)
        return start;
    // After the start row to the end, then from the top round to the start row.
    int found = firstMatch(rows, start + 1, count, pattern);
    if (found < 0)
        found = firstMatch(rows, 0, start + 1, pattern);
    return found < 0 ? selected : found;
}

QString& RememberedText()
{
    static QString text;
    return text;
}

} // namespace SeatSearch
