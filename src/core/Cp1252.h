#pragma once

#include <QByteArray>
#include <QString>

/// The Windows-1252 code page, the "ANSI" code page of the list files.
namespace Cp1252 {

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
