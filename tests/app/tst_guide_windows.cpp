#include "app/WindowGallery.h"
#include "core/content/GuideBook.h"

#include <QSet>
#include <QTest>

// The guide pictures every window of the program once, and only windows the
// program has: a window added without its place in the guide fails here (and
// stops the guide from being built).
class TestGuideWindows : public QObject {
    Q_OBJECT
private slots:
    void everyWindowHasItsPicture();
};

void TestGuideWindows::everyWindowHasItsPicture()
{
    QStringList windows;
    for (const WindowGallery::Entry& entry : WindowGallery::Entries())
        windows.append(entry.name);
    QStringList pictured;
    for (const GuideFigure& figure : GuideBook::Figures())
        pictured.append(figure.window);
    QCOMPARE(QSet<QString>(pictured.begin(), pictured.end()).size(), pictured.size());
    windows.sort();
    pictured.sort();
    QCOMPARE(pictured, windows);
}

QTEST_MAIN(TestGuideWindows)
#include "tst_guide_windows.moc"
