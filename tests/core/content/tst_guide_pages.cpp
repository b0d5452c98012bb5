#include "core/content/GuideBook.h"

#include <QTest>

namespace {

// Chapters of so many lines, each line 10 high, one after the other.
QList<GuideLine> Body(const QList<int>& chapters)
{
    QList<GuideLine> lines;
    double top = 0;
    for (int count : chapters) {
        for (int i = 0; i < count; ++i) {
            lines.append({top, 10, i == 0});
            top += 10;
        }
    }
    return lines;
}

} // namespace

// How the guide's body is cut into pages.
class TestGuidePages : public QObject {
    Q_OBJECT
private slots:
    void pageStarts_data();
    void pageStarts();
    void linesFitWhole();
};

void TestGuidePages::pageStarts_data()
{
    QTest::addColumn<QList<int>>("chapters"); // lines of each chapter, heading included
    QTest::addColumn<double>("pageHeight");
    QTest::addColumn<QList<qsizetype>>("starts");
    QTest::newRow("one short chapter") << QList<int>{5} << 100.0 << QList<qsizetype>{0};
    QTest::newRow("every chapter opens a page") << QList<int>{5, 3, 4} << 100.0 << QList<qsizetype>{0, 5, 8};
    QTest::newRow("a full chapter fills its page") << QList<int>{10, 2} << 100.0 << QList<qsizetype>{0, 10};
    QTest::newRow("three lines over: left as they are") << QList<int>{13} << 100.0 << QList<qsizetype>{0, 10};
    QTest::newRow("two lines over take one more along") << QList<int>{12} << 100.0 << QList<qsizetype>{0, 9};
    QTest::newRow("one line over takes two more along")
        << QList<int>{11, 4} << 100.0 << QList<qsizetype>{0, 8, 11};
    QTest::newRow("only the chapter's last page moves")
        << QList<int>{21} << 100.0 << QList<qsizetype>{0, 10, 18};
    QTest::newRow("a chapter shorter than the rule stays whole")
        << QList<int>{2, 2} << 100.0 << QList<qsizetype>{0, 2};
    QTest::newRow("no lines") << QList<int>{} << 100.0 << QList<qsizetype>{};
}

void TestGuidePages::pageStarts()
{
    QFETCH(QList<int>, chapters);
    QFETCH(double, pageHeight);
    QFETCH(QList<qsizetype>, starts);
    QCOMPARE(GuideBook::PageStarts(Body(chapters), pageHeight), starts);
}

// A line whose bottom would pass the page's end goes to the next page,
// whatever space the lines before it took.
void TestGuidePages::linesFitWhole()
{
    const QList<GuideLine> lines{{0, 30, true},   {40, 12, false},  {60, 12, false}, {75, 12, false},
                                 {90, 12, false}, {105, 12, false}, {120, 12, false}};
    QCOMPARE(GuideBook::PageStarts(lines, 100), (QList<qsizetype>{0, 4}));
}

QTEST_APPLESS_MAIN(TestGuidePages)
#include "tst_guide_pages.moc"
