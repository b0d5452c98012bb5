/*
 * Drives real SeatPlanView windows with simulated mouse and keys, then checks the list's
 * selection, the plan's cells, the signals sent, the pixels drawn and the texts given to screen
 * readers. RowListModel holds the rows, BoundPlan ties the cells of a SeatPlan to them by seat
 * name, and the view works on the BoundPlan, so a selection made in the list or in the view shows
 * in both. Seats of the list that are not on the plan stand in a band beside it. Each set-up waits
 * until its window is exposed, because geometry and pixels are settled only then.
 */
#include "core/plan/BoundPlan.h"
#include "core/plan/PlanLayouts.h"
#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "kit/SeatPlanAccessible.h"
#include "kit/SeatPlanView.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using Place = SeatPlanView::Place;

namespace {

// A place on the plan itself, row and column counted from 0; the index is -1 because it belongs to
// the band.
Place Cell(int row, int column)
{
    return {false, {row, column}, -1};
}

// A place in the band, by its position there and not by its row in the list: in the coach below,
// list row 21 is Beside(0).
Place Beside(int index)
{
    return {true, {}, index};
}

QString Booked(const QString& seat, const QString& person)
{
    return Rows::MakeBookingRow(seat, person, u"333 1234567"_s);
}

// What the screen knows of the rows: changed here, held elsewhere.
struct FixedStates : SeatPlanView::States {
    // Both are keyed by list row, not by cell. The tests change them directly, without a signal to
    // the view, which asks through the two methods below.
    QSet<int> changed;
    QHash<int, QString> held;
    bool changedHere(int row) override { return changed.contains(row); }
    // A row that is not in the hash gives an empty string, which means that no other desk holds
    // it.
    QString heldBy(int row) override { return held.value(row); }
};

// A coach of 5 rows of four on the rows "Posto 1".."Posto 21", and the list
// with two seats more, which stand beside the plan.
struct Coach {
    // The order of these members matters: the plan takes the model's address and the view the
    // plan's, and members are built in the order they are declared.
    RowListModel model;
    BoundPlan plan{&model};
    SeatPlanView view{&plan};
    FixedStates states;

    Coach()
    {
        QStringList rows;
        for (int i = 1; i <= 23; ++i)
            rows.append(u"Posto %1"_s.arg(i));
        model.setRows(rows);
        // The model keeps its 23 rows while the plan gets the first 21: Posto 1 to 16 in four rows
        // with an aisle at column 2, then 17 to 21 in a back row that also fills the middle. Posto
        // 22 and 23 are left for the band.
        rows.removeLast();
        rows.removeLast();
        plan.setPlan(PlanLayouts::Coach(4, rows));
        view.setStates(&states);
        view.resize(500, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
};

// Grey levels of a cell on screen.
QImage GreyCell(SeatPlanView& view, const Place& place)
{
    // Place rectangles are in viewport coordinates, so the viewport is grabbed and not the view,
    // whose frame would shift the picture.
    return view.viewport()->grab(view.placeRect(place)).toImage().convertToFormat(QImage::Format_Grayscale8);
}

// The share of pixels whose grey differs by more than a quarter of the scale.
double Apart(const QImage& a, const QImage& b)
{
    // Cells may differ by a pixel in size, so only the area both have is compared. It must not be
    // empty, as its size is the divisor at the end.
    const int width = qMin(a.width(), b.width());
    const int height = qMin(a.height(), b.height());
    int differ = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            differ += qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 64;
    // 0 means no pixel differs strongly and 1 that all do: 30 such pixels in an area of 1000 give
    // 0.03.
    return double(differ) / (width * height);
}

} // namespace

class TestSeatPlanView : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests, so that accessible interfaces can be asked for from the first
    // view on.
    void initTestCase() { InstallSeatPlanAccessibility(); }

