/*
 * Plays one desk with an event screen in this process and the other desk with a helper program
 * started through QProcess, both working on the same archive and plan files. Each test opens the
 * screen first and lets the helper act afterwards, so what the helper writes is news to the
 * screen. What should arrive by itself is polled with a time limit, since it depends on the event
 * loop running. The last test presses the save button instead and checks which desk's plan is in
 * the file after each press.
 */
#include "ProgramScreens.h"

#include "booking/EventoPianta.h"
#include "booking/Prenota_Posto.h"
#include "core/plan/BoundPlan.h"
#include "core/plan/PlanFile.h"
#include "core/plan/PlanLayouts.h"
#include "core/rows/Rows.h"
#include "kit/ModalDialog.h"
#include "kit/SeatPlanView.h"
#include "support/ListFiles.h"

#include <QProcess>

using namespace Qt::StringLiterals;

// The event's plan on two desks: what the other desk saves appears on this
// desk's plan without a save here, a seat it is changing shows as held, and
// of two desks changing the plan the second is told and keeps its own.
class TestSharedPlan : public QObject {
    Q_OBJECT

private slots:
    void init() { m_fx = std::make_unique<ProgramFixture>(); }
    void cleanup() { m_fx.reset(); }

    void anotherDesksSaveAppearsOnThePlan();
    void aSeatAnotherDeskIsChangingShowsAsHeld();
    void twoDesksChangingThePlan();

private:
    TfrmEvento* openCoach()
    {
        // The plan and the rows are built from the same thirteen names, so a row of the list can
        // be looked up on the plan by its index.
        m_fx->writeFile(u"Gita.eve.pianta"_s, PlanFile::Write(PlanLayouts::Coach(2, names(13))));
        return OpenEvent(*m_fx, u"Gita"_s, ListFile(names(13)));
    }
    static QStringList names(int count)
    {
        QStringList seats;
        // Names count from 1 while rows count from 0: row 4 is Posto 5, which matters wherever a
        // test passes a row number to the helper and then reads a seat name.
        for (int i = 1; i <= count; ++i)
            seats.append(u"Posto %1"_s.arg(i));
        return seats;
    }
    static SeatPlanView* plan(TfrmEvento* screen) { return screen->planPanel()->grdPianta; }
    // Another desk, in a process of its own, with its command's last word.
    static QByteArray otherDesk(const QStringList& arguments)
    {
        QProcess other;
        other.start(QStringLiteral(SHARE_DRIVER), arguments);
        // A helper that hangs or ends with an error yields a word no test expects, so the caller's
        // comparison fails and shows it.
        if (!other.waitForFinished(20000) || other.exitCode() != 0)
            return "failed";
        return other.readAllStandardOutput().trimmed();
    }

    std::unique_ptr<ProgramFixture> m_fx;
};

void TestSharedPlan::anotherDesksSaveAppearsOnThePlan()
{
    const QString archive = m_fx->path(u"Gita.eve"_s);
    TfrmEvento* screen = openCoach();
    QVERIFY(plan(screen)->isVisible());
    QCOMPARE(otherDesk({u"once"_s, archive, u"4"_s, u"Bianchi"_s, u"2000"_s}), QByteArray("saved"));
    const SeatPlanView::Place five = plan(screen)->placeOf(4);
    // Only this first look needs a time limit; once the booking is in, the other properties of the
    // same place are read directly.
    QTRY_VERIFY_WITH_TIMEOUT(plan(screen)->lookOf(five).booked, 3000);
    QVERIFY(!plan(screen)->lookOf(five).changed); // saved there, not changed here
    QCOMPARE(plan(screen)->spokenName(five), u"Posto 5, prenotato a Bianchi"_s);

    // A new plan saved with the list elsewhere comes in too, nothing having
    // changed it here.
    const QString hall = m_fx->path(u"hall.pianta"_s);
    WriteFile(hall, PlanFile::Write(PlanLayouts::Hall(1, 13, 1, names(13))));
    QCOMPARE(otherDesk({u"plan"_s, archive, hall}), QByteArray("saved"));
    QCOMPARE(otherDesk({u"once"_s, archive, u"5"_s, u"Verdi"_s, u"2000"_s}), QByteArray("saved"));
    // The hall is laid out in a single row, so a row count of 1 is the sign that it has replaced
    // the coach.
    QTRY_COMPARE_WITH_TIMEOUT(screen->planPanel()->plan()->plan().rowCount(), 1, 3000);
    // Read without a wait of its own, so the booking of row 5 must be on the plan by the time the
    // new layout is.
    QVERIFY(plan(screen)->lookOf(plan(screen)->placeOf(5)).booked);
    QVERIFY(m_fx->messages().isEmpty());
}

