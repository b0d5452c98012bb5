/*
 * Turns Windows-1252 bytes into UTF-8 by looking up each byte from 0x80 up in a table of
 * ready-made sequences, while ASCII passes unchanged.
 */
#include "Utf8Bytes.h"

#include "core/files/Cp1252.h"

#include <QString>

#include <array>
#include <cstring>

namespace {

// Four bytes of room per entry are enough: a single QChar takes at most three in UTF-8. 0x80, the
// euro sign, is stored as E2 82 AC with size 3.
struct Table {
    std::array<std::array<char, 4>, 256> bytes{};
    std::array<quint8, 256> sizes{};
    Table()
    {
        for (int b = 0; b < 256; ++b) {
            const QByteArray utf8 = QString(QChar(Cp1252::CharOf(static_cast<unsigned char>(b)))).toUtf8();
            sizes[size_t(b)] = quint8(utf8.size());
            std::memcpy(bytes[size_t(b)].data(), utf8.constData(), size_t(utf8.size()));
        }
    }
};

const Table& table()
{
    static const Table made;
    return made;
}

} // namespace

namespace Utf8Bytes {

void AppendCp1252(QByteArrayView bytes, QByteArray& out)
{
    const Table& t = table();
    const char* data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype ascii = 0;
    // Leading ASCII goes over in one append; a text without higher bytes never enters the loop
    // below.
    while (ascii < size && static_cast<unsigned char>(data[ascii]) < 0x80)
        ++ascii;
    out.append(data, ascii);
    for (qsizetype i = ascii; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        if (b < 0x80)
            out.append(data[i]);
        else
            out.append(t.bytes[b].data(), t.sizes[b]);
    }
}

char* WriteCp1252(QByteArrayView bytes, char* out)
{
    const Table& t = table();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            *out++ = c;
        } else {
            std::memcpy(out, t.bytes[b].data(), t.sizes[b]);
            out += t.sizes[b];
        }
    }
    return out;
}

} // namespace Utf8Bytes