    // Every state reads apart from every other with the colour taken away.
    // The seats all bear one name, so only their states tell them apart.
    void statesToldApartInGrey()
    {
        RowListModel model;
        // Seven rows and eight cells share one name. Cells take the rows in order, so cell c shows
        // row c, and the last cell finds no row left.
        model.setRows(QStringList(7, u"12"_s));
        BoundPlan bound(&model);
        SeatPlan plan(1, 8);
        for (int c = 0; c < 8; ++c)
            plan.set({0, c}, SeatPlan::Cell::Seat(u"12"_s)); // the eighth is not in the list
        bound.setPlan(plan);
        SeatPlanView view(&bound);
        FixedStates states;
        view.setStates(&states);
        view.resize(900, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // A booking replaces the selected row, so row 1 has to be selected first.
        model.select(1);
        model.replaceSelected(Booked(u"12"_s, u"Rossi"_s));
        states.changed = {2};
        states.held = {{3, u"PC-CASSA"_s}};
        view.setGroup({4});
        // Selected last, so that row 5 is the only seat drawn as selected when the pictures are
        // taken.
        model.select(5);
        QApplication::processEvents();
        const QStringList names{u"free"_s,    u"booked"_s,   u"changed here"_s, u"held elsewhere"_s,
                                u"grouped"_s, u"selected"_s, u"free (again)"_s, u"not in the list"_s};
        QList<QImage> grey;
        for (int c = 0; c < 8; ++c)
            grey.append(GreyCell(view, Cell(0, c)));
        // Checks the measure itself: cells 0 and 6 are both free, and a high value here would make
        // the differences asked for below meaningless.
        QVERIFY(Apart(grey[0], grey[6]) < 0.001); // alike states look alike
        // Goes through each pair once, 28 in all, and leaves out the two free seats. In the other
        // 27 more than 3 in 100 pixels must differ strongly.
        for (int i = 0; i < 8; ++i)
            for (int j = i + 1; j < 8; ++j)
                if (!(i == 0 && j == 6))
                    QVERIFY2(Apart(grey[i], grey[j]) > 0.03,
                             qPrintable(names[i] + u" and "_s + names[j] + u" look alike in grey"_s));
    }

    void theArrowsGoFromSeatToSeat_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("seat");
        QTest::newRow("first key, first seat") << u"R"_s << u"Posto 1"_s;
        QTest::newRow("across the aisle") << u"R R R"_s << u"Posto 3"_s;
        QTest::newRow("along a row stops at its end") << u"R R R R R R"_s << u"Posto 4"_s;
        QTest::newRow("down a column") << u"R D D"_s << u"Posto 9"_s;
        QTest::newRow("down from the aisle side") << u"R R R D"_s << u"Posto 7"_s;
        // Right twice reaches Posto 2; down leads over 6, 10 and 14 to 18, the second seat of the
        // back row.
        QTest::newRow("into the back row's middle") << u"R R D D D D"_s << u"Posto 18"_s;
        // Above the back row's middle is the aisle: the seat on its left.
        QTest::newRow("up from the middle of the back row") << u"R R D D D D R U"_s << u"Posto 14"_s;
        // Four steps down from Posto 1 pass 5, 9 and 13 and end at 17 in the back row; the fifth
        // leaves the plan for the first seat of the band.
        QTest::newRow("down into the band beside the plan") << u"R D D D D D"_s << u"Posto 22"_s;
        QTest::newRow("along the band") << u"R D D D D D R"_s << u"Posto 23"_s;
        QTest::newRow("back up from the band") << u"R D D D D D U"_s << u"Posto 17"_s;
        QTest::newRow("end of the row") << u"R E"_s << u"Posto 4"_s;
        QTest::newRow("home of the row") << u"R R R R H"_s << u"Posto 1"_s;
    }
    void theArrowsGoFromSeatToSeat()
    {
        QFETCH(QString, keys);
        QFETCH(QString, seat);
        // Built anew for each row of the table, so the keyboard starts on no seat and the first
        // Right lands on Posto 1.
        Coach coach;
        coach.view.setFocus();
        const QHash<QChar, Qt::Key> key = {{u'R', Qt::Key_Right}, {u'L', Qt::Key_Left}, {u'U', Qt::Key_Up},
                                           {u'D', Qt::Key_Down},  {u'H', Qt::Key_Home}, {u'E', Qt::Key_End}};
        for (const QString& k : keys.split(u' '))
            QTest::keyClick(&coach.view, key.value(k.at(0)));
        // The keyboard selects the seat it lands on, in the list too.
        QCOMPARE(coach.model.at(coach.model.selectedIndex()), seat);
        // The cursor is a place and the selection a list row; rowAt turns the one into the other,
        // so both must name the same seat.
        QCOMPARE(coach.view.rowAt(coach.view.cursor()), coach.model.selectedIndex());
    }

