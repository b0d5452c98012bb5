/*
 * Checks how ReportLayout spreads a number of rows, a title and a footer over pages. The title
 * takes space on page 0 alone, rows run on from page to page, and the footer follows the last row
 * or moves to a further page when it no longer fits. Pages and rows are counted from 0, and
 * rowTop() takes the row's index in the whole report, not on its page.
 */
#include "core/content/ReportLayout.h"

#include <QTest>

class TestLayout : public QObject {
    Q_OBJECT
private slots:
    void pages_data();
    void pages();
    void rowsFillEveryPageInOrder_data();
    void rowsFillEveryPageInOrder();
    void bandHeight_data();
    void bandHeight();
    void bandContinuesAtTopOfNextPage();
};

void TestLayout::pages_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("rowsOnFirst");
    QTest::addColumn<int>("rowsOnLastRowPage");
    QTest::addColumn<int>("footerPage");
    // 190 mm of page: 53 rows below the 8 mm title, 56 on a page of its own;
    // the 10-unit padding and the 8 mm footer follow the last row.
    QTest::newRow("one row") << 1 << 1 << 1 << 1 << 0;
    QTest::newRow("footer still fits") << 50 << 1 << 50 << 50 << 0;
    QTest::newRow("footer pushed over") << 51 << 2 << 51 << 51 << 1;
    QTest::newRow("first page full") << 53 << 2 << 53 << 53 << 1;
    QTest::newRow("one row over") << 54 << 2 << 53 << 1 << 1;
    QTest::newRow("second page full") << 109 << 3 << 53 << 56 << 2;
    // After the 53 rows of page 0, 946 remain: 16 pages of 56 take 896, and the last 50 share page
    // 17 with the footer.
    QTest::newRow("999 seats") << 999 << 18 << 53 << 50 << 17;
    QTest::newRow("no rows") << 0 << 1 << 0 << 0 << 0;
}

void TestLayout::pages()
{
    QFETCH(int, rows);
    QFETCH(int, pages);
    QFETCH(int, rowsOnFirst);
    QFETCH(int, rowsOnLastRowPage);
    QFETCH(int, footerPage);
    const ReportLayout layout(rows);
    QCOMPARE(layout.pageCount(), pages);
    QCOMPARE(layout.rowsOn(0).count, rowsOnFirst);
    QCOMPARE(layout.footerPage(), footerPage);
    // The last page may hold the footer alone, as with 51 rows, so the last page that has rows
    // must be searched for. With no rows at all it stays 0.
    int lastRowPage = 0;
    for (int page = 0; page < layout.pageCount(); ++page)
        lastRowPage = layout.rowsOn(page).count > 0 ? page : lastRowPage;
    QCOMPARE(layout.rowsOn(lastRowPage).count, rowsOnLastRowPage);
    QVERIFY(layout.footerTop() + ReportLayout::FooterHeight <= ReportLayout::PageHeight);
    QVERIFY(ReportLayout::hasTitle(0));
    QVERIFY(!ReportLayout::hasTitle(1));
}

void TestLayout::rowsFillEveryPageInOrder_data()
{
    QTest::addColumn<int>("rows");
    for (int rows : {1, 53, 54, 999, 100000})
        QTest::addRow("%d rows", rows) << rows;
}

void TestLayout::rowsFillEveryPageInOrder()
{
    QFETCH(int, rows);
    const ReportLayout layout(rows);
    // Running total of the rows placed so far. Each page must start exactly there, which rules out
    // gaps and repeats.
    qsizetype next = 0;
    for (int page = 0; page < layout.pageCount(); ++page) {
        const ReportLayout::PageRows onPage = layout.rowsOn(page);
        QCOMPARE(onPage.first, next);
        next += onPage.count;
        if (onPage.count == 0)
            continue;
        QCOMPARE(onPage.top, page == 0 ? ReportLayout::TitleHeight : 0.0);
        const double lastBottom = layout.rowTop(page, next - 1) + ReportLayout::LineHeight;
        // The small allowance absorbs rounding in the sums of line heights.
        QVERIFY2(lastBottom <= ReportLayout::PageHeight + 1e-6, qPrintable(QString::number(page)));
    }
    QCOMPARE(next, qsizetype(rows));
    QVERIFY(layout.footerTop() >= 0);
    // A footer on a page without rows has no last row to be measured from.
    if (layout.rowsOn(layout.footerPage()).count > 0) {
        const double lastBottom = layout.rowTop(layout.footerPage(), rows - 1) + ReportLayout::LineHeight;
        QCOMPARE(layout.footerTop(), lastBottom + ReportLayout::BandPadding);
    }
}

void TestLayout::bandHeight_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("height");
    // The two heights differ by 39 rows, or 500.058, which makes 12.822 a row plus a fixed 10 of
    // padding.
    QTest::newRow("one row") << 1 << 22.822;
    QTest::newRow("40 rows") << 40 << 522.88;
}

void TestLayout::bandHeight()
{
    QFETCH(int, rows);
    QFETCH(double, height);
    QCOMPARE(ReportLayout(rows).dataBandHeight(), height);
}

void TestLayout::bandContinuesAtTopOfNextPage()
{
    const ReportLayout layout(60);
    QCOMPARE(layout.rowTop(0, 0), ReportLayout::TitleHeight);
    QCOMPARE(layout.rowTop(0, 52), ReportLayout::TitleHeight + 52 * ReportLayout::LineHeight);
    // Row 53 is the first on page 1. QCOMPARE is relative for doubles, so an expected 0.0 allows
    // no rounding error.
    QCOMPARE(layout.rowTop(1, 53), 0.0);
    QCOMPARE(layout.rowTop(1, 59), 6 * ReportLayout::LineHeight);
    QCOMPARE(layout.footerPage(), 1);
    QCOMPARE(layout.footerTop(), 7 * ReportLayout::LineHeight + ReportLayout::BandPadding);
}

QTEST_APPLESS_MAIN(TestLayout)
#include "tst_layout.moc"
