/*
 * Runs SharedPlanLink against real files in a temporary folder. A test opens the link through a
 * FolderPlan made from the list's path, changes the plan or the rows on this side or writes the
 * plan file as another desk would, and then checks what save() returns, the file's bytes and the
 * messages the seam caught. Expected bytes come from the same writer the link's file is compared
 * with, so a test states seats and not file syntax. The rows sit in one model shared by the tests
 * and refilled before each of them.
 */
#include "core/files/SaveLock.h"
#include "core/plan/BoundPlan.h"
#include "core/plan/PlanFile.h"
#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "core/store/SharedPlan.h"
#include "kit/MessageBox.h"
#include "kit/SharedPlanLink.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Seats go side by side in a single row: {A1, A2} gives a plan of 1 row by 2 columns.
QByteArray PlanOf(const QStringList& seats)
{
    SeatPlan plan(1, int(seats.size()));
    for (int c = 0; c < seats.size(); ++c)
        plan.set({0, c}, SeatPlan::Cell::Seat(seats[c]));
    return PlanFile::Write(plan);
}

// Joined with a separator, so a second, unexpected message breaks a comparison with one text; an
// empty result stands for no message.
QString Shown()
{
    QStringList lines;
    for (const Messages::Record& record : Messages::Seam::shown())
        lines.append(record.text);
    return lines.join(u"\n--\n"_s);
}

} // namespace

