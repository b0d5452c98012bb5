/*
 * Draws small seat plans, binds them to a list of rows and checks which rows the search for
 * neighbouring free seats returns. The table-driven test turns its text into a SeatPlan and a
 * matching RowList, joins the two through a PlanBinding, then translates the row numbers found
 * back into seat names. Plan and list are filled before the binding is made, because the binding
 * is what ties a cell to its row.
 */
#include "core/plan/NearbySeats.h"
#include "core/rows/Rows.h"

#include <QTest>

using namespace Qt::StringLiterals;

// "Posti vicini" on rows drawn as text: a lower-case letter is a free seat, a
// capital one a booked seat, "?" a seat not in the list, "." an empty cell
// (an aisle, a gap), "#" a mark; the answer names the seats found.
class TestNearbySeats : public QObject {
    Q_OBJECT
private slots:
    void groupsSitTogether_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("acrossAisles");
        QTest::addColumn<QString>("found");
        QTest::newRow("first free pair, front row")
            << QStringList{u"ab.cd"_s, u"ef.gh"_s} << 2 << false << u"0a 0b"_s;
        // B leaves a alone on one side, and the aisle keeps c from joining d, so the first pair is
        // d e.
        QTest::newRow("a booked seat parts a row") << QStringList{u"aBc.de"_s} << 2 << false << u"0d 0e"_s;
        QTest::newRow("never across the aisle")
            << QStringList{u"ab.cd"_s, u"efgh"_s} << 3 << false << u"1e 1f 1g"_s;
        QTest::newRow("across the aisle when asked")
            << QStringList{u"ab.cd"_s, u"efgh"_s} << 3 << true << u"0a 0b 0c"_s;
        QTest::newRow("a mark parts a row too") << QStringList{u"a#b"_s} << 2 << false << QString();
        QTest::newRow("across a gap and a mark when asked")
            << QStringList{u"a#.b"_s} << 2 << true << u"0a 0b"_s;
        QTest::newRow("a booked seat is no aisle") << QStringList{u"a.Bc"_s} << 2 << true << QString();
        QTest::newRow("a seat not in the list parts a row")
            << QStringList{u"a?b"_s} << 2 << true << QString();
        // a and b end row 0 and c opens row 1: three free seats, but no single row of the plan
        // holds them all.
        QTest::newRow("never from one row to the next")
            << QStringList{u"Aab"_s, u"cAA"_s} << 3 << true << QString();
        // c d is free but only two long, so the search goes on to f g h.
        QTest::newRow("the first run long enough")
            << QStringList{u"aBcdEfgh"_s} << 3 << false << u"0f 0g 0h"_s;
        QTest::newRow("a whole row") << QStringList{u"ab.cd"_s} << 4 << true << u"0a 0b 0c 0d"_s;
        QTest::newRow("one seat") << QStringList{u"AB"_s, u".c"_s} << 1 << false << u"1c"_s;
        QTest::newRow("none asked") << QStringList{u"ab"_s} << 0 << false << QString();
        QTest::newRow("more than a row holds") << QStringList{u"abc"_s} << 4 << true << QString();
    }
    void groupsSitTogether()
    {
        QFETCH(QStringList, rows);
        QFETCH(int, count);
        QFETCH(bool, acrossAisles);
        QFETCH(QString, found);
        qsizetype width = 0;
        for (const QString& row : rows)
            width = qMax(width, row.size());
        SeatPlan plan(int(rows.size()), int(width));
        QStringList list;
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < rows[r].size(); ++c) {
                const QChar cell = rows[r][c];
                // Lower-casing gives booked and free seats names of one form, and the row number
                // keeps the rows apart: "B" in row 0 is 0b.
                const QString name = QString::number(r) + cell.toLower();
                if (cell == u'#')
                    plan.set({r, c}, SeatPlan::Cell::Mark(u"Porta"_s));
                else if (cell == u'?')
                    plan.set({r, c}, SeatPlan::Cell::Seat(u"missing"_s));
                else if (cell != u'.')
                    plan.set({r, c}, SeatPlan::Cell::Seat(name));
                // "?" is no letter, so its seat stands on the plan without a row in the list.
                if (cell.isLetter())
                    list.append(cell.isUpper() ? Rows::MakeBookingRow(name, u"Rossi"_s, {}) : name);
            }
        }
        const RowList rowList(list);
        PlanBinding binding;
        binding.bind(plan, rowList);
        QStringList names;
        for (int row : NearbySeats::Find(plan, binding, rowList, count, acrossAisles))
            names.append(Rows::SplitBookingRow(rowList.at(row)).seat);
        QCOMPARE(names.join(u' '), found);
    }

    void seatsTakenElsewhereAreSkipped()
    {
        SeatPlan plan(1, 4);
        for (int c = 0; c < 4; ++c)
            plan.set({0, c}, SeatPlan::Cell::Seat(QString::number(c)));
        const RowList rows(QStringList{u"0"_s, u"1"_s, u"2"_s, u"3"_s});
        PlanBinding binding;
        binding.bind(plan, rows);
        // The predicate is given a list row, not a column. With row 1 held, seat 0 has no free
        // neighbour and the pair is 2 3.
        const auto heldElsewhere = [](int row) { return row == 1; };
        QCOMPARE(NearbySeats::Find(plan, binding, rows, 2, false, heldElsewhere), (std::vector<int>{2, 3}));
    }
};

QTEST_GUILESS_MAIN(TestNearbySeats)
#include "tst_nearbyseats.moc"
