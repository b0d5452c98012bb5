/*
 * Writes a small SVG file, loads it through SvgIcon() and samples two pixels of the result at
 * three sizes: one where the picture draws and one where it draws nothing.
 */
#include "kit/SvgIcon.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

// The window icon is drawn from its SVG picture at whatever size is asked
// for, transparent where the picture draws nothing.
class TestSvgIcon : public QObject {
    Q_OBJECT
private slots:
    void drawnAtEverySize_data();
    void drawnAtEverySize();
};

void TestSvgIcon::drawnAtEverySize_data()
{
    QTest::addColumn<int>("side");
    QTest::newRow("16 px") << 16;
    QTest::newRow("48 px") << 48;
    QTest::newRow("256 px") << 256;
}

void TestSvgIcon::drawnAtEverySize()
{
    QFETCH(int, side);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("half.svg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The left half is red and the right half is left undrawn. The picture calls itself 10 by 10,
    // so each tested size needs scaling.
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
               R"(<rect x="0" y="0" width="5" height="10" fill="#ff0000"/></svg>)");
    // Closing writes out what is still buffered, so that SvgIcon() finds the whole picture.
    file.close();

    const QIcon icon = SvgIcon(path);
    QVERIFY(!icon.isNull());
    const QImage image = icon.pixmap(QSize(side, side)).toImage();
    QCOMPARE(image.size(), QSize(side, side));
    // The samples sit in the middle of each half, away from the blended edge: at 16 pixels the
    // edge is at x = 8 and the samples are at 4 and 12.
    QCOMPARE(image.pixelColor(side / 4, side / 2), QColor(Qt::red));
    QCOMPARE(image.pixelColor(3 * side / 4, side / 2).alpha(), 0);
}

QTEST_MAIN(TestSvgIcon)
#include "tst_svgicon.moc"