    void mouseAndKeysAskForTheBooking()
    {
        Coach coach;
        QSignalSpy activated(&coach.view, &SeatPlanView::seatActivated);
        // List row 6 is Posto 7. Its place is looked up through placeOf, as the aisle makes its
        // column differ from a plain count of seats.
        const QPoint seven = coach.view.placeRect(coach.view.placeOf(6)).center();
        QTest::mouseClick(coach.view.viewport(), Qt::LeftButton, {}, seven);
        QCOMPARE(coach.model.selectedIndex(), 6);
        QCOMPARE(activated.size(), 0);
        QTest::mouseDClick(coach.view.viewport(), Qt::LeftButton, {}, seven);
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.last().first().toInt(), 6);
        // After a booking nothing is selected; Enter books the seat the keyboard is on.
        coach.model.replaceSelected(Booked(u"Posto 7"_s, u"Rossi"_s));
        QCOMPARE(coach.model.selectedIndex(), -1);
        // The cursor has stayed on Posto 7 although the selection is gone, so Return selects row 6
        // again and sends the signal a second time.
        QTest::keyClick(&coach.view, Qt::Key_Return);
        QCOMPARE(activated.size(), 2);
        QCOMPARE(coach.model.selectedIndex(), 6);
        // An aisle is no seat.
        QTest::mouseDClick(coach.view.viewport(), Qt::LeftButton, {},
                           coach.view.placeRect(Cell(1, 2)).center());
        QCOMPARE(activated.size(), 2);
    }

    // A row selected in the list (a search) is shown on the plan.
    void theSelectionFollowsTheList()
    {
        Coach coach;
        // Zoomed in, the plan no longer has to fit the window, so the view may need to scroll to
        // bring the selected seat into sight.
        coach.view.zoomIn();
        coach.view.zoomIn();
        coach.view.zoomIn();
        coach.model.select(19);
        QCOMPARE(coach.view.cursor(), coach.view.placeOf(19));
        QVERIFY(coach.view.viewport()->rect().contains(coach.view.placeRect(coach.view.placeOf(19))));
        // Rows 0 to 20 are on the plan, so row 21 is the first seat of the band, and the view must
        // scroll to the band as well.
        coach.model.select(21); // beside the plan
        QCOMPARE(coach.view.cursor(), Beside(0));
        QVERIFY(coach.view.viewport()->rect().contains(coach.view.placeRect(Beside(0))));
    }

    // Only the seats in view: what the screen asks other desks about.
    void rowsInView()
    {
        Coach coach;
        std::vector<int> all = coach.view.rowsInView();
        QCOMPARE(all.size(), size_t(23)); // fitted: every seat, the band's too
        for (int i = 0; i < 6; ++i)
            coach.view.zoomIn();
        // Scrolled to the top left corner, the view has Posto 1 in sight, which is why the first
        // row told below must be 0.
        coach.view.verticalScrollBar()->setValue(0);
        coach.view.horizontalScrollBar()->setValue(0);
        const std::vector<int> shown = coach.view.rowsInView();
        QVERIFY(!shown.empty());
        QVERIFY(shown.size() < 23);
        QCOMPARE(shown.front(), 0);
        // Touching the viewport is enough: a seat cut by its edge still counts as in view.
        for (int row : shown)
            QVERIFY2(coach.view.viewport()->rect().intersects(coach.view.placeRect(coach.view.placeOf(row))),
                     qPrintable(QString::number(row)));
    }

