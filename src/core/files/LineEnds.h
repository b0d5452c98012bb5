#pragma once

#include <QtAlgorithms>
#include <QtGlobal>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/// The one rule for where lines end in Velmora's files: CR LF, LF and CR each
/// end a line, and a last line without an end is a line too when it holds
/// anything. Used on a file's own bytes and on decoded text alike.
namespace LineEnds {

namespace Detail {

// The first position from i holding a code up to CR (0x0D): line ends and
// NUL are among them, so the plain text between is skipped without a look
// at each character.
inline qsizetype NextControl(const char* data, qsizetype size, qsizetype i)
{
#if defined(__SSE2__)
    const __m128i limit = _mm_set1_epi8(0x0D);
    for (; i + 16 <= size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(block, limit), block));
        if (mask != 0)
            return i + qCountTrailingZeroBits(quint32(mask));
    }
#endif
    for (; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) <= 0x0D)
            return i;
    return size;
}

inline qsizetype NextControl(const char16_t* data, qsizetype size, qsizetype i)
{
    for (; i < size; ++i)
        if (data[i] <= 0x0D)
            return i;
    return size;
}

} // namespace Detail

/// Calls line(begin, textEnd, end) for each line of the text, in order: its
/// text is [begin, textEnd), its own line end [textEnd, end). With StopAtNul
/// a NUL ends the text (a line cut by it still counts). Returns where the
/// text ended: the NUL, or size.
template <bool StopAtNul = false, class Char, class Line>
qsizetype Split(const Char* data, qsizetype size, Line&& line)
{
    qsizetype start = 0;
    qsizetype i = 0;
    for (;;) {
        i = Detail::NextControl(data, size, i);
        if (i >= size)
            break;
        const Char c = data[i];
        if (c == Char('\r') || c == Char('\n')) {
            const qsizetype end =
                i + ((c == Char('\r') && i + 1 < size && data[i + 1] == Char('\n')) ? 2 : 1);
            line(start, i, end);
            i = start = end;
        } else if (StopAtNul && c == Char(0)) {
            if (i > start)
                line(start, i, i);
            return i;
        } else {
            ++i;
        }
    }
    if (start < size)
        line(start, size, size);
    return size;
}

/// How many lines Split finds in the text (no NUL looked for).
template <class Char> qsizetype Count(const Char* data, qsizetype size)
{
    qsizetype lines = 0;
    Split(data, size, [&lines](qsizetype, qsizetype, qsizetype) { ++lines; });
    return lines;
}

} // namespace LineEnds
