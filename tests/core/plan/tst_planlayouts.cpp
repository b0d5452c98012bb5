/*
 * Checks the ready-made seat plans and the grid operations under them without any window. A layout
 * is built from a numbered seat list, then either turned into strings, so that a whole grid
 * compares with a short drawing, or probed cell by cell where the grid is large. The layouts are
 * tested first, for shape, seat order and size limits. The last two tests change a plan by
 * inserting, removing and setting cells, and rely on the same drawing to show where everything
 * moved.
 */
#include "core/plan/PlanLayouts.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Counts from 1, so the number in a seat's name is its place in the list; a count of 0 gives an
// empty list.
QStringList Numbered(int count)
{
    QStringList seats;
    for (int i = 1; i <= count; ++i)
        seats.append(u"Posto %1"_s.arg(i));
    return seats;
}

// The plan as one string a row: "label|cells", a cell being the seat's
// number, "." for an empty cell and "(x)" for a mark, so a layout reads as
// it looks.
QStringList Drawn(const SeatPlan& plan)
{
    QStringList lines;
    for (int r = 0; r < plan.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < plan.columnCount(); ++c) {
            const SeatPlan::Cell& cell = plan.at(r, c);
            // Marks are asked for before seats and keep their whole text in brackets; a seat loses
            // its "Posto " prefix, so "Posto 12" is drawn as 12.
            if (cell.kind == SeatPlan::CellKind::Mark)
                cells.append(u"("_s + cell.text + u")"_s);
            else if (cell.isSeat())
                cells.append(QString(cell.text).remove(u"Posto "_s));
            else
                cells.append(u"."_s);
        }
        lines.append(plan.label(r) + u"|"_s + cells.join(u' '));
    }
    return lines;
}

} // namespace

// The ready layouts give the grids they promise, seats taken in list order.
class TestPlanLayouts : public QObject {
    Q_OBJECT
private slots:
    void coachOf53Seats()
    {
        // Twelve rows of four make 48 places and the back row adds five, hence 53; the front row
        // of marks brings the grid to 14 rows.
        const SeatPlan coach = PlanLayouts::Coach(12, Numbered(53));
        QCOMPARE(coach.rowCount(), 14);
        QCOMPARE(coach.columnCount(), 5);
        QCOMPARE(coach.seatCount(), 53);
        QCOMPARE(PlanLayouts::CoachPlaces(12), 53);
        const QStringList drawn = Drawn(coach);
        // The front row has no label, so its drawing starts with the bar itself.
        QCOMPARE(drawn.first(), u"|(Autista) . . . (Porta)"_s);
        QCOMPARE(drawn.at(1), u"1|1 2 . 3 4"_s);
        // Eleven rows of four come before row 12, so it starts at seat 45.
        QCOMPARE(drawn.at(12), u"12|45 46 . 47 48"_s);
        QCOMPARE(drawn.last(), u"13|49 50 51 52 53"_s);
        // Every row but the front and back has the aisle in the middle.
        for (int r = 1; r <= 12; ++r)
            QVERIFY(coach.at(r, 2).isEmpty());
    }

    void coachWithFewerSeatsLeavesPlacesEmpty()
    {
        const SeatPlan coach = PlanLayouts::Coach(12, Numbered(10));
        QCOMPARE(coach.seatCount(), 10);
        // Two rows use up seats 1 to 8, row 3 takes the last two, and its other places stay in the
        // grid as empty cells.
        QCOMPARE(Drawn(coach).at(3), u"3|9 10 . . ."_s);
        QCOMPARE(coach.rowCount(), 14);
    }

    void hallOf20RowsOf30WithTwoAisles()
    {
        const SeatPlan hall = PlanLayouts::Hall(20, 30, 2, Numbered(600));
        QCOMPARE(hall.rowCount(), 20);
        QCOMPARE(hall.columnCount(), 32);
        QCOMPARE(hall.seatCount(), 600);
        for (int r = 0; r < 20; ++r) {
            QCOMPARE(hall.label(r), QString(QChar(u'A' + r)));
            // Thirty seats in three blocks of ten: seats fill columns 0 to 9, 11 to 20 and 22 to
            // 31, leaving columns 10 and 21 as aisles.
            for (int c = 0; c < 32; ++c)
                QCOMPARE(hall.at(r, c).isSeat(), c != 10 && c != 21);
        }
        QCOMPARE(hall.at(0, 0).text, u"Posto 1"_s);
        // An aisle uses up no seat from the list: column 9 holds seat 10 and column 11 holds seat
        // 11.
        QCOMPARE(hall.at(0, 11).text, u"Posto 11"_s);
        QCOMPARE(hall.at(19, 31).text, u"Posto 600"_s);
    }

