#include "BookingTestSupport.h"
#include "support/PdfText.h"
#include "support/PrintAnswers.h"

#include "booking/AggiungiPosto.h"
#include "booking/EventoPianta.h"
#include "booking/PostiVicini.h"
#include "core/plan/BoundPlan.h"
#include "core/plan/PlanFile.h"
#include "core/plan/PlanLayouts.h"
#include "core/rows/Rows.h"
#include "kit/SeatPlanView.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using Place = SeatPlanView::Place;

namespace {

QStringList Names(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names.append(u"Posto %1"_s.arg(i));
    return names;
}

QByteArray Archive(int count, const QMap<int, QString>& booked = {})
{
    QByteArray bytes;
    for (int i = 1; i <= count; ++i) {
        const QString seat = u"Posto %1"_s.arg(i);
        const QString row =
            booked.contains(i) ? Rows::Trim(Rows::MakeBookingRow(seat, booked[i], u"555"_s)) : seat;
        bytes += row.toLatin1() + "\r\n";
    }
    return bytes;
}

// An event "Gita" of a 21-seat coach with its plan.
TfrmEvento* OpenCoach(EventFixture& fx, const QMap<int, QString>& booked = {})
{
    fx.writeFile(u"Gita.eve.pianta"_s, PlanFile::Write(PlanLayouts::Coach(4, Names(21))));
    return fx.openEvent(u"Gita"_s, Archive(21, booked));
}

SeatPlanView* Plan(TfrmEvento* screen)
{
    return screen->planPanel()->grdPianta;
}

QPoint Centre(TfrmEvento* screen, int row)
{
    return Plan(screen)->placeRect(Plan(screen)->placeOf(row)).center();
}

QString Person(TfrmEvento* screen, int row)
{
    return Rows::SplitBookingRow(screen->records()->at(row)).person;
}

// The booking dialog at its next opening, answered by keyboard alone: each
// field as given (a null string leaves it as it is), Enter after each.
void AnswerByKeyboard(const QString& seat, const QString& person)
{
    Modal::Seam::push([seat, person](QDialog& d) {
        auto& dialog = static_cast<TfrmPrenota_Posto&>(d);
        QCOMPARE(dialog.focusWidget(), dialog.txtPersona);
        if (!seat.isNull()) {
            QTest::keyClick(dialog.txtPersona, Qt::Key_Backtab, Qt::ShiftModifier);
            QTest::keyClick(dialog.focusWidget(), Qt::Key_A, Qt::ControlModifier);
            TypeText(dialog.focusWidget(), seat);
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
        }
        QTest::keyClick(dialog.txtPersona, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(dialog.txtPersona, Qt::Key_Delete);
        TypeText(dialog.txtPersona, person);
        QTest::keyClick(dialog.txtPersona, Qt::Key_Return);
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
    });
}

} // namespace

// The plan on the event screen: booked, cancelled and renamed from it by
// mouse and by keyboard alone, the list showing the same; one selection for
// both; the plan imported with the seats and saved with them.
class TestPlan : public QObject {
    Q_OBJECT
private slots:
    void anEventWithAPlanShowsIt()
    {
        EventFixture fx;
        TfrmEvento* screen = OpenCoach(fx);
        QVERIFY(Plan(screen)->isVisible());
        QVERIFY(screen->lstRecords->isVisible());
        QCOMPARE(screen->shownView(), TfrmEvento::View::Both);
        QVERIFY(screen->btnVistaEntrambi->isChecked());
        screen->close();
        // One without shows the list alone, and its plan's file is never made.
        TfrmEvento* other = fx.openEvent(u"Festa"_s, Archive(3));
        QVERIFY(!Plan(other)->isVisible());
        QCOMPARE(other->shownView(), TfrmEvento::View::List);
        QVERIFY(other->btnVistaElenco->isChecked());
        QTest::mouseClick(other->btnSalva_e_Chiudi, Qt::LeftButton);
        QVERIFY(!QFile::exists(fx.path(u"Festa.eve.pianta"_s)));
    }

