#pragma once

#include <QString>
#include <QStringView>

/// The one trim every text of Velmora's files gets.
namespace Text {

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

} // namespace Text