void TestSharedPlan::aSeatAnotherDeskIsChangingShowsAsHeld()
{
    const QString archive = m_fx->path(u"Gita.eve"_s);
    TfrmEvento* screen = openCoach();
    QProcess other;
    other.start(QStringLiteral(SHARE_DRIVER), {u"hold"_s, archive, u"2"_s, u"Bianchi"_s});
    QVERIFY(other.waitForReadyRead(20000));
    QCOMPARE(other.readAllStandardOutput().trimmed(), QByteArray("held"));
    const SeatPlanView::Place three = plan(screen)->placeOf(2);
    // The limit is three times the panel's own interval, so it follows if that constant is
    // changed.
    QTRY_VERIFY_WITH_TIMEOUT(plan(screen)->lookOf(three).held, 3 * EventPlanPanel::HoldLookMilliseconds);
    QCOMPARE(plan(screen)->spokenName(three),
             u"Posto 3, libero, in modifica su un'altra finestra di questa postazione"_s);
    // The next seat is free of the sign: a hold marks its own seat and not the whole plan.
    QVERIFY(!plan(screen)->lookOf(plan(screen)->placeOf(3)).held);
    // The helper keeps its hold until its input is closed. The sign must then go by itself, with
    // nothing clicked here.
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!plan(screen)->lookOf(three).held, 3 * EventPlanPanel::HoldLookMilliseconds);
}

void TestSharedPlan::twoDesksChangingThePlan()
{
    const QString archive = m_fx->path(u"Gita.eve"_s);
    m_fx->writeFile(u"Elenco_Posti.lst"_s, ListFile(names(13)));
    // Three different plans are in play, so each check can tell whose it sees: Coach(2) as loaded,
    // Hall(2, 7, 1) imported here, and Coach(3) saved by the other desk.
    m_fx->writeFile(u"Elenco_Posti.lst.pianta"_s, PlanFile::Write(PlanLayouts::Hall(2, 7, 1, names(13))));
    TfrmEvento* screen = openCoach();
    QTest::mouseClick(screen->btnImporta, Qt::LeftButton); // the master's plan, not yet saved
    const QString theirs = m_fx->path(u"theirs.pianta"_s);
    WriteFile(theirs, PlanFile::Write(PlanLayouts::Coach(3, names(13))));
    QCOMPARE(otherDesk({u"plan"_s, archive, theirs}), QByteArray("saved"));

    // The first press is refused: the screen stays open and the file keeps the other desk's bytes.
    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
    QVERIFY(screen->isVisible());
    QCOMPARE(m_fx->messages().size(), 2); // the import's question, then the plan's warning
    QVERIFY2(
        m_fx->lastMessage().startsWith(u"Attenzione: nel frattempo un'altra postazione ha salvato una pianta "
                                       u"diversa"_s),
        qPrintable(m_fx->lastMessage()));
    QCOMPARE(m_fx->readFile(u"Gita.eve.pianta"_s), ReadFile(theirs));
    QCOMPARE(screen->planPanel()->plan()->plan(), PlanLayouts::Hall(2, 7, 1, names(13))); // its own stays
    // The second press, after the warning, counts as the operator's decision: this desk's hall
    // replaces the other plan and the screen closes.
    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
    QVERIFY(!screen->isVisible());
    QCOMPARE(m_fx->readFile(u"Gita.eve.pianta"_s), PlanFile::Write(PlanLayouts::Hall(2, 7, 1, names(13))));
}

QTEST_MAIN(TestSharedPlan)
#include "tst_shared_plan.moc"
