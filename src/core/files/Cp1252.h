#pragma once

#include <QByteArray>
#include <QString>

#include <array>

/// The Windows-1252 code page, the "ANSI" code page of the list files.
namespace Cp1252 {

// Bytes 0x80-0x9F. The undefined ones map to their own code so that they
// round-trip byte for byte.
inline constexpr std::array<char16_t, 32> HighCharacters = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

/// The character of one byte.
inline char16_t CharOf(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? HighCharacters[byte - 0x80] : char16_t(byte);
}

/// Decodes bytes one character each; the five bytes the code page leaves
/// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+0081 … so they survive a
/// round trip, as they do on Windows.
QString Decode(const char* data, qsizetype size);
inline QString Decode(const QByteArray& bytes)
{
    return Decode(bytes.constData(), bytes.size());
}

/// Appends the encoded text to out. A character the code page cannot hold
/// becomes '?' (a surrogate pair counts as one character).
void EncodeAppend(QStringView text, QByteArray& out);
QByteArray Encode(QStringView text);

} // namespace Cp1252