// A screen's plan and the plan kept with its list: read, told, saved with
// the list, and never written over another desk's unsaid.
class TestSharedPlanLink : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Replacing the folder drops the previous test's plan and lock files.
        m_dir.emplace();
        Messages::Seam::install();
        // Also undoes the rename that savedWhenChangedHere makes in the shared model.
        m_model.setRows(QStringList{u"A1"_s, u"A2"_s, u"A3"_s});
    }
    void cleanup()
    {
        // An answer still queued means that the question it was meant for was not asked.
        QCOMPARE(Messages::Seam::pendingAnswers(), 0);
        Messages::Seam::uninstall();
    }

    void openingTellsWhatCouldNotBePlaced()
    {
        WriteFile(planPath(), "Pianta Velmora 1\r\n| [A1] [A2] [A9]\r\n| [A3] [B\r\n");
        BoundPlan plan(&m_model);
        SharedPlanLink link(&plan, SharingNotices::ListKind::Event);
        link.open(std::make_unique<FolderPlan>(list()));
        QCOMPARE(plan.plan().seatCount(), 4);
        QCOMPARE(Shown(), QString()); // told once the screen is up
        // The message waits in the event loop, so it needs one turn of the loop to appear.
        QCoreApplication::processEvents();
        QCOMPARE(Shown(),
                 u"Attenzione: la pianta di questo evento contiene parti che non è stato possibile leggere; "
                 u"viene mostrata senza di esse.\r\n\r\nriga 3: un nome tra parentesi quadre non è chiuso."
                 u"\r\n\r\nInoltre la pianta indica posti che non sono nell'elenco: «A9». Sono mostrati come "
                 u"riquadri punteggiati con un punto di domanda."_s);
        // Losing the unreadable part while loading does not count as a change made here.
        QVERIFY(!link.hasUnsavedChanges());
    }

    void anUnreadablePlanIsToldAndNeverReplaced()
    {
        // A folder in the file's place makes the reading fail.
        QVERIFY(QDir().mkdir(planPath()));
        BoundPlan plan(&m_model);
        SharedPlanLink link(&plan, SharingNotices::ListKind::SeatList);
        link.open(std::make_unique<FolderPlan>(list()));
        QVERIFY(link.isUnreadable());
        QCoreApplication::processEvents();
        QVERIFY2(Shown().startsWith(u"Attenzione: non è stato possibile leggere la pianta dei posti ("_s),
                 qPrintable(Shown()));
        // Gives save() a change to write, so that its refusal is put to the test.
        link.setPlan(SeatPlan(1, 1));
        QVERIFY(!link.save());
        QVERIFY(QFileInfo(planPath()).isDir());
    }

    // Saved with the list, and only when changed here; a seat renamed in the
    // list is a change of the plan too.
    void savedWhenChangedHere()
    {
        WriteFile(planPath(), PlanOf({u"A1"_s, u"A2"_s}));
        BoundPlan plan(&m_model);
        SharedPlanLink link(&plan, SharingNotices::ListKind::Event);
        link.open(std::make_unique<FolderPlan>(list()));
        // With nothing changed there is nothing to write, and that counts as success.
        QVERIFY(link.save());
        // Indexes start at 0, so this is A2. The plan is not touched directly: the new name
        // reaches it through the model.
        m_model.select(1);
        m_model.replaceSelected(Rows::MakeSeatRow(u"A2 bis"_s));
        QVERIFY(link.hasUnsavedChanges());
        QVERIFY(link.save());
        QCOMPARE(ReadFile(planPath()), PlanOf({u"A1"_s, u"A2 bis"_s}));
        QVERIFY(!link.hasUnsavedChanges());
        link.setPlan(SeatPlan());
        QVERIFY(link.save());
        QVERIFY(!QFile::exists(planPath())); // no plan, no file
        QCOMPARE(Shown(), QString());
    }

    void theSecondDeskIsToldAndKeepsItsPlan()
    {
        // Three plans are in play: A1 as opened, A3 set here, A2 written by the other desk. The
        // first save finds a file that differs from the one opened and refuses.
        WriteFile(planPath(), PlanOf({u"A1"_s}));
        BoundPlan plan(&m_model);
        SharedPlanLink link(&plan, SharingNotices::ListKind::Event);
        link.open(std::make_unique<FolderPlan>(list()));
        link.setPlan(PlanFile::Parse(PlanOf({u"A3"_s})).plan);
        WriteFile(planPath(), PlanOf({u"A2"_s})); // another desk saved meanwhile
        QVERIFY(!link.save());
        QCOMPARE(Shown(),
                 u"Attenzione: nel frattempo un'altra postazione ha salvato una pianta diversa, quindi la "
                 u"pianta di questo evento mostrata qui non è stata salvata; l'elenco dei posti è salvato."
                 u"\r\n\r\nPer sostituire la pianta dell'altra postazione con quella mostrata premere di "
                 u"nuovo Salva e chiudi; per vedere quella dell'altra postazione chiudere la finestra "
                 u"senza salvare e aprirla di nuovo."_s);
        QCOMPARE(ReadFile(planPath()), PlanOf({u"A2"_s}));
        QCOMPARE(plan.plan().at(0, 0).text, u"A3"_s); // its version stays on screen
        QVERIFY(link.hasUnsavedChanges());
        link.reload(); // nor does another desk's save replace it
        QCOMPARE(plan.plan().at(0, 0).text, u"A3"_s);
        // Having been told, the user saves again, and this time A3 replaces the other desk's A2.
        QVERIFY(link.save());
        QCOMPARE(ReadFile(planPath()), PlanOf({u"A3"_s}));
    }

    void anotherDesksPlanComesInWhenNothingChangedHere()
    {
        BoundPlan plan(&m_model);
        SharedPlanLink link(&plan, SharingNotices::ListKind::Event);
        link.open(std::make_unique<FolderPlan>(list()));
        // A missing file opens as an empty plan, without any message.
        QVERIFY(plan.plan().isEmpty());
        WriteFile(planPath(), PlanOf({u"A1"_s, u"A2"_s}));
        link.reload();
        QCOMPARE(plan.plan().seatCount(), 2);
        QCOMPARE(Shown(), QString());
    }

    void aSaveUnderwayElsewhereIsTold()
    {
        BoundPlan plan(&m_model);
        SharedPlanLink link(&plan, SharingNotices::ListKind::Event);
        link.open(std::make_unique<FolderPlan>(list()));
        link.setPlan(SeatPlan(1, 1));
        // The lock file stands for a save in progress; its second word is the name the message
        // shows.
        WriteFile(SaveLock::PathFor(planPath()), "4242 PC-CASSA velmora\n");
        // Queued beforehand because save() asks its question before it returns. The No ends the
        // attempt and keeps the changes.
        Messages::Seam::queueAnswer(false);
        QVERIFY(!link.save());
        QCOMPARE(
            Shown(),
            u"Attenzione: la pianta di questo evento è in uso da PC-CASSA, che la sta salvando in questo "
            u"momento.\r\n\r\nRiprovare?"_s);
        QVERIFY(link.hasUnsavedChanges());
    }

private:
    QString list() const { return m_dir->filePath(u"Gita.eve"_s); }
    // The link is given the list's path alone, so these tests also fix the name the plan file gets
    // beside the list.
    QString planPath() const { return m_dir->filePath(u"Gita.eve.pianta"_s); }

    // Optional so that init() can make a new folder for each test; the paths above are valid after
    // init().
    std::optional<QTemporaryDir> m_dir;
    RowListModel m_model;
};

QTEST_GUILESS_MAIN(TestSharedPlanLink)
#include "tst_sharedplanlink.moc"