    void zoomToFitShowsTheWholeHall()
    {
        RowListModel model;
        QStringList seats;
        for (int i = 1; i <= 600; ++i)
            seats.append(u"Posto %1"_s.arg(i));
        model.setRows(seats);
        BoundPlan plan(&model);
        // 20 rows of 30 use up the 600 seats, and the 2 adds two columns to each row, so columns
        // run from 0 to 31 and Cell(19, 31) below is the far corner.
        plan.setPlan(PlanLayouts::Hall(20, 30, 2, seats));
        SeatPlanView view(&plan);
        view.resize(974, 352);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Fitted means that neither scroll bar has anywhere to go and that the far corner lies
        // wholly inside the viewport.
        view.zoomToFit();
        QCOMPARE(view.horizontalScrollBar()->maximum(), 0);
        QCOMPARE(view.verticalScrollBar()->maximum(), 0);
        QVERIFY(view.viewport()->rect().contains(view.placeRect(Cell(19, 31))));
        const double fitted = view.zoom();
        view.zoomIn();
        QVERIFY(view.zoom() > fitted);
        QVERIFY(view.verticalScrollBar()->maximum() > 0);
        // Ctrl+0 must come back to the fitted zoom; QCOMPARE allows for rounding between the two
        // doubles.
        QTest::keyClick(&view, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(view.zoom(), fitted);
    }

    void pointingTellsPersonAndPhone()
    {
        Coach coach;
        coach.model.select(0);
        coach.model.replaceSelected(Booked(u"Posto 1"_s, u"Mario Rossi"_s));
        QCOMPARE(coach.view.toolTipOf(coach.view.placeOf(0)),
                 u"Posto 1\nPrenotato a Mario Rossi\nTel. 333 1234567"_s);
        // Set after the view was shown and without telling it: the tip is made when asked for, so
        // it already has the line about the other desk.
        coach.states.held = {{1, u"PC-CASSA"_s}};
        QCOMPARE(coach.view.toolTipOf(coach.view.placeOf(1)), u"Posto 2\nLibero\nIn modifica su PC-CASSA"_s);
    }

    // Each seat one child, read with its state, the keyboard's seat focused.
    void seatsReadAloud()
    {
        Coach coach;
        coach.view.setAccessibleName(u"Pianta dei posti"_s);
        coach.model.select(11);
        coach.model.replaceSelected(Booked(u"Posto 12"_s, u"Mario Rossi"_s));
        coach.states.changed = {11};
        QAccessibleInterface* plan = QAccessible::queryAccessibleInterface(&coach.view);
        QVERIFY(plan);
        QCOMPARE(plan->role(), QAccessible::List);
        // The 21 seats on the plan and the 2 of the band; aisles are not children.
        QCOMPARE(plan->childCount(), 23);
        QCOMPARE(plan->child(11)->text(QAccessible::Name),
                 u"Posto 12, prenotato a Mario Rossi, modificato qui e non ancora salvato"_s);
        QCOMPARE(plan->child(0)->text(QAccessible::Name), u"Posto 1, libero"_s);
        QCOMPARE(plan->child(0)->text(QAccessible::Description), u"Fila 1, colonna 1"_s);
        QCOMPARE(plan->child(22)->text(QAccessible::Name), u"Posto 23, libero, fuori pianta"_s);
        QCOMPARE(plan->child(0)->role(), QAccessible::ListItem);
        coach.view.setFocus();
        // Ctrl+Home goes to the first seat of the plan and Right to the next, so the focused child
        // is Posto 2 whatever was selected before.
        QTest::keyClick(&coach.view, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(&coach.view, Qt::Key_Right);
        QAccessibleInterface* focused = plan->focusChild();
        QVERIFY(focused);
        QCOMPARE(focused->text(QAccessible::Name), u"Posto 2, libero"_s);
        QVERIFY(focused->state().focused);
        QVERIFY(focused->state().selected);
        QVERIFY(!plan->child(0)->state().selected);
        // Pressed, it asks for the booking of its seat.
        QSignalSpy activated(&coach.view, &SeatPlanView::seatActivated);
        plan->child(4)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.first().first().toInt(), 4);
        // Laid out anew, the old children are gone and new ones are read.
        coach.plan.setPlan(PlanLayouts::Coach(1, {u"Posto 23"_s}));
        QCOMPARE(plan->childCount(), 23);
        QCOMPARE(plan->child(0)->text(QAccessible::Name), u"Posto 23, libero"_s);
    }

    void editorPutsMovesAndTakesOff()
    {
        RowListModel model;
        model.setRows(QStringList{u"A"_s, u"B"_s, u"C"_s});
        BoundPlan plan(&model);
        // The plan is 2 rows by 3 columns with no seats, so A, B and C all start in the band, at
        // positions 0, 1 and 2.
        plan.setPlan(SeatPlan(2, 3));
        SeatPlanView view(&plan);
        view.setEditing(true);
        view.resize(500, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Made after the empty plan was set, so it counts only the changes made through the view.
        QSignalSpy changed(&view, &SeatPlanView::planChangedHere);
        // Reads the plan afresh on each call, so the same lambda shows the state after each edit.
        const auto at = [&](int r, int c) { return plan.plan().at(r, c).text; };

        // Taken from the band and put on a cell, by mouse.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.placeRect(Beside(1)).center());
        QCOMPARE(view.picked(), Beside(1));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.placeRect(Cell(0, 2)).center());
        QCOMPARE(at(0, 2), u"B"_s);
        // The unplaced are list rows: B, row 1, has left the band, while A and C stay.
        QCOMPARE(plan.binding().unplaced(), (std::vector<int>{0, 2}));
        // By keyboard alone: the band's first seat to the first cell.
        view.setFocus();
        view.setCursor(Beside(0));
        QTest::keyClick(&view, Qt::Key_Space);
        // From the band the first Up reaches the lower row and the second the upper one; Home then
        // goes to column 0. While editing, the cursor also stops on empty cells.
        QTest::keyClick(&view, Qt::Key_Up);
        QTest::keyClick(&view, Qt::Key_Up);
        QTest::keyClick(&view, Qt::Key_Home);
        QCOMPARE(view.cursor(), Cell(0, 0));
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(at(0, 0), u"A"_s);
        // Ctrl and an arrow carries it along, swapping with what is there.
        QTest::keyClick(&view, Qt::Key_Right, Qt::ControlModifier);
        // The first step moved A from column 0 to the empty column 1. This one moves it to column
        // 2, where B is, so B goes back to column 1.
        QTest::keyClick(&view, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(at(0, 2), u"A"_s);
        QCOMPARE(at(0, 1), u"B"_s);
        QCOMPARE(view.cursor(), Cell(0, 2));
        // Dragged onto another cell.
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, view.placeRect(Cell(0, 1)).center());
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, view.placeRect(Cell(1, 1)).center());
        QCOMPARE(at(1, 1), u"B"_s);
        QVERIFY(plan.plan().at(0, 1).isEmpty());
        // Delete takes it off the plan.
        QCOMPARE(view.cursor(), Cell(1, 1));
        QTest::keyClick(&view, Qt::Key_Delete);
        QVERIFY(plan.plan().at(1, 1).isEmpty());
        QCOMPARE(at(0, 2), u"A"_s);
        QCOMPARE(plan.binding().unplaced(), (std::vector<int>{1, 2}));
        // One signal for each edit: two seats put down, two steps with Ctrl, one drag and one
        // deletion. Picking up a seat and moving the cursor send none.
        QCOMPARE(changed.size(), 6);
    }
};

// Views are widgets, so this test needs a full application object and not just a core one.
QTEST_MAIN(TestSeatPlanView)
#include "tst_seatplanview.moc"
