/*
 * Converts between Windows-1252 bytes and UTF-16 text. Decoding widens the bytes as Latin-1 and
 * then corrects 0x80-0x9F from HighCharacters; encoding looks characters up in a reverse table
 * built from the same array, so the two directions agree. Both take plain ASCII in blocks before
 * falling back to single characters.
 */
#include "Cp1252.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Reverse of HighCharacters, indexed by UTF-16 unit. The first loop leaves out 0x80-0x9F, and of
// these only the five undefined codes get an entry from the second: U+0081 gives 0x81, while
// U+0080 stays 0 and is written as '?'.
struct EncodeTable {
    // 0 means "not representable"; NUL itself is handled before the lookup.
    std::array<unsigned char, 65536> bytes{};
    EncodeTable()
    {
        for (int c = 0; c < 0x100; ++c) {
            if (c < 0x80 || c >= 0xA0)
                bytes[c] = static_cast<unsigned char>(c);
        }
        for (int i = 0; i < 32; ++i)
            bytes[Cp1252::HighCharacters[i]] = static_cast<unsigned char>(0x80 + i);
    }
};

const EncodeTable& encodeTable()
{
    static const EncodeTable table;
    return table;
}

} // namespace

namespace Cp1252 {

QString Decode(const char* data, qsizetype size)
{
    QString text = QString::fromLatin1(data, size);
    // Latin-1 and Windows-1252 differ only in 0x80-0x9F: patch those few,
    // skipping plain ASCII eight bytes at a time.
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        if (word & 0x8080808080808080ULL)
            break;
    }
    if (i == size)
        return text;
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    // Starts at the block that holds the first high byte, or at the tail of fewer than eight.
    for (; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        if ((b & 0xE0) == 0x80)
            out[i] = Cp1252::HighCharacters[b - 0x80];
    }
    return text;
}

void EncodeAppend(QStringView text, QByteArray& out)
{
    const auto& table = encodeTable().bytes;
    const qsizetype start = out.size();
    // One byte per UTF-16 unit is the most the text can need. A surrogate pair takes two units but
    // yields one '?', so n can fall behind i, and the surplus is cut off at the end.
    out.resize(start + text.size());
    char* dst = out.data() + start;
    qsizetype n = 0;
    const qsizetype size = text.size();
    const char16_t* src = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i < size; ++i) {
#if defined(__SSE2__)
        // Sixteen ASCII characters at a time: the common case by far.
        while (i + 16 <= size) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8));
            const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
            const __m128i any = _mm_and_si128(_mm_or_si128(low, high), nonAscii);
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF)
                break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n), _mm_packus_epi16(low, high));
            n += 16;
            i += 16;
        }
#endif
        while (i + 4 <= size) {
            quint64 word;
            std::memcpy(&word, src + i, 8);
            if (word & 0xFF80FF80FF80FF80ULL)
                break;
            const quint32 packed = quint32((word & 0xFF) | ((word >> 8) & 0xFF00) |
                                           ((word >> 16) & 0xFF0000) | ((word >> 24) & 0xFF000000));
            std::memcpy(dst + n, &packed, 4);
            n += 4;
            i += 4;
        }
        // The blocks above may have used up the text, so i must be checked again before src[i] is
        // read.
        if (i >= size)
            break;
        const char16_t c = src[i];
        if (c == 0) {
            dst[n++] = 0;
            continue;
        }
        const unsigned char b = table[c];
        if (b != 0) {
            dst[n++] = static_cast<char>(b);
            continue;
        }
        dst[n++] = '?';
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;
    }
    out.resize(start + n);
}

QByteArray Encode(QStringView text)
{
    QByteArray out;
    EncodeAppend(text, out);
    return out;
}

} // namespace Cp1252