    void bookingByMouse()
    {
        EventFixture fx;
        TfrmEvento* screen = OpenCoach(fx);
        QTest::mouseClick(Plan(screen)->viewport(), Qt::LeftButton, {}, Centre(screen, 2));
        QCOMPARE(fx.selectedRow(), 2); // the list's selection too
        Modal::Seam::push([](QDialog& d) {
            auto& dialog = static_cast<TfrmPrenota_Posto&>(d);
            QCOMPARE(dialog.txtNomePosto->text(), u"Posto 3"_s);
            dialog.txtPersona->setText(u"Mario Rossi"_s);
            dialog.txtRecapito->setText(u"333 1234567"_s);
            QTest::mouseClick(dialog.btnApplica, Qt::LeftButton);
        });
        QTest::mouseDClick(Plan(screen)->viewport(), Qt::LeftButton, {}, Centre(screen, 2));
        QCOMPARE(Person(screen, 2), u"Mario Rossi"_s);
        const SeatLook look = Plan(screen)->lookOf(Plan(screen)->placeOf(2));
        QVERIFY(look.booked);
        QVERIFY(look.changed);
        QCOMPARE(Plan(screen)->toolTipOf(Plan(screen)->placeOf(2)),
                 u"Posto 3\nPrenotato a Mario Rossi\nTel. 333 1234567\nModificato qui, non ancora salvato"_s);
        QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
        QVERIFY(fx.readFile(u"Gita.eve"_s).contains("Mario Rossi"));
        // The plan was not changed: its file stays as it was.
        QCOMPARE(fx.readFile(u"Gita.eve.pianta"_s), PlanFile::Write(PlanLayouts::Coach(4, Names(21))));
    }

