#include "LineScan.h"

#include "core/files/Text.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int BlockSize = 64;

// One bit a byte of a block for each byte up to CR (0x0D): the line ends and
// NUL are among them, so the text between is passed over 64 bytes at a time.
quint64 controlsOf(const char* block)
{
    quint64 mask = 0;
#if defined(__SSE2__)
    const __m128i limit = _mm_set1_epi8(0x0D);
    for (int part = 0; part < BlockSize / 16; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, limit), bytes);
        mask |= quint64(quint32(_mm_movemask_epi8(low))) << (16 * part);
    }
#else
    for (int i = 0; i < BlockSize; ++i)
        mask |= quint64(static_cast<unsigned char>(block[i]) <= 0x0D) << i;
#endif
    return mask;
}

bool onlyNuls(const char* data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        if (data[i] != 0)
            return false;
    return true;
}

} // namespace

inline void LineScan::addRow(const char* data, qsizetype textEnd)
{
    if (m_index.size() == m_index.capacity())
        m_index.reserve(m_index.size() + m_index.size() / 8 + 1024);
    const QByteArrayView row = Text::TrimBytes(QByteArrayView(data + m_lineStart, textEnd - m_lineStart));
    m_index.push_back({quint32(row.data() - data), quint32(row.size())});
}

// The block [at, at + length) of the text data[0, size).
void LineScan::block(const char* data, qsizetype size, qsizetype at, int length)
{
    quint64 controls;
    if (length == BlockSize) {
        controls = controlsOf(data + at);
    } else {
        // A short last block, filled up with bytes that are no controls.
        char padded[BlockSize];
        std::memset(padded, ' ', sizeof padded);
        std::memcpy(padded, data + at, size_t(length));
        controls = controlsOf(padded);
    }
    // The LF of a CR LF that closed the previous block belongs to that line.
    if (m_lineStart > at)
        controls &= ~quint64(1);
    while (controls != 0) {
        const int k = std::countr_zero(controls);
        controls &= controls - 1;
        const qsizetype end = at + k;
        const char c = data[end];
        if (c == '\n') {
            addRow(data, end);
            m_lineStart = end + 1;
        } else if (c == '\r') {
            addRow(data, end);
            m_lineStart = end + 1;
            if (m_lineStart < size && data[m_lineStart] == '\n') {
                ++m_lineStart;
                controls &= ~(quint64(1) << ((k + 1) & (BlockSize - 1)));
            }
        } else if (c == '\0') {
            // A line cut by the NUL counts when it holds anything at all.
            if (end > m_lineStart)
                addRow(data, end);
            m_nul = end;
            return;
        }
    }
}

void LineScan::feed(const char* data, qsizetype available)
{
    // A block is scanned once the byte after it is there: a CR at its end
    // may be the first half of a CR LF.
    while (m_nul < 0 && m_at + BlockSize < available) {
        block(data, available, m_at, BlockSize);
        m_at += BlockSize;
    }
}

bool LineScan::finish(const char* data, qsizetype size)
{
    while (m_nul < 0 && m_at < size) {
        const int length = int(qMin<qsizetype>(BlockSize, size - m_at));
        block(data, size, m_at, length);
        m_at += length;
    }
    if (m_nul >= 0)
        return onlyNuls(data + m_nul, size - m_nul);
    if (m_lineStart < size)
        addRow(data, size);
    return true;
}
