/*
 * Makes, edits and saves a seating plan through the screen's dialogs, then checks the plan in
 * memory, its file and the messages shown. The dialogs are modal, so a test queues the handler for
 * a dialog before the click that opens it: InEditor for the editor, and inside it InLayout for the
 * layout dialog the editor opens in turn. The plan passes from the editor to the screen with
 * btnApplica, and from the screen to its file with btnChiudi. Every test has its own SeatFixture
 * and writes the list it starts from.
 */
#include "SeatScreenDriver.h"

#include "core/plan/BoundPlan.h"
#include "core/plan/PlanFile.h"
#include "core/plan/PlanLayouts.h"
#include "kit/MessageBox.h"
#include "kit/SeatPlanView.h"
#include "seats/Pianta.h"
#include "seats/PlanDialogs.h"

#include <QSpinBox>

using namespace Qt::StringLiterals;
using namespace SeatScreen;

namespace {

const QString SeatList = u"Elenco_Posti.lst"_s;
const QString PlanName = u"Elenco_Posti.lst.pianta"_s;

// Bytes of a list file with CRLF after each name: Numbered(2) is Posto 1, CRLF, Posto 2, CRLF.
QByteArray Numbered(int count)
{
    QByteArray bytes;
    for (int i = 1; i <= count; ++i)
        bytes += "Posto " + QByteArray::number(i) + "\r\n";
    return bytes;
}

// The same names in the same order as Numbered, so that a layout built straight from them can be
// compared with the one the screen makes from the file.
QStringList Names(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names.append(u"Posto %1"_s.arg(i));
    return names;
}

// The editor at the next opening: does what act says, then presses button.
void InEditor(std::function<void(TfrmPianta&)> act, const char* button = "btnApplica")
{
    // The handler runs after InEditor has returned, so it owns act; button is kept as a bare
    // pointer and must outlive it, as a string literal does.
    Modal::Seam::push([act = std::move(act), button](QDialog& dialog) {
        auto& editor = static_cast<TfrmPianta&>(dialog);
        act(editor);
        QTest::mouseClick(child<QAbstractButton>(&editor, button), Qt::LeftButton);
    });
}

// A layout's dialog at the next opening, its sizes set.
void InLayout(int rows, int seats = 0, int aisles = -1)
{
    Modal::Seam::push([=](QDialog& dialog) {
        auto& layout = static_cast<TfrmSchemaPianta&>(dialog);
        layout.txtFile->setValue(rows);
        // 0 leaves the dialog's own number of seats.
        if (seats > 0)
            layout.txtPosti->setValue(seats);
        // Zero aisles is a real choice, so a negative number stands for not given.
        if (aisles >= 0)
            layout.txtCorridoi->setValue(aisles);
        QTest::mouseClick(layout.btnApplica, Qt::LeftButton);
    });
}

} // namespace

// The plan made on the seat configuration screen: a ready layout, seats put
// and moved by hand, saved beside the list with it; the list's file never
// changes on its account.
class TestPianta : public QObject {
    Q_OBJECT
private slots:
    void aCoachInMinutes()
    {
        SeatFixture fx;
        fx.writeFile(SeatList, Numbered(53));
        TfrmConfigura_Posti* screen = fx.open();
        InEditor([](TfrmPianta& editor) {
            // Queued from within the editor's handler, since the layout dialog opens on the click
            // that follows.
            InLayout(12);
            QTest::mouseClick(editor.btnPullman, Qt::LeftButton);
        });
        Click(screen, "btnPianta");
        QCOMPARE(screen->plan()->plan(), PlanLayouts::Coach(12, Names(53)));
        QVERIFY(!QFile::exists(fx.path(PlanName))); // saved with the list, not before
        Click(screen, "btnChiudi");
        QCOMPARE(fx.readFile(PlanName), PlanFile::Write(PlanLayouts::Coach(12, Names(53))));
        QCOMPARE(fx.readFile(SeatList), Numbered(53)); // the list's bytes as they were
        QCOMPARE(fx.leavings(), 1);
        QVERIFY(fx.messages().isEmpty());
    }

