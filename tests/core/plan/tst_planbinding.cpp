#include "core/plan/BoundPlan.h"
#include "core/plan/ChangedSeats.h"
#include "core/plan/PlanBinding.h"
#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A plan of one row from names, "." for an empty cell.
SeatPlan Row(const QString& cells)
{
    const QStringList names = cells.split(u' ');
    SeatPlan plan(1, int(names.size()));
    for (int c = 0; c < names.size(); ++c)
        if (names[c] != u"."_s)
            plan.set({0, c}, SeatPlan::Cell::Seat(names[c]));
    return plan;
}

// The list row on each cell ("." for an empty one, "-" for a seat not in
// the list), then "|" and the rows beside the plan.
QString Bound(const SeatPlan& plan, const PlanBinding& binding)
{
    QStringList cells;
    for (int c = 0; c < plan.columnCount(); ++c) {
        const int row = binding.rowAt({0, c});
        cells.append(row >= 0 ? QString::number(row) : plan.at(0, c).isSeat() ? u"-"_s : u"."_s);
    }
    QStringList beside;
    for (int row : binding.unplaced())
        beside.append(QString::number(row));
    return cells.join(u' ') + u" | "_s + beside.join(u' ');
}

QString Booked(const QString& seat, const QString& person)
{
    return Rows::MakeBookingRow(seat, person, u"555"_s);
}

} // namespace

