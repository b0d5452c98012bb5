#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstring>

/// The one trim every text of Velmora's files gets: every character up to
/// U+0020 goes from both ends (a no-break space stays). On a file's own
/// Windows-1252 bytes it is the same rule, since the bytes up to 0x20 are
/// exactly those characters.
namespace Text {

/// The trimmed part of a file's bytes.
inline QByteArrayView TrimBytes(QByteArrayView line)
{
    qsizetype b = 0;
    qsizetype e = line.size();
    while (b < e && static_cast<unsigned char>(line[b]) <= 0x20)
        ++b;
    // Fields are padded with spaces: a row may end in a hundred of them.
    constexpr quint64 spaces = 0x2020202020202020ULL;
    while (e - b >= 8) {
        quint64 word;
        std::memcpy(&word, line.data() + e - 8, 8);
        if (word != spaces)
            break;
        e -= 8;
    }
    while (e > b && static_cast<unsigned char>(line[e - 1]) <= 0x20)
        --e;
    return line.sliced(b, e - b);
}

/// Removes every character up to U+0020 from both ends (a no-break space stays).
inline QString Trim(QStringView text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text[b].unicode() <= 0x20)
        ++b;
    while (e > b && text[e - 1].unicode() <= 0x20)
        --e;
    return text.mid(b, e - b).toString();
}

/// A count and its noun agreeing in number: "1 " + one, otherwise the count
/// and many ("0 " + many too, as a count of none reads). The caller gives
/// both forms, in its own language.
inline QString Counted(qint64 count, QStringView one, QStringView many)
{
    QString text = QString::number(count) + QLatin1Char(' ');
    text += count == 1 ? one : many;
    return text;
}

} // namespace Text