    void aHallWithTwoAisles()
    {
        SeatFixture fx;
        fx.writeFile(SeatList, Numbered(600));
        TfrmConfigura_Posti* screen = fx.open();
        InEditor([](TfrmPianta& editor) {
            InLayout(20, 30, 2);
            QTest::mouseClick(editor.btnSala, Qt::LeftButton);
        });
        Click(screen, "btnPianta");
        const SeatPlan& plan = screen->plan()->plan();
        QCOMPARE(plan.rowCount(), 20);
        // 30 seats and 2 aisles make 32 columns; the aisles hold no seat, so 20 rows of 30 still
        // give 600.
        QCOMPARE(plan.columnCount(), 32);
        QCOMPARE(plan.seatCount(), 600);
        // Rows count from 0 and are lettered from A, so row 19 is T, the twentieth letter.
        QCOMPARE(plan.label(19), u"T"_s);
        QCOMPARE(screen->plan()->binding().placedCount(), 600);
    }

    // Free arrangement by keyboard alone: a grid, a seat taken from the list
    // beside it and put on a cell, a door marked, a row named.
    void freeArrangementByKeyboard()
    {
        SeatFixture fx;
        fx.writeFile(SeatList, "Palco\r\nA1\r\nA2\r\n");
        TfrmConfigura_Posti* screen = fx.open();
        InEditor([](TfrmPianta& editor) {
            InLayout(2, 3);
            QTest::mouseClick(editor.btnGriglia, Qt::LeftButton);
            SeatPlanView* grid = editor.grdPianta;
            grid->setFocus();
            for (int i = 0; i < 4; ++i) // to the band: Palco, A1, A2
                QTest::keyClick(grid, Qt::Key_Down);
            // One step right of Palco, the first name in the band, is A1.
            QTest::keyClick(grid, Qt::Key_Right);
            QTest::keyClick(grid, Qt::Key_Return); // takes A1
            QTest::keyClick(grid, Qt::Key_Up);     // the last row of the grid
            QTest::keyClick(grid, Qt::Key_End);
            QTest::keyClick(grid, Qt::Key_Return); // puts it there
            // Back to cell (0, 0), which is where the mark goes and whose row gets the name.
            QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
            Modal::Seam::push([](QDialog& d) {
                auto& text = static_cast<TfrmTestoPianta&>(d);
                // Porta is already filled in and is applied unchanged.
                QCOMPARE(text.txtTesto->text(), u"Porta"_s);
                QTest::mouseClick(text.btnApplica, Qt::LeftButton);
            });
            QTest::mouseClick(editor.btnSegno, Qt::LeftButton);
            Modal::Seam::push([](QDialog& d) {
                auto& text = static_cast<TfrmTestoPianta&>(d);
                text.txtTesto->setText(u"Ingresso"_s);
                QTest::mouseClick(text.btnApplica, Qt::LeftButton);
            });
            QTest::mouseClick(editor.btnNomeFila, Qt::LeftButton);
        });
        Click(screen, "btnPianta");
        const SeatPlan& plan = screen->plan()->plan();
        QCOMPARE(plan.at(0, 0), SeatPlan::Cell::Mark(u"Porta"_s));
        QCOMPARE(plan.label(0), u"Ingresso"_s);
        QCOMPARE(plan.at(1, 2), SeatPlan::Cell::Seat(u"A1"_s));
        QCOMPARE(plan.seatCount(), 1);
        // Indexes into the list: Palco is 0 and A2 is 2, while A1, at 1, has its cell.
        QCOMPARE(screen->plan()->binding().unplaced(), (std::vector<int>{0, 2}));
    }