class TestPlanBinding : public QObject {
    Q_OBJECT
private slots:
    void seatsFindTheirRows_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("bound");
        QTest::newRow("each seat its row")
            << u"A1 A2 . A3"_s << QStringList{u"A3"_s, u"A1"_s, u"A2"_s} << u"1 2 . 0 | "_s;
        QTest::newRow("a row beside the plan") << u"A1"_s << QStringList{u"A1"_s, u"Extra"_s} << u"0 | 1"_s;
        QTest::newRow("a seat not in the list") << u"A1 A9"_s << QStringList{u"A1"_s} << u"0 - | "_s;
        QTest::newRow("booking rows by their seat field")
            << u"A1 A2"_s << QStringList{Booked(u"A2"_s, u"Rossi"_s), Rows::Trim(Booked(u"A1"_s, u"Neri"_s))}
            << u"1 0 | "_s;
        // A name twice in the list: the cells naming it take its rows in
        // order; a third row of that name stays beside the plan.
        QTest::newRow("a repeated name")
            << u"X . X"_s << QStringList{u"X"_s, u"Y"_s, u"X"_s, u"X"_s} << u"0 . 2 | 1 3"_s;
        QTest::newRow("a name twice on the plan, once in the list")
            << u"X X"_s << QStringList{u"X"_s} << u"0 - | "_s;
        // A seat field is trimmed: "A1 " is A1, so A1 is there twice.
        QTest::newRow("names match exactly") << u"a1 A1"_s << QStringList{u"A1"_s, u"A1 "_s} << u"- 0 | 1"_s;
        QTest::newRow("an empty row is never on the plan")
            << u"A1"_s << QStringList{QString(), u"A1"_s} << u"1 | 0"_s;
    }
    void seatsFindTheirRows()
    {
        QFETCH(QString, plan);
        QFETCH(QStringList, rows);
        QFETCH(QString, bound);
        const SeatPlan seats = Row(plan);
        PlanBinding binding;
        binding.bind(seats, RowList(rows));
        QCOMPARE(Bound(seats, binding), bound);
        for (int row = 0; row < rows.size(); ++row) {
            const SeatPlan::Position cell = binding.cellOf(row);
            QVERIFY(!cell.isValid() || binding.rowAt(cell) == row);
        }
    }

    void missingNamesAndSeatOrder()
    {
        SeatPlan plan = Row(u"B . A C"_s);
        plan.insertRows(0);
        plan.set({0, 1}, SeatPlan::Cell::Seat(u"Z"_s));
        PlanBinding binding;
        binding.bind(plan, RowList(QStringList{u"A"_s}));
        QCOMPARE(binding.missing(plan), (QStringList{u"Z"_s, u"B"_s, u"C"_s}));
        QCOMPARE(binding.placedCount(), 1);
        QCOMPARE(binding.seats().size(), size_t(4));
        QCOMPARE(binding.seatIndexOf({1, 2}), 2);
        QCOMPARE(binding.seatIndexOf({1, 1}), -1);
    }

    void noPlanLooksAtNoRow()
    {
        PlanBinding binding;
        binding.bind(SeatPlan(), RowList(QStringList{u"A"_s, u"B"_s}));
        QVERIFY(binding.unplaced().empty());
        QVERIFY(!binding.cellOf(0).isValid());
    }

    void rewriteInPlace_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("holds");
        QTest::newRow("booked, same seat") << Booked(u"A1"_s, u"Rossi"_s) << true;
        QTest::newRow("renamed to a seat the plan lacks") << u"A7"_s << false;
        QTest::newRow("renamed to another seat of the plan") << u"A2"_s << false;
    }
    void rewriteInPlace()
    {
        QFETCH(QString, row);
        QFETCH(bool, holds);
        PlanBinding binding;
        RowList rows(QStringList{u"A1"_s, u"A2"_s, u"Extra"_s});
        binding.bind(Row(u"A1 A2 A3"_s), rows);
        rows.setFrom(0, RowList(QStringList{row}), 0);
        QCOMPARE(binding.holdsAfterRewrite(rows, 0), holds);
        // A row beside the plan stays beside it unless it takes a name the plan holds.
        rows.setFrom(2, RowList(QStringList{u"Other"_s}), 0);
        QVERIFY(binding.holdsAfterRewrite(rows, 2));
        rows.setFrom(2, RowList(QStringList{u"A3"_s}), 0);
        QVERIFY(!binding.holdsAfterRewrite(rows, 2));
    }

    // The plan follows the model: a booking costs its row, a rename carries
    // the seat's cell to its new name, other changes bind again.
    void boundPlanFollowsTheRows()
    {
        RowListModel model;
        model.setRows(QStringList{u"A1"_s, u"A2"_s, u"A3"_s});
        BoundPlan bound(&model);
        bound.setPlan(Row(u"A1 A2 . A3"_s));
        QCOMPARE(Bound(bound.plan(), bound.binding()), u"0 1 . 2 | "_s);
        QSignalSpy replaced(&bound, &BoundPlan::planReplaced);
        QSignalSpy rewritten(&bound, &BoundPlan::rowRewritten);
        QSignalSpy edited(&bound, &BoundPlan::planEdited);

        model.select(1);
        model.replaceSelected(Booked(u"A2"_s, u"Rossi"_s));
        QCOMPARE(rewritten.size(), 1);
        QCOMPARE(rewritten.first().first().toInt(), 1);
        QCOMPARE(replaced.size(), 0);

        model.select(2);
        model.replaceSelected(Rows::MakeSeatRow(u"A3 bis"_s));
        QCOMPARE(edited.size(), 1);
        QCOMPARE(bound.plan().at(0, 3).text, u"A3 bis"_s);
        QCOMPARE(Bound(bound.plan(), bound.binding()), u"0 1 . 2 | "_s);

        model.insert(0, u"New"_s);
        QCOMPARE(replaced.size(), 2);
        QCOMPARE(Bound(bound.plan(), bound.binding()), u"1 2 . 3 | 0"_s);
        model.removeAt(2);
        QCOMPARE(Bound(bound.plan(), bound.binding()), u"1 - . 2 | 0"_s);
        QCOMPARE(edited.size(), 1);
        // Rows replaced whole (another desk's save taken in), then a rename:
        // the seat keeps its cell, though nothing asked for the binding between.
        model.setRows(QStringList{u"A1"_s, u"A2"_s, u"A3 bis"_s});
        model.select(0);
        model.replaceSelected(Rows::MakeSeatRow(u"Primo"_s));
        QCOMPARE(bound.plan().at(0, 0).text, u"Primo"_s);
        QCOMPARE(edited.size(), 2);

        // Without a plan the rows are never looked at, nor anyone told.
        BoundPlan none(&model);
        QSignalSpy quiet(&none, &BoundPlan::planReplaced);
        model.select(1);
        model.replaceSelected(Rows::MakeSeatRow(u"Altro"_s));
        model.append(u"X"_s);
        QCOMPARE(quiet.size(), 0);
    }

    void changedSeats_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("changed");
        // b<row> books, r<row> renames, a appends, d<row> deletes, f<row> frees
        QTest::newRow("nothing") << QString() << QString();
        QTest::newRow("a booking") << u"b1"_s << u"1"_s;
        // Written anew as a free row of 119 characters: saved, it changes the file.
        QTest::newRow("booked then freed again") << u"b1 f1"_s << u"1"_s;
        QTest::newRow("a rename") << u"r2"_s << u"2"_s;
        QTest::newRow("a seat added") << u"a"_s << u"4"_s;
        QTest::newRow("rows moved up by a deletion are not changes") << u"d0"_s << QString();
        QTest::newRow("a booking after a deletion") << u"d0 b1"_s << u"1"_s;
        QTest::newRow("bookings after an addition") << u"a b0 b2"_s << u"0 2 4"_s;
        QTest::newRow("a rename after an addition") << u"a r1"_s << u"1 4"_s;
        QTest::newRow("the second of a repeated name") << u"d0 b2"_s << u"2"_s;
    }
    void changedSeats()
    {
        QFETCH(QString, script);
        QFETCH(QString, changed);
        const std::optional<RowList> loaded =
            Rows::LoadRowsFromBytes("A1\r\nA2\r\nA3\r\nA2\r\n"); // the same seat twice
        QVERIFY(loaded);
        RowList shown = *loaded;
        ChangedSeats seats;
        const auto look = [&] {
            QStringList found;
            for (int i = 0; i < shown.count(); ++i)
                if (seats.isChanged(*loaded, shown, i))
                    found.append(QString::number(i));
            return found.join(u' ');
        };
        QCOMPARE(look(), QString());
        for (const QString& step : script.split(u' ', Qt::SkipEmptyParts)) {
            const int row = step.mid(1).toInt();
            const QString seat = Rows::SplitBookingRow(shown.at(row)).seat;
            shown.select(row);
            switch (step.at(0).unicode()) {
            case u'b':
                shown.replaceSelected(Booked(seat, u"Rossi"_s));
                seats.rewritten(row);
                break;
            case u'f':
                shown.replaceSelected(Rows::MakeBookingRow(seat, QString(), QString()));
                seats.rewritten(row);
                break;
            case u'r':
                shown.replaceSelected(Rows::MakeSeatRow(seat + u"x"_s));
                seats.rewritten(row);
                break;
            case u'a':
                shown.append(u"New"_s);
                seats.forget();
                break;
            case u'd':
                shown.removeAt(row);
                seats.forget();
                break;
            }
            look(); // asked between the steps, as a screen paints
        }
        QCOMPARE(look(), changed);
    }
};

QTEST_GUILESS_MAIN(TestPlanBinding)
#include "tst_planbinding.moc"
