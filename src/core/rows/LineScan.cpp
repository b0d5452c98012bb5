#include "LineScan.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELMORA_X86 1
#endif

namespace {

constexpr int BlockSize = 64;

// Marks count blocks of 64 bytes: for each, one bit a byte up to CR (0x0D)
// and one bit a byte above 0x20.
using Marker = void (*)(const char* bytes, int count, quint64* controls, quint64* text);

#if defined(VELMORA_X86)

void markSse2(const char* bytes, int count, quint64* controls, quint64* text)
{
    const __m128i controlLimit = _mm_set1_epi8(0x0D);
    const __m128i blankLimit = _mm_set1_epi8(0x20);
    for (int b = 0; b < count; ++b) {
        quint64 c = 0;
        quint64 t = 0;
        for (int part = 0; part < BlockSize / 16; ++part) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 64 * b + 16 * part));
            const int control = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, controlLimit), v));
            const int blank = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, blankLimit), v));
            c |= quint64(quint32(control)) << (16 * part);
            t |= quint64(quint32(~blank & 0xFFFF)) << (16 * part);
        }
        controls[b] = c;
        text[b] = t;
    }
}

__attribute__((target("avx2"))) inline quint64 atMostAvx2(__m256i low, __m256i high, __m256i limit)
{
    const quint32 l = quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(low, limit), low)));
    const quint32 h = quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(high, limit), high)));
    return quint64(l) | quint64(h) << 32;
}

__attribute__((target("avx2"))) void markAvx2(const char* bytes, int count, quint64* controls, quint64* text)
{
    const __m256i controlLimit = _mm256_set1_epi8(0x0D);
    const __m256i blankLimit = _mm256_set1_epi8(0x20);
    for (int b = 0; b < count; ++b) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 64 * b));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 64 * b + 32));
        controls[b] = atMostAvx2(low, high, controlLimit);
        text[b] = ~atMostAvx2(low, high, blankLimit);
    }
}

__attribute__((target("avx512f,avx512bw"))) void markAvx512(const char* bytes, int count, quint64* controls,
                                                            quint64* text)
{
    const __m512i controlLimit = _mm512_set1_epi8(0x0D);
    const __m512i blankLimit = _mm512_set1_epi8(0x20);
    for (int b = 0; b < count; ++b) {
        const __m512i v = _mm512_loadu_si512(bytes + 64 * b);
        controls[b] = _mm512_cmple_epu8_mask(v, controlLimit);
        text[b] = _mm512_cmpgt_epu8_mask(v, blankLimit);
    }
}

// The widest the processor has, at most widest bytes.
Marker chooseMarker(int widest = 64)
{
    __builtin_cpu_init();
    if (widest >= 64 && __builtin_cpu_supports("avx512bw"))
        return &markAvx512;
    if (widest >= 32 && __builtin_cpu_supports("avx2"))
        return &markAvx2;
    return &markSse2;
}

int widthOf(Marker marker)
{
    return marker == &markAvx512 ? 64 : marker == &markAvx2 ? 32 : 16;
}

#else

void markBytes(const char* bytes, int count, quint64* controls, quint64* text)
{
    for (int b = 0; b < count; ++b) {
        quint64 c = 0;
        quint64 t = 0;
        for (int i = 0; i < BlockSize; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[64 * b + i]);
            c |= quint64(byte <= 0x0D) << i;
            t |= quint64(byte > 0x20) << i;
        }
        controls[b] = c;
        text[b] = t;
    }
}

Marker chooseMarker(int = 64)
{
    return &markBytes;
}

int widthOf(Marker)
{
    return 1;
}

#endif

Marker mark = chooseMarker();

// The bits from bit n on (none from 64 on, all below 0).
constexpr quint64 from(qsizetype n)
{
    return n >= BlockSize ? 0 : n <= 0 ? ~quint64(0) : ~quint64(0) << n;
}

bool onlyNuls(const char* data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        if (data[i] != 0)
            return false;
    return true;
}

} // namespace

