#include "kit/ScreenFit.h"

#include <QTest>

// The size a window designed for one size takes on a screen with so much
// room: as designed when it fits, else bounded with room for the scroll
// bars its inside then needs.
class TestScreenFit : public QObject {
    Q_OBJECT
private slots:
    void fittedSize_data();
    void fittedSize();
};

void TestScreenFit::fittedSize_data()
{
    QTest::addColumn<QSize>("design");
    QTest::addColumn<QSize>("room");
    QTest::addColumn<QSize>("fitted");
    const int bar = 16;
    QTest::newRow("fits") << QSize(388, 405) << QSize(1362, 738) << QSize(388, 405);
    QTest::newRow("fits exactly") << QSize(683, 384) << QSize(683, 384) << QSize(683, 384);
    QTest::newRow("too tall: a bar down") << QSize(388, 405) << QSize(681, 352) << QSize(388 + bar, 352);
    QTest::newRow("too wide: a bar across") << QSize(710, 339) << QSize(681, 700) << QSize(681, 339 + bar);
    QTest::newRow("too wide and too tall") << QSize(1016, 713) << QSize(681, 352) << QSize(681, 352);
    // The bar down takes the last of the width: a bar across comes with it.
    QTest::newRow("the bar down brings one across")
        << QSize(670, 572) << QSize(681, 352) << QSize(681, 352);
}

void TestScreenFit::fittedSize()
{
    QFETCH(QSize, design);
    QFETCH(QSize, room);
    QFETCH(QSize, fitted);
    QCOMPARE(ScreenFit::Fitted(design, room, 16), fitted);
}

QTEST_GUILESS_MAIN(TestScreenFit)
#include "tst_screenfit.moc"
