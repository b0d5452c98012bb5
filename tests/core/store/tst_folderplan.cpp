/*
 * Runs FolderPlan against real files in a temporary folder that is made anew for each test and
 * data row. A test builds one or more plans on the path of the same list, loads them, saves, and
 * compares both the returned outcome and the bytes on disk. The load matters: a plan remembers
 * what it last saw, and a save is refused when the disk holds something else. Locks of another
 * desk are imitated by writing the lock file by hand. The closing tests reach the plan through
 * ListStore and EventArchives instead.
 */
#include "core/files/FileStore.h"
#include "core/files/SaveLock.h"
#include "core/rows/Rows.h"
#include "core/store/EventArchives.h"
#include "core/store/ListStore.h"
#include "core/store/SharedPlan.h"
#include "support/StoreCalls.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The plan of a list as a file beside the list's: loaded and saved under its
// lock, never over another desk's plan unsaid, and gone with its event.
class TestFolderPlan : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and every data row. emplace destroys the
    // previous folder with its contents, so no plan or lock carries over.
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
    }

    void namesBesideTheirLists()
    {
        // The suffix goes after the whole file name, extension included, so lists that differ in
        // extension alone get different plans.
        QCOMPARE(FolderPlan::PathFor(u"/v/Gita.eve"_s), u"/v/Gita.eve.pianta"_s);
        QCOMPARE(FolderPlan::PathFor(u"/v/Elenco_Posti.lst"_s), u"/v/Elenco_Posti.lst.pianta"_s);
        // Never listed as an event, whatever the event is called.
        WriteFile(m_dir->filePath(u"Gita.eve"_s), {});
        WriteFile(m_dir->filePath(u"Gita.eve.pianta"_s), "Pianta Velmora 1\r\n");
        WriteFile(m_dir->filePath(u"Elenco_Posti.lst.pianta"_s), "Pianta Velmora 1\r\n");
        // Three files lie in the folder and one is listed: the name must end in .eve, and
        // Gita.eve.pianta merely contains it.
        QCOMPARE(*EventArchives::ListArchives(m_dir->path() + u"/"_s), QStringList{u"Gita.eve"_s});
    }

    void savedThenLoaded()
    {
        FolderPlan plan(list());
        // Missing is a normal answer to a first load, and it lets the next save create the file.
        QCOMPARE(plan.load().status, SharedPlan::Status::Missing);
        QCOMPARE(plan.save("Pianta Velmora 1\r\n| [A1]\r\n").outcome, SharedPlan::Outcome::Saved);
        QCOMPARE(ReadFile(planPath()), QByteArray("Pianta Velmora 1\r\n| [A1]\r\n"));
        // A new object remembers nothing of the save above, so these bytes can come from the disk
        // alone.
        const SharedPlan::Opened again = FolderPlan(list()).load();
        QCOMPARE(again.status, SharedPlan::Status::Loaded);
        QCOMPARE(again.bytes, QByteArray("Pianta Velmora 1\r\n| [A1]\r\n"));
        // Nothing left beside it: no temporary file, no lock.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{u"Gita.eve.pianta"_s}));
        // Saving empty bytes removes the file instead of leaving one of length zero.
        QCOMPARE(plan.save({}).outcome, SharedPlan::Outcome::Saved);
        QVERIFY(!QFile::exists(planPath()));
    }

    // Two desks change the plan at once: the second is told, nothing is
    // written over the first's, and a second save of its own replaces it.
    void theSecondDeskIsTold()
    {
        WriteFile(planPath(), "v0");
        FolderPlan first(list());
        FolderPlan second(list());
        first.load();
        second.load();
        QCOMPARE(first.save("v1").outcome, SharedPlan::Outcome::Saved);
        // second last saw v0 while the disk holds v1, so it is refused. The refusal also makes v1
        // what it last saw, which is why the same call goes through two lines below.
        QCOMPARE(second.save("v2").outcome, SharedPlan::Outcome::ChangedElsewhere);
        QCOMPARE(ReadFile(planPath()), QByteArray("v1"));
        QCOMPARE(second.save("v2").outcome, SharedPlan::Outcome::Saved);
        QCOMPARE(ReadFile(planPath()), QByteArray("v2"));
        // A plan made by a desk while the other's was missing, and one removed.
        QCOMPARE(first.save({}).outcome, SharedPlan::Outcome::ChangedElsewhere);
        // third has just loaded v2, so its removal passes. second also last saw v2 but now finds
        // no file, and a missing file counts as a change too.
        FolderPlan third(list());
        third.load();
        QCOMPARE(third.save({}).outcome, SharedPlan::Outcome::Saved);
        QCOMPARE(second.save("v3").outcome, SharedPlan::Outcome::ChangedElsewhere);
    }

    void aSaveUnderwayMakesTheOtherWait()
    {
        FolderPlan plan(list());
        plan.load();
        // The lock line holds a process number, a host and a program; the host comes back as the
        // holder. The plan was loaded as missing and still is, so nothing but the lock can stop
        // this save.
        WriteFile(SaveLock::PathFor(planPath()), "4242 PC-CASSA velmora\n");
        const SharedPlan::Result busy = plan.save("v1");
        QCOMPARE(busy.outcome, SharedPlan::Outcome::Busy);
        QCOMPARE(busy.holder, u"PC-CASSA"_s);
        QVERIFY(!QFile::exists(planPath()));
    }

    // Each operation of the save in turn fails (the lock, opening, writing,
    // syncing, renaming): the plan stays as it was, and the next try works.
    void aFailedWriteLeavesTheOldPlan()
    {
        WriteFile(planPath(), "v0");
        FolderPlan plan(list());
        plan.load();
        // FailAt(n) makes the nth file operation fail, and the loop raises n until a save meets no
        // failure. On leaving, failing is one more than the number of failed saves: 5 would mean
        // four of them.
        int failing = 1;
        for (;; ++failing) {
            FileStore::Faults::FailAt(failing);
            const SharedPlan::Result result = plan.save("v1");
            // Switched off before the checks, so that the fault cannot strike outside the save
            // being tried.
            FileStore::Faults::FailAt(0);
            if (result.outcome == SharedPlan::Outcome::Saved)
                break;
            // The same plan object goes through all rounds. If a failed save changed what it
            // remembers, the next round would answer ChangedElsewhere instead.
            QCOMPARE(result.outcome, SharedPlan::Outcome::Failed);
            QCOMPARE(ReadFile(planPath()), QByteArray("v0"));
            QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                     QStringList{u"Gita.eve.pianta"_s});
        }
        QVERIFY2(failing > 4, "lock, open, write, sync and rename each failed once");
        QCOMPARE(ReadFile(planPath()), QByteArray("v1"));
    }

    void unreadablePlans_data()
    {
        using Cause = FileStore::ReadFailure::Cause;
        // kind tells unreadablePlans what to put at the plan's path.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Cause>("cause"); // what the file layer found
        QTest::newRow("a link") << u"link"_s << Cause::Link;
        QTest::newRow("a FIFO") << u"fifo"_s << Cause::Special;
        QTest::newRow("a folder") << u"folder"_s << Cause::Special;
        QTest::newRow("too large") << u"large"_s << Cause::TooLarge;
    }
    void unreadablePlans()
    {
        QFETCH(QString, kind);
        QFETCH(FileStore::ReadFailure::Cause, cause);
        const QByteArray path = QFile::encodeName(planPath());
        if (kind == u"link"_s) {
            // The target is a sound plan, so the load is refused for the link itself and not for
            // what it leads to.
            WriteFile(m_dir->filePath(u"elsewhere"_s), "Pianta Velmora 1\r\n");
            QVERIFY(::symlink("elsewhere", path.constData()) == 0);
        } else if (kind == u"fifo"_s) {
            // A plain open of a FIFO for reading waits until somebody writes, so a load that did
            // not look at the file type first would hang here.
            QVERIFY(::mkfifo(path.constData(), 0600) == 0);
        } else if (kind == u"folder"_s) {
            QVERIFY(QDir().mkdir(planPath()));
        } else {
            QFile file(planPath());
            // One byte over the limit, made by resizing so that no data has to be written.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(SharedPlan::MaxBytes + 1));
        }
        FolderPlan plan(list());
        const SharedPlan::Opened opened = plan.load();
        QCOMPARE(opened.status, SharedPlan::Status::Unreadable);
        QCOMPARE(opened.file.cause, cause);
        QCOMPARE(opened.file.limit,
                 cause == FileStore::ReadFailure::Cause::TooLarge ? SharedPlan::MaxBytes : 0);
        QVERIFY(!opened.oversized && !opened.failure);
        // A save looks at the present file before replacing it, so it fails for the same cause,
        // told in read.
        const SharedPlan::Result saved = plan.save("v1");
        QCOMPARE(saved.outcome, SharedPlan::Outcome::Failed);
        QCOMPARE(saved.read.cause, cause);
    }

    void theStoreHandsOutFolderPlans()
    {
        // The installed store works on the program folder, so that is pointed at the test's
        // folder. It is reset before the comparison, because a failing QCOMPARE leaves the
        // function at once.
        Rows::SetProgramFolderForTesting(QFileInfo(list()).absolutePath());
        const std::unique_ptr<SharedPlan> plan = ListStore::Installed().plan(EventOf(list()));
        Rows::SetProgramFolderForTesting(QString());
        QCOMPARE(static_cast<FolderPlan*>(plan.get())->path(), planPath());
    }

    void deletingAnEventDeletesItsPlan()
    {
        WriteFile(list(), "A1\r\n");
        WriteFile(planPath(), "Pianta Velmora 1\r\n");
        QCOMPARE(EventArchives::DeleteArchive(list()), EventArchives::DeleteResult::Deleted);
        QVERIFY(!QFile::exists(planPath()));
        // Not while another desk saves the plan.
        WriteFile(list(), "A1\r\n");
        WriteFile(planPath(), "Pianta Velmora 1\r\n");
        WriteFile(SaveLock::PathFor(planPath()), "4242 PC-CASSA velmora\n");
        QString holder;
        // The lock is the plan's, not the list's, and it still holds back the deletion of both
        // files.
        QCOMPARE(EventArchives::DeleteArchive(list(), &holder), EventArchives::DeleteResult::Busy);
        QCOMPARE(holder, u"PC-CASSA"_s);
        QVERIFY(QFile::exists(list()));
        QVERIFY(QFile::exists(planPath()));
    }

private:
    // These two give paths and create nothing; a test that needs the file writes it first.
    QString list() const { return m_dir->filePath(u"Gita.eve"_s); }
    QString planPath() const { return m_dir->filePath(u"Gita.eve.pianta"_s); }

    // Optional so that init can replace it; destroying it deletes the folder.
    std::optional<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestFolderPlan)
#include "tst_folderplan.moc"