    void annullaChangesNothing()
    {
        SeatFixture fx;
        fx.writeFile(SeatList, Numbered(5));
        fx.writeFile(PlanName, PlanFile::Write(PlanLayouts::Hall(1, 5, 0, Names(5))));
        TfrmConfigura_Posti* screen = fx.open();
        InEditor(
            [](TfrmPianta& editor) {
                // Answers yes to the question about replacing the plan, which comes up during the
                // click on btnPullman.
                Messages::Seam::queueAnswer(true);
                InLayout(1);
                QTest::mouseClick(editor.btnPullman, Qt::LeftButton);
                // The coach is in the editor by now, so the check after btnAnnulla shows that it
                // was dropped, not that it was never made.
                QCOMPARE(editor.grdPianta->boundPlan()->plan().rowCount(), 3);
            },
            "btnAnnulla");
        Click(screen, "btnPianta");
        QCOMPARE(screen->plan()->plan(), PlanLayouts::Hall(1, 5, 0, Names(5)));
        QCOMPARE(ShownMessages(),
                 OnlyMessage(Messages::Kind::Confirmation,
                             u"La pianta attuale verrà sostituita dallo schema nuovo.\r\n\r\nSi "
                             u"conferma?"_s));
        // Nothing changed: closing asks nothing.
        screen->close();
        QCOMPARE(fx.leavings(), 1);
        // Still the one question from btnPullman: closing added none.
        QCOMPARE(fx.messages().size(), 1);
    }

    // A seat renamed in the list keeps its place on the plan.
    void aRenamedSeatKeepsItsCell()
    {
        SeatFixture fx;
        fx.writeFile(SeatList, Numbered(5));
        fx.writeFile(PlanName, PlanFile::Write(PlanLayouts::Hall(1, 5, 0, Names(5))));
        TfrmConfigura_Posti* screen = fx.open();
        // Row 2, counted from 0, is Posto 3, which the hall of one row has at cell (0, 2).
        ClickRow(screen->lstRecords, 2);
        TypeAndClick(u"Finestrino 3"_s, "btnApplica");
        Click(screen, "btnModifica");
        QCOMPARE(screen->plan()->plan().at(0, 2).text, u"Finestrino 3"_s);
        Click(screen, "btnChiudi");
        QVERIFY(fx.readFile(PlanName).contains("[Finestrino 3]"));
    }

    void closingWithAPlanNotSavedAsks()
    {
        SeatFixture fx;
        fx.writeFile(SeatList, Numbered(5));
        TfrmConfigura_Posti* screen = fx.open();
        InEditor([](TfrmPianta& editor) {
            InLayout(1);
            QTest::mouseClick(editor.btnPullman, Qt::LeftButton);
        });
        Click(screen, "btnPianta");
        // Answering no must keep the screen open.
        Messages::Seam::queueAnswer(false);
        screen->close();
        QVERIFY(screen->isVisible());
        QCOMPARE(fx.messages().size(), 1);
        QCOMPARE(fx.messages().first().kind, Messages::Kind::Confirmation);
    }

    void aDamagedPlanOpensWithWhatCanBePlaced()
    {
        SeatFixture fx;
        fx.writeFile(SeatList, Numbered(3));
        fx.writeFile(PlanName, "Pianta Velmora 1\r\n| [Posto 1] [Posto 7] [Posto 2\r\n");
        TfrmConfigura_Posti* screen = fx.open();
        // The warning may come after open has returned, so the test waits for it.
        QTRY_COMPARE(fx.messages().size(), 1);
        QCOMPARE(
            ShownMessages(),
            OnlyMessage(Messages::Kind::Warning,
                        u"Attenzione: la pianta dei posti contiene parti che non è stato possibile leggere; "
                        u"viene mostrata senza di esse.\r\n\r\nriga 2: un nome tra parentesi quadre non è "
                        u"chiuso.\r\n\r\nInoltre la pianta indica posti che non sono nell'elenco: «Posto 7». "
                        u"Sono mostrati come riquadri punteggiati con un punto di domanda."_s));
        // Posto 1 and Posto 7 count, the second although the list lacks it; Posto 2 is lost with
        // its missing bracket.
        QCOMPARE(screen->plan()->plan().seatCount(), 2);
        // Left alone, the file stays as the hand that wrote it left it.
        Click(screen, "btnChiudi");
        QCOMPARE(fx.readFile(PlanName), QByteArray("Pianta Velmora 1\r\n| [Posto 1] [Posto 7] [Posto 2\r\n"));
    }
};

QTEST_MAIN(TestPianta)
#include "tst_pianta.moc"
