#pragma once

#include <QTest>

/// Types text key by key, accented letters included (QTest::keyClicks
/// takes ASCII only). Qt's key codes for Latin-1 letters are their
/// upper-case code points.
inline void TypeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c),
                                Qt::NoModifier);
    }
}