    void hallBlocksAsEvenAsCanBe_data()
    {
        QTest::addColumn<int>("seats");
        QTest::addColumn<int>("aisles");
        QTest::addColumn<QString>("row");
        QTest::newRow("no aisle") << 4 << 0 << u"A|1 2 3 4"_s;
        QTest::newRow("one aisle, odd row") << 5 << 1 << u"A|1 2 3 . 4 5"_s;
        // Ten seats in four blocks leave two over, which go to the first blocks: 3, 3, 2, 2.
        QTest::newRow("three aisles") << 10 << 3 << u"A|1 2 3 . 4 5 6 . 7 8 . 9 10"_s;
        // Two seats have a single gap between them, so five aisles shrink to one.
        QTest::newRow("more aisles than gaps between seats") << 2 << 5 << u"A|1 . 2"_s;
    }
    void hallBlocksAsEvenAsCanBe()
    {
        QFETCH(int, seats);
        QFETCH(int, aisles);
        QFETCH(QString, row);
        QCOMPARE(Drawn(PlanLayouts::Hall(1, seats, aisles, Numbered(seats))).first(), row);
    }

    void rowLetters_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("letters");
        QTest::newRow("first") << 0 << u"A"_s;
        QTest::newRow("Z") << 25 << u"Z"_s;
        // Row numbers start at 0 and there is no zero letter: 26 single letters cover 0 to 25, and
        // the 676 pairs cover 26 to 701.
        QTest::newRow("after Z") << 26 << u"AA"_s;
        QTest::newRow("AZ") << 51 << u"AZ"_s;
        QTest::newRow("BA") << 52 << u"BA"_s;
        QTest::newRow("last of two letters") << 701 << u"ZZ"_s;
        QTest::newRow("three letters") << 702 << u"AAA"_s;
    }
    void rowLetters()
    {
        QFETCH(int, row);
        QFETCH(QString, letters);
        QCOMPARE(PlanLayouts::RowLetters(row), letters);
    }

    void freeArrangementIsAnEmptyGrid()
    {
        const SeatPlan free = PlanLayouts::Free(3, 7);
        QCOMPARE(free.rowCount(), 3);
        QCOMPARE(free.columnCount(), 7);
        QCOMPARE(free.seatCount(), 0);
        QCOMPARE(free.label(2), u"3"_s);
    }

    void sizesStayWithinTheLimits()
    {
        // The limit on columns counts the aisles too; zero rows give an empty plan rather than one
        // row.
        QCOMPARE(PlanLayouts::Hall(5000, 5000, 1, {}).rowCount(), SeatPlan::MaxRows);
        QCOMPARE(PlanLayouts::Hall(1, 5000, 1, {}).columnCount(), SeatPlan::MaxColumns);
        QCOMPARE(PlanLayouts::Coach(5000, {}).rowCount(), SeatPlan::MaxRows);
        QVERIFY(PlanLayouts::Hall(0, 30, 2, {}).isEmpty());
    }

    // Rows and columns go in and out with their cells and labels.
    void editingTheGrid()
    {
        SeatPlan plan = PlanLayouts::Hall(2, 3, 0, Numbered(6));
        plan.insertColumns(1);
        QCOMPARE(Drawn(plan), (QStringList{u"A|1 . 2 3"_s, u"B|4 . 5 6"_s}));
        plan.insertRows(1);
        // The bar in a label turns into a space, as the next drawing shows.
        plan.setLabel(1, u"x|y"_s);
        QCOMPARE(Drawn(plan), (QStringList{u"A|1 . 2 3"_s, u"x y|. . . ."_s, u"B|4 . 5 6"_s}));
        // Takes out the column of seats 1 and 4 together with the empty one beside it.
        plan.removeColumns(0, 2);
        plan.removeRows(0);
        QCOMPARE(Drawn(plan), (QStringList{u"x y|. ."_s, u"B|5 6"_s}));
        // Nine is more than the two columns left; the count is cut to what exists, and a plan
        // without columns is empty.
        plan.removeColumns(0, 9);
        QVERIFY(plan.isEmpty());
    }

    void cellsTakeCleanText()
    {
        SeatPlan plan(1, 3);
        // Only the outer spaces go: the inner tab and the no-break space at the end stay.
        plan.set({0, 0}, SeatPlan::Cell::Seat(u"  Posto\t1\u00A0 "_s));
        plan.set({0, 1}, SeatPlan::Cell::Mark(u"Usc\x01ita"_s));
        // A seat whose text is blank becomes an empty cell, so it does not count as a seat.
        plan.set({0, 2}, SeatPlan::Cell::Seat(u"   "_s));
        QCOMPARE(plan.at(0, 0).text, u"Posto\t1\u00A0"_s); // as a row's seat field holds it
        QCOMPARE(plan.at(0, 1).text, u"Usc ita"_s);
        QVERIFY(plan.at(0, 2).isEmpty());
        plan.set({0, 2}, SeatPlan::Cell::Seat(QString(60, u'x')));
        QCOMPARE(plan.at(0, 2).text.size(), 50);
        plan.set({5, 5}, SeatPlan::Cell::Seat(u"fuori"_s)); // no such cell: nothing happens
        // The seats in columns 0 and 2 count; the mark between them does not.
        QCOMPARE(plan.seatCount(), 2);
    }
};

QTEST_GUILESS_MAIN(TestPlanLayouts)
#include "tst_planlayouts.moc"