// The line under way ends at lineEnd, bit of block of the run at runAt: its
// row is what the trim keeps, found from the marks of the run (and what the
// runs before showed), or, when it keeps nothing, the empty row where the
// line ends (as Text::TrimBytes has it).
__attribute__((always_inline)) inline void LineScan::endLine(const char* data, qsizetype lineEnd,
                                                             qsizetype runAt, int block, int bit)
{
    const qsizetype blockAt = runAt + qsizetype(block) * BlockSize;
    qsizetype end = -1;
    // Mostly the row's last kept byte is in the block of its line end.
    if (const quint64 t = m_text[block] & ~from(bit) & from(m_lineStart - blockAt)) {
        end = blockAt + BlockSize - std::countl_zero(t);
    } else {
        end = m_textEnd;
        const int first = m_lineStart > runAt ? int((m_lineStart - runAt) / BlockSize) : 0;
        for (int b = block - 1; b >= first; --b) {
            if (const quint64 u = m_text[b] & from(m_lineStart - (runAt + qsizetype(b) * BlockSize))) {
                end = runAt + qsizetype(b) * BlockSize + BlockSize - std::countl_zero(u);
                break;
            }
        }
    }
    qsizetype begin = m_textBegin;
    if (begin < 0 && end >= 0) {
        // Mostly a row starts at its line's start.
        begin = m_lineStart;
        while (static_cast<unsigned char>(data[begin]) <= 0x20)
            ++begin;
    }
    if (m_index.size() == m_index.capacity())
        m_index.reserve(m_index.size() + m_index.size() / 8 + 1024);
    if (begin < 0)
        m_index.push_back({quint32(lineEnd), 0});
    else
        m_index.push_back({quint32(begin), quint32(end - begin)});
    m_textBegin = m_textEnd = -1;
}

// The line under way goes on past the run: what its part in the run keeps.
void LineScan::carry(qsizetype runAt, int count)
{
    const int first = m_lineStart > runAt ? int((m_lineStart - runAt) / BlockSize) : 0;
    const auto kept = [&](int b) {
        return m_text[b] & from(m_lineStart - (runAt + qsizetype(b) * BlockSize));
    };
    for (int b = count - 1; b >= first; --b) {
        if (const quint64 t = kept(b)) {
            m_textEnd = runAt + qsizetype(b) * BlockSize + BlockSize - std::countl_zero(t);
            break;
        }
    }
    for (int b = first; m_textBegin < 0 && b < count; ++b) {
        if (const quint64 t = kept(b))
            m_textBegin = runAt + qsizetype(b) * BlockSize + std::countr_zero(t);
    }
}

void LineScan::blocks(const char* data, qsizetype size, qsizetype at, int count, const char* source)
{
    mark(source, count, m_controls, m_text);
    for (int b = 0; b < count; ++b) {
        const qsizetype blockAt = at + qsizetype(b) * BlockSize;
        // Controls before the line under way (the LF of a CR LF that closed
        // the block before) are that line's.
        quint64 controls = m_controls[b] & from(m_lineStart - blockAt);
        while (controls != 0) {
            const int k = std::countr_zero(controls);
            controls &= controls - 1;
            const qsizetype end = blockAt + k;
            const char c = data[end];
            if (c != '\n' && c != '\r' && c != '\0')
                continue; // another control: a blank inside the line
            if (c == '\0') {
                // A line cut by the NUL counts when it holds anything at all.
                if (end > m_lineStart)
                    endLine(data, end, at, b, k);
                m_nul = end;
                return;
            }
            endLine(data, end, at, b, k);
            m_lineStart = end + 1;
            if (c == '\r' && m_lineStart < size && data[m_lineStart] == '\n') {
                ++m_lineStart;
                controls &= ~(quint64(1) << ((k + 1) & (BlockSize - 1)));
            }
        }
    }
    carry(at, count);
}

void LineScan::feed(const char* data, qsizetype available)
{
    // A block is scanned once the byte after it is there: a CR at its end
    // may be the first half of a CR LF.
    while (m_nul < 0 && m_at + BlockSize < available) {
        const int count = int(qMin<qsizetype>(Run, (available - 1 - m_at) / BlockSize));
        blocks(data, available, m_at, count, data + m_at);
        m_at += qsizetype(count) * BlockSize;
    }
}

bool LineScan::finish(const char* data, qsizetype size)
{
    while (m_nul < 0 && m_at + BlockSize <= size) {
        const int count = int(qMin<qsizetype>(Run, (size - m_at) / BlockSize));
        blocks(data, size, m_at, count, data + m_at);
        m_at += qsizetype(count) * BlockSize;
    }
    if (m_nul < 0 && m_at < size) {
        // A short last block, filled up with blanks that are no controls.
        char padded[BlockSize];
        std::memset(padded, ' ', sizeof padded);
        std::memcpy(padded, data + m_at, size_t(size - m_at));
        blocks(data, size, m_at, 1, padded);
        m_at = size;
    }
    if (m_nul >= 0)
        return onlyNuls(data + m_nul, size - m_nul);
    if (m_lineStart < size)
        endLine(data, size, m_at, 0, 0); // the runs carried the whole line
    return true;
}

int LineScan::UseVectorWidthForTesting(int widest)
{
    mark = chooseMarker(widest > 0 ? widest : 64);
    return widthOf(mark);
}