    void bookingCancellingAndRenamingByKeyboardAlone()
    {
        EventFixture fx;
        TfrmEvento* screen = OpenCoach(fx, {{6, u"Neri"_s}});
        SeatPlanView* plan = Plan(screen);
        plan->setFocus();
        // To Posto 6 (row 2, second seat): first seat, then right and down.
        QTest::keyClick(plan, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(plan, Qt::Key_Right);
        QTest::keyClick(plan, Qt::Key_Down);
        QCOMPARE(fx.selectedRow(), 5);
        AnswerByKeyboard({}, QString()); // the person taken away: cancelled
        QTest::keyClick(plan, Qt::Key_Return);
        QCOMPARE(Person(screen, 5), QString());
        QVERIFY(!plan->lookOf(plan->placeOf(5)).booked);

        QTest::keyClick(plan, Qt::Key_Right); // across the aisle: Posto 7
        AnswerByKeyboard({}, u"Bianchi"_s);
        QTest::keyClick(plan, Qt::Key_Space);
        QCOMPARE(Person(screen, 6), u"Bianchi"_s);
        QCOMPARE(screen->records()->at(6).left(9), u"Posto 7  "_s);

        // Renamed: the seat keeps its cell under its new name.
        const Place cell = plan->placeOf(6);
        AnswerByKeyboard(u"Finestrino 7"_s, u"Bianchi"_s);
        QTest::keyClick(plan, Qt::Key_Return);
        QCOMPARE(Rows::SplitBookingRow(screen->records()->at(6)).seat, u"Finestrino 7"_s);
        QCOMPARE(plan->placeOf(6), cell);
        QCOMPARE(plan->spokenName(cell),
                 u"Finestrino 7, prenotato a Bianchi, modificato qui e non ancora salvato"_s);
        QVERIFY(screen->planPanel()->hasUnsavedChanges());
        QVERIFY(fx.messages().isEmpty());
        QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
        QVERIFY(fx.readFile(u"Gita.eve.pianta"_s).contains("[Finestrino 7]"));
        QVERIFY(fx.readFile(u"Gita.eve"_s).contains("Finestrino 7"));
    }

    // The list and the plan share one selection: a click or a search in the
    // list shows the seat on the plan.
    void aSeatFoundInTheListIsShownOnThePlan()
    {
        EventFixture fx;
        TfrmEvento* screen = OpenCoach(fx, {{15, u"Ferrari"_s}});
        Plan(screen)->zoomIn();
        Plan(screen)->zoomIn();
        Plan(screen)->zoomIn();
        screen->txtTrova->setText(u"ferrari"_s);
        QTest::mouseClick(screen->btnTrova, Qt::LeftButton);
        QCOMPARE(fx.selectedRow(), 14);
        QCOMPARE(Plan(screen)->cursor(), Plan(screen)->placeOf(14));
        QVERIFY(
            Plan(screen)->viewport()->rect().contains(Plan(screen)->placeRect(Plan(screen)->placeOf(14))));
        QVERIFY(Plan(screen)->lookOf(Plan(screen)->placeOf(14)).selected);
        ClickRow(screen->lstRecords, 0);
        QCOMPARE(Plan(screen)->cursor(), Plan(screen)->placeOf(0));
    }

    void theSwitch()
    {
        EventFixture fx;
        TfrmEvento* screen = OpenCoach(fx);
        screen->btnVistaPianta->setFocus();
        QTest::keyClick(screen->btnVistaPianta, Qt::Key_Space);
        QVERIFY(Plan(screen)->isVisible());
        QVERIFY(!screen->lstRecords->isVisible());
        QCOMPARE(screen->planPanel()->width(), 974);
        QVERIFY(!screen->btnVistaEntrambi->isChecked());
        QTest::mouseClick(screen->btnVistaElenco, Qt::LeftButton);
        QVERIFY(!Plan(screen)->isVisible());
        QCOMPARE(screen->lstRecords->width(), 974);
        // A screen reader's own action switches as well.
        QAccessibleInterface* both = QAccessible::queryAccessibleInterface(screen->btnVistaEntrambi);
        both->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(screen->shownView(), TfrmEvento::View::Both);
        QVERIFY(Plan(screen)->isVisible() && screen->lstRecords->isVisible());
        QTest::mouseClick(screen->btnVistaElenco, Qt::LeftButton);
        screen->close();
        // The choice holds for the next event with a plan.
        OpenCoach(fx);
        QCOMPARE(screen->shownView(), TfrmEvento::View::List);
    }

    // Importa posti brings the master list's plan; seats added one at a time
    // stand beside it until placed; both are saved with the list.
    void importBringsThePlan()
    {
        EventFixture fx;
        fx.writeFile(u"Elenco_Posti.lst"_s, Archive(21));
        fx.writeFile(u"Elenco_Posti.lst.pianta"_s, PlanFile::Write(PlanLayouts::Coach(4, Names(21))));
        TfrmEvento* screen = fx.openEvent(u"Gita"_s, {});
        QVERIFY(!Plan(screen)->isVisible());
        QTest::mouseClick(screen->btnImporta, Qt::LeftButton);
        QVERIFY(Plan(screen)->isVisible());
        QCOMPARE(screen->planPanel()->plan()->plan(), PlanLayouts::Coach(4, Names(21)));
        Modal::Seam::push([](QDialog& d) {
            auto& dialog = static_cast<TfrmAggiungiPosto&>(d);
            dialog.txtNomePosto->setText(u"Accompagnatore"_s);
            QTest::mouseClick(dialog.btnApplica, Qt::LeftButton);
        });
        QTest::mouseClick(screen->btnAggiungi, Qt::LeftButton);
        QCOMPARE(screen->planPanel()->plan()->binding().unplaced(), std::vector<int>{21});
        QCOMPARE(Plan(screen)->spokenName(Plan(screen)->placeOf(21)),
                 u"Accompagnatore, libero, modificato qui e non ancora salvato, fuori pianta"_s);
        QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
        QCOMPARE(fx.readFile(u"Gita.eve.pianta"_s), fx.readFile(u"Elenco_Posti.lst.pianta"_s));
    }

    void closingWithAPlanNotSavedAsks()
    {
        EventFixture fx;
        fx.writeFile(u"Elenco_Posti.lst"_s, Archive(21));
        fx.writeFile(u"Elenco_Posti.lst.pianta"_s, PlanFile::Write(PlanLayouts::Coach(4, Names(21))));
        TfrmEvento* screen = OpenCoach(fx);
        // The same seats, a plan of another shape: only the plan changes.
        fx.writeFile(u"Elenco_Posti.lst.pianta"_s, PlanFile::Write(PlanLayouts::Hall(3, 7, 1, Names(21))));
        Messages::Seam::queueAnswer(true); // replace the list
        QTest::mouseClick(screen->btnImporta, Qt::LeftButton);
        QVERIFY(screen->planPanel()->hasUnsavedChanges());
        Messages::Seam::queueAnswer(false);
        screen->close();
        QVERIFY(screen->isVisible());
        QCOMPARE(fx.messages().last().kind, Messages::Kind::Confirmation);
        Messages::Seam::queueAnswer(true);
        screen->close();
        QVERIFY(!screen->isVisible());
        QCOMPARE(fx.readFile(u"Gita.eve.pianta"_s), PlanFile::Write(PlanLayouts::Coach(4, Names(21))));
    }

    // A group seated side by side, then each seat booked as usual.
    void postiVicini()
    {
        EventFixture fx;
        TfrmEvento* screen = OpenCoach(fx, {{1, u"Rossi"_s}, {6, u"Neri"_s}});
        Modal::Seam::push([](QDialog& d) {
            auto& dialog = static_cast<TfrmPostiVicini&>(d);
            dialog.txtQuanti->setValue(3);
            dialog.chkCorridoio->setChecked(true);
            QTest::mouseClick(dialog.btnApplica, Qt::LeftButton);
        });
        QTest::mouseClick(screen->planPanel()->btnPostiVicini, Qt::LeftButton);
        // Row 1 has Posto 1 booked, row 2 Posto 7: the first three free side
        // by side, across the aisle, are Posto 2, 3, 4.
        QCOMPARE(Plan(screen)->group(), (std::vector<int>{1, 2, 3}));
        QCOMPARE(fx.selectedRow(), 1);
        AnswerByKeyboard({}, u"Gruppo Uno"_s);
        QTest::mouseClick(screen->btnPrenota, Qt::LeftButton);
        QTRY_COMPARE(fx.selectedRow(), 2); // the next of the group, ready to book
        AnswerByKeyboard({}, u"Gruppo Due"_s);
        QTest::keyClick(Plan(screen), Qt::Key_Return);
        QTRY_COMPARE(fx.selectedRow(), 3);

        // Five without crossing the aisle: only the back row has them.
        const auto lookFor = [&](int count) {
            Modal::Seam::push([count](QDialog& d) {
                auto& dialog = static_cast<TfrmPostiVicini&>(d);
                dialog.txtQuanti->setValue(count);
                QTest::mouseClick(dialog.btnApplica, Qt::LeftButton);
            });
            QTest::mouseClick(screen->planPanel()->btnPostiVicini, Qt::LeftButton);
        };
        lookFor(5);
        QCOMPARE(Plan(screen)->group(), (std::vector<int>{16, 17, 18, 19, 20}));
        lookFor(6);
        QCOMPARE(ShownMessages(),
                 OnlyMessage(Messages::Kind::Warning,
                             u"Attenzione: nella pianta non ci sono 6 posti liberi vicini in una "
                             u"stessa fila senza un corridoio fra loro."_s));
    }

    void printingThePlan()
    {
        const QString missing = PdfText::MissingTools();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        EventFixture fx;
        fx.AddSeam(&PrintAnswers::Install, &PrintAnswers::Uninstall);
        TfrmEvento* screen = OpenCoach(fx, {{5, u"Luca Bianchi"_s}, {21, u"Anna Verdi"_s}});
        QTemporaryDir out;
        const QString pdf = out.filePath(u"pianta.pdf"_s);
        PrintAnswers::WriteTo(pdf);
        QTest::mouseClick(screen->planPanel()->btnStampaPianta, Qt::LeftButton);
        QCOMPARE(PrintAnswers::Asked(), 1);
        QCOMPARE(PdfText::Info(pdf, u"Pages"_s), u"2"_s);
        QVERIFY(PdfText::Info(pdf, u"Page size"_s).contains(u"842"_s)); // A4 landscape: 842 x 595 points
        const QStringList pages = PdfText::Pages(pdf);
        QVERIFY2(pages[0].contains(u"Pianta dei posti di Gita"_s), qPrintable(pages[0]));
        QVERIFY(pages[0].contains(u"Autista"_s));
        QVERIFY(pages[0].contains(u"prenotato (pallino)"_s));
        QVERIFY(pages[0].contains(u"non è nell'elenco"_s));
        QVERIFY2(pages[1].contains(u"Posti prenotati: 2 su 21."_s), qPrintable(pages[1]));
        QVERIFY(pages[1].contains(u"Fila 2"_s));
        QVERIFY(pages[1].contains(u"Luca Bianchi"_s));
        QVERIFY(pages[1].contains(u"Fila 5"_s));
        QVERIFY(pages[1].contains(u"Anna Verdi"_s));
        QVERIFY(pages[1].contains(u"Stampa eseguita in data"_s));
        // Seat 5 is printed before seat 21: the plan's order.
        QVERIFY(pages[1].indexOf(u"Luca Bianchi"_s) < pages[1].indexOf(u"Anna Verdi"_s));
    }
};

QTEST_MAIN(TestPlan)
#include "tst_plan.moc"
