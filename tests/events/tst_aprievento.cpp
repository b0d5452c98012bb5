/*
 * Drives the event chooser as a user would, with clicks and keys on its widgets, and checks the
 * rows, the count label, the messages and the files left in the folder. A test writes its archives
 * first and then opens the chooser, because the folder is read on opening; after that it selects a
 * row and presses a button. Messages are recorded instead of waiting for a user, so an answer
 * other than yes has to be queued before the click that asks. A chosen event ends in a recorded
 * signal, since no event screen exists here. Fixture and screen are built anew for every test and
 * data row.
 */
#include "support/DesktopCommands.h"
#include "support/GuiFixture.h"
#include "support/ClockStandIn.h"
#include "support/PresenceMarks.h"

#include "core/files/SaveLock.h"
#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "core/sharing/SharedSave.h"
#include "events/ApriEvento.h"
#include "events/EventListModel.h"
#include "kit/ModalDialog.h"
#include "kit/RowListView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The expected texts are written out here and compared whole, so a change of wording on the screen
// has to be made here too.
const QString EmptyList = QStringLiteral("Attenzione: l'elenco non contiene nessun evento.");
const QString NothingToOpen = QStringLiteral(
    "Attenzione: selezionare dall'elenco l'evento per il quale si vuole assegnare i posti a sedere "
    "prima di premere il pulsante Apri evento.");
const QString NothingToDelete = QStringLiteral("Attenzione: selezionare dall'elenco l'evento da eliminare "
                                               "prima di premere il pulsante di cancellazione.");
// Also the tail of the longer question asked when somebody else has the event open.
const QString ConfirmDeletion = QStringLiteral(
    "Si sta per eliminare l'evento selezionato. Si ricorda che il file cancellato non potrà essere "
    "recuperato.\r\n\r\nSi conferma l'eliminazione dell'evento?");
const QString Deleted = QStringLiteral("L'evento selezionato è stato eliminato con successo.");
const QString AlreadyGone =
    QStringLiteral("Attenzione: non è stato possibile eliminare l'evento selezionato perché il suo file di "
                   "archivio non esiste più: potrebbe essere stato eliminato da un'altra postazione.");

// holder is a whole phrase that follows "da", such as "un'altra postazione (PC-CASSA)", not a bare
// host name.
QString busyText(const QString& holder)
{
    return QStringLiteral(
               "Attenzione: non è stato possibile eliminare l'evento selezionato perché il suo file di "
               "archivio è in uso da %1, che lo sta salvando in questo momento. Riprovare tra poco.")
        .arg(holder);
}

// One event has its count in the singular.
QString countText(int n)
{
    // Zero takes the plural: countText(0) gives "Sono stati creati 0 eventi."
    if (n == 1)
        return QStringLiteral("È stato creato 1 evento.");
    return QStringLiteral("Sono stati creati %1 eventi.").arg(n);
}

// Works on its own copy and sorts by character code, so capitals come before small letters and a
// leading dot before both.
QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

/// The chooser on its own. Its choice goes to the window set, which opens
/// the event screen on it: here the choice is only recorded.
class ChooserFixture : public SingleScreenFixture<TfrmApriEvento> {
public:
    explicit ChooserFixture(std::source_location where = std::source_location::current())
        : SingleScreenFixture(where)
    {
        AddSeam(&DesktopCommands::Install, &DesktopCommands::Uninstall);
    }

    /// Each choice as its archive path and event name.
    QSignalSpy chosen{screen(), &TfrmApriEvento::eventChosen};
};

} // namespace

// Qt Test runs the private slots as tests, with init and cleanup around each data row. A slot
// ending in _data is no test itself: it fills the rows for the slot of the same name without the
// ending, so the two have to be renamed together.
class TestApriEvento : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void listsOnlyTheArchivesOfTheFolder();
    void listsByNameLeavingOutLinksSpecialAndSideFiles();
    void countsEveryListing_data();
    void countsEveryListing();
    void countDropsBackToZero();
    void missingFolderEmptiesTheListButKeepsTheCount();
    void rowsUseTheChooserPresentation();
    void warnsWithoutAChoice_data();
    void warnsWithoutAChoice();
    void noToDeletionKeepsEverything();
    void deletionNamesWhoElseHasItOpen_data();
    void deletionNamesWhoElseHasItOpen();
    void deletionLeavesNothingSelected_data();
    void deletionLeavesNothingSelected();
    void failedDeletionSaysWhyAndListsAgain();
    void deletionWaitsForASave_data();
    void deletionWaitsForASave();
    void opensTheChosenEvent_data();
    void opensTheChosenEvent();
    void namesWithSpacesAtTheEndsOpenAndDelete_data();
    void namesWithSpacesAtTheEndsOpenAndDelete();
    void listKeysAndDoubleClickOpen_data();
    void listKeysAndDoubleClickOpen();
    void helpOpensTheTopicOfTheScreen();
    void leavingReturnsToStart_data();
    void leavingReturnsToStart();

private:
    void openChooser();
    void click(const char* button);

    // Owns the screen. The pointers below lead into it and are stale from the reset in cleanup
    // until the next init.
    std::unique_ptr<ChooserFixture> fx;
    TfrmApriEvento* chooser = nullptr;
    RowListView* lstFiles = nullptr;
    QLabel* lblCreati = nullptr;
};

void TestApriEvento::init()
{
    // The screen is built but not opened, which leaves each test time to fill the folder. The
    // child lookups go by object name.
    fx = std::make_unique<ChooserFixture>();
    chooser = fx->screen();
    lstFiles = child<RowListView>(chooser, "lstFiles");
    lblCreati = child<QLabel>(chooser, "lblCreati");
}

void TestApriEvento::cleanup()
{
    // The chooser is itself a top-level widget, so it has to go before the check; whatever is
    // still there afterwards is a window or dialog left behind.
    fx.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestApriEvento::openChooser()
{
    // Can be called again once the chooser is closed, and the folder is then read anew. A failed
    // comparison leaves this helper but not the calling test, which runs on with the failure
    // recorded.
    fx->open();
    QCOMPARE(ScreenFixture::visibleWindows(), QStringList{QStringLiteral("frmApriEvento")});
}

void TestApriEvento::click(const char* button)
{
    QTest::mouseClick(child<QAbstractButton>(chooser, button), Qt::LeftButton);
}

void TestApriEvento::listsOnlyTheArchivesOfTheFolder()
{
    // The first three count as archives: the extension may be in capitals and the name may start
    // with a dot. In vecchio.eve.bak the .eve is not at the end.
    for (const char* name :
         {"Convegno 2015.eve", "GALA.EVE", ".riservato.eve", "note.txt", "vecchio.eve.bak"})
        fx->writeFile(QString::fromLatin1(name), {});
    QDir folder(fx->folder());
    // A folder is left out even when named like an archive, and archives in subfolders are not
    // looked for.
    QVERIFY(folder.mkdir(QStringLiteral("x.eve")));
    QVERIFY(folder.mkdir(QStringLiteral("sotto")));
    fx->writeFile(QStringLiteral("sotto/interno.eve"), {});
    openChooser();
    // Sorted before comparing, so this test says which files are listed and leaves their order to
    // the next one.
    QCOMPARE(sorted(lstFiles->rowModel()->list().toStrings()),
             (QStringList{QStringLiteral(".riservato.eve"), QStringLiteral("Convegno 2015.eve"),
                          QStringLiteral("GALA.EVE")}));
    QCOMPARE(lblCreati->text(), countText(3));
    QVERIFY(!lstFiles->rowModel()->hasSelection());
}

void TestApriEvento::listsByNameLeavingOutLinksSpecialAndSideFiles()
{
    // Alfa.eve and alfa.EVE are two files here, which needs a file system that tells case apart.
    // The names starting with .~vlm- are left out even when they end in .eve, unlike the plain dot
    // file of the test before.
    for (const char* name : {"zeta.eve", "Beta.eve", "alfa.EVE", "Alfa.eve", ".~vlm-alfa.eve.lock",
                             ".~vlm-beta.eve", "fuori.txt"})
        fx->writeFile(QString::fromLatin1(name), {});
    // One link leads to a real archive and one to a text file. Both are left out for being links,
    // whatever they lead to.
    QVERIFY(QFile::link(fx->path(QStringLiteral("zeta.eve")), fx->path(QStringLiteral("collegamento.eve"))));
    QVERIFY(QFile::link(fx->path(QStringLiteral("fuori.txt")), fx->path(QStringLiteral("testo.eve"))));
    QCOMPARE(::mkfifo(QFile::encodeName(fx->path(QStringLiteral("coda.eve"))).constData(), 0600), 0);
    openChooser();
    // Compared unsorted, because the order is the point. Case is ignored between different names:
    // by character code, Beta.eve would come before alfa.EVE.
    QCOMPARE(lstFiles->rowModel()->list().toStrings(),
             (QStringList{QStringLiteral("Alfa.eve"), QStringLiteral("alfa.EVE"), QStringLiteral("Beta.eve"),
                          QStringLiteral("zeta.eve")}));
    QCOMPARE(lblCreati->text(), countText(4));
}

void TestApriEvento::countsEveryListing_data()
{
    QTest::addColumn<int>("archives");
    QTest::newRow("none") << 0;
    QTest::newRow("one, in the singular") << 1;
    QTest::newRow("several") << 4;
}

void TestApriEvento::countsEveryListing()
{
    QFETCH(int, archives);
    // Numbered from 0, so four archives are Evento 0 to Evento 3.
    for (int i = 0; i < archives; ++i)
        fx->writeFile(QStringLiteral("Evento %1.eve").arg(i), {});
    openChooser();
    QCOMPARE(lstFiles->rowModel()->count(), archives);
    QCOMPARE(lblCreati->text(), countText(archives));
}

void TestApriEvento::countDropsBackToZero()
{
    fx->writeFile(QStringLiteral("uno.eve"), {});
    fx->writeFile(QStringLiteral("due.eve"), {});
    openChooser();
    QCOMPARE(lblCreati->text(), countText(2));
    // Closes the chooser so that it can be opened again. The files go while it is closed, so the
    // second opening has to notice by itself.
    click("btnAnnulla");
    QVERIFY(QFile::remove(fx->path(QStringLiteral("uno.eve"))));
    QVERIFY(QFile::remove(fx->path(QStringLiteral("due.eve"))));
    openChooser();
    QCOMPARE(lstFiles->rowModel()->count(), 0);
    // The folder is there but empty, so the label follows the list down to zero. A folder that is
    // missing behaves differently, as the next test shows.
    QCOMPARE(lblCreati->text(), countText(0));
}

void TestApriEvento::missingFolderEmptiesTheListButKeepsTheCount()
{
    fx->writeFile(QStringLiteral("uno.eve"), {});
    fx->writeFile(QStringLiteral("due.eve"), {});
    openChooser();
    click("btnAnnulla");
    const QString folder = fx->folder();
    // Nobody made a folder of this name, so the listing fails instead of finding nothing.
    Rows::SetProgramFolderForTesting(folder + QStringLiteral("manca"));
    openChooser();
    // Put back before the comparisons, since a failing one would leave the function with the wrong
    // folder still set.
    Rows::SetProgramFolderForTesting(folder);
    QCOMPARE(lstFiles->rowModel()->count(), 0);
    // The rows are gone, but the label still tells the count of the last listing that worked.
    QCOMPARE(lblCreati->text(), countText(2));
}

void TestApriEvento::rowsUseTheChooserPresentation()
{
    fx->writeFile(QStringLiteral("Gala.eve"), {});
    openChooser();
    // family() returns the font asked for, not the one found, so this holds on machines without
    // Courier New as well.
    QCOMPARE(lstFiles->font().family(), QStringLiteral("Courier New"));
    QCOMPARE(lstFiles->font().pixelSize(), 14);
    QCOMPARE(lstFiles->itemWidth(), 0);
}

void TestApriEvento::warnsWithoutAChoice_data()
{
    QTest::addColumn<bool>("withArchives");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("warning");
    // With an empty list both buttons give the same warning. Once there are rows, each button has
    // its own text for a missing choice.
    QTest::newRow("open, empty list") << false << QStringLiteral("btnApri") << EmptyList;
    QTest::newRow("delete, empty list") << false << QStringLiteral("btnElimina") << EmptyList;
    QTest::newRow("open, nothing selected") << true << QStringLiteral("btnApri") << NothingToOpen;
    QTest::newRow("delete, nothing selected") << true << QStringLiteral("btnElimina") << NothingToDelete;
}

void TestApriEvento::warnsWithoutAChoice()
{
    QFETCH(bool, withArchives);
    QFETCH(QString, button);
    QFETCH(QString, warning);
    if (withArchives)
        fx->writeFile(QStringLiteral("Gala.eve"), {});
    openChooser();
    click(button.toLatin1().constData());
    // Exactly one message: without a choice the delete button does not go on to ask for
    // confirmation.
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Warning, warning));
    QCOMPARE(ScreenFixture::visibleWindows(), QStringList{QStringLiteral("frmApriEvento")});
    // Covers both cases: an archive that was there is kept, and none appears where there was none.
    QCOMPARE(QFileInfo::exists(fx->path(QStringLiteral("Gala.eve"))), withArchives);
}

void TestApriEvento::noToDeletionKeepsEverything()
{
    // The contents differ so that the last check can tell which file it is reading.
    fx->writeFile(QStringLiteral("uno.eve"), "Posto 1\r\n");
    fx->writeFile(QStringLiteral("due.eve"), "Posto 2\r\n");
    openChooser();
    const QStringList rows = lstFiles->rowModel()->list().toStrings();
    ClickRow(lstFiles, 1);
    QCOMPARE(lstFiles->rowModel()->selectedIndex(), 1);
    // Queued before the click, because the question is asked and answered inside it.
    Messages::Seam::queueAnswer(false);
    click("btnElimina");
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Confirmation, ConfirmDeletion));
    QCOMPARE(lstFiles->rowModel()->list().toStrings(), rows);
    QCOMPARE(lstFiles->rowModel()->selectedIndex(), 1);
    // The model's selected index and the view's own selection are kept apart, so each is checked;
    // they have to agree after a refusal.
    QVERIFY(lstFiles->selectionModel()->isRowSelected(1, {}));
    // The expected bytes follow the name found in row 1. In name order that is uno.eve, so "Posto
    // 1" is expected.
    QCOMPARE(fx->readFile(rows.at(1)),
             rows.at(1) == QLatin1String("uno.eve") ? QByteArray("Posto 1\r\n") : QByteArray("Posto 2\r\n"));
}

void TestApriEvento::deletionNamesWhoElseHasItOpen_data()
{
    QTest::addColumn<bool>("thisWorkstation");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("where");
    // The %1 is filled with the opening time when the question is put together. The two rows also
    // cover both answers, one no and one yes.
    QTest::newRow("another workstation, kept")
        << false << false << QStringLiteral("su un'altra postazione: PC-LONTANO (dalle %1)");
    QTest::newRow("another window here, deleted")
        << true << true << QStringLiteral("in un'altra finestra di Velmora su questa postazione (dalle %1)");
}

// The other desk would learn of the deletion only when saving.
void TestApriEvento::deletionNamesWhoElseHasItOpen()
{
    QFETCH(bool, thisWorkstation);
    QFETCH(bool, answer);
    QFETCH(QString, where);
    fx->writeFile(QStringLiteral("uno.eve"), "Posto 1\r\n");
    // Taken once and used for both the mark and the expected text, so the test holds even if the
    // minute changes while it runs.
    const QDateTime since = QDateTime::currentDateTime().addSecs(-60);
    // The host in the mark decides the wording: this machine's own name gives "another window", a
    // different one gives the name of that workstation. The mark is written before the chooser
    // opens.
    WriteVisitorMark(fx->path(QStringLiteral("uno.eve")), "abcdef",
                     thisWorkstation ? QSysInfo::machineHostName() : OtherWorkstation(), LiveProcessHere(),
                     since);
    openChooser();
    ClickRow(lstFiles, 0);
    Messages::Seam::queueAnswer(answer);
    click("btnElimina");
    // In the time format the quoted part is literal text, so the d of "del" is not taken for a
    // day. The usual question follows after a blank line.
    const QString asked = QStringLiteral("Attenzione: l'evento selezionato è aperto anche ") +
                          where.arg(since.toString(QStringLiteral("H:mm' del 'dd/MM/yyyy"))) +
                          QStringLiteral(". Chi lo sta usando se ne accorgerà solo al momento di "
                                         "salvare.\r\n\r\n") +
                          ConfirmDeletion;
    // A yes is followed by the notice of success; a no ends with the question.
    if (answer)
        QCOMPARE(ShownMessages(), MessageList({{Messages::Kind::Confirmation, asked},
                                               {Messages::Kind::Information, Deleted}}));
    else
        QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Confirmation, asked));
    QCOMPARE(QFileInfo::exists(fx->path(QStringLiteral("uno.eve"))), !answer);
}

void TestApriEvento::deletionLeavesNothingSelected_data()
{
    QTest::addColumn<QStringList>("archives");
    QTest::addColumn<QString>("openWarning");
    // The warning expected from Apri afterwards depends on what is left: with one archive
    // remaining nothing is selected, with none the list is empty.
    QTest::newRow("one of two") << QStringList{QStringLiteral("uno.eve"), QStringLiteral("due.eve")}
                                << NothingToOpen;
    QTest::newRow("the last one") << QStringList{QStringLiteral("uno.eve")} << EmptyList;
}

void TestApriEvento::deletionLeavesNothingSelected()
{
    QFETCH(QStringList, archives);
    QFETCH(QString, openWarning);
    for (const QString& name : archives)
        fx->writeFile(name, {});
    openChooser();
    ClickRow(lstFiles, 0);
    // Read before the deletion, since row 0 belongs to another file afterwards or is gone.
    const QString chosen = lstFiles->rowModel()->at(0);
    // No answer is queued, and the question then counts as answered with yes.
    click("btnElimina");
    const auto asked = Messages::Record{Messages::Kind::Confirmation, ConfirmDeletion};
    const auto deleted = Messages::Record{Messages::Kind::Information, Deleted};
    QCOMPARE(ShownMessages(), MessageList({asked, deleted}));
    QVERIFY(!QFileInfo::exists(fx->path(chosen)));
    QVERIFY(!lstFiles->rowModel()->list().toStrings().contains(chosen));
    // Two archives leave 1, told in the singular; one archive leaves 0, told in the plural.
    QCOMPARE(lblCreati->text(), countText(int(archives.size()) - 1));
    QVERIFY(!lstFiles->rowModel()->hasSelection());
    QVERIFY(!lstFiles->selectionModel()->hasSelection());
    // The labels have to forget the deleted event as well, not just the list.
    QCOMPARE(child<QLabel>(chooser, "lblMemory")->text(), QStringLiteral("avvio"));
    QCOMPARE(child<QLabel>(chooser, "lblFile")->text(), QString());
    // Shows that no choice lingers: otherwise Apri would hand on an event whose file is gone. The
    // messages add up over the test, so the warning comes third.
    click("btnApri");
    QCOMPARE(ShownMessages(), MessageList({asked, deleted, {Messages::Kind::Warning, openWarning}}));
    QCOMPARE(ScreenFixture::visibleWindows(), QStringList{QStringLiteral("frmApriEvento")});
}

void TestApriEvento::failedDeletionSaysWhyAndListsAgain()
{
    fx->writeFile(QStringLiteral("uno.eve"), {});
    fx->writeFile(QStringLiteral("due.eve"), {});
    openChooser();
    ClickRow(lstFiles, 0);
    const QString chosen = lstFiles->rowModel()->at(0);
    // Another workstation deletes it first.
    QVERIFY(QFile::remove(fx->path(chosen)));
    // The row is still listed although its file is gone. The question therefore comes first, and
    // the loss shows when the deletion is tried.
    click("btnElimina");
    QCOMPARE(ShownMessages(), MessageList({{Messages::Kind::Confirmation, ConfirmDeletion},
                                           {Messages::Kind::Warning, AlreadyGone}}));
    // The failed deletion lists the folder again, so the count drops from 2 to 1 without
    // reopening.
    QCOMPARE(lstFiles->rowModel()->count(), 1);
    QVERIFY(!lstFiles->rowModel()->list().toStrings().contains(chosen));
    QCOMPARE(lblCreati->text(), countText(1));
    QVERIFY(!lstFiles->rowModel()->hasSelection());
}

void TestApriEvento::deletionWaitsForASave_data()
{
    // lock is what the lock file holds, and age is how many milliseconds old its file time is
    // made. Negative ages stand for cases where no file is written by hand.
    QTest::addColumn<QByteArray>("lock");
    QTest::addColumn<int>("age");
    QTest::addColumn<QString>("warning"); // empty: deleted
    const QByteArray cassa = "4242 PC-CASSA velmora\n";
    QTest::newRow("another workstation saving")
        << cassa << 0 << busyText(QStringLiteral("un'altra postazione (PC-CASSA)"));
    // The lock column stays empty because the test fills it in once it holds the lock.
    QTest::newRow("a save of this workstation")
        << QByteArray() << -1
        << busyText(QStringLiteral("un'altra finestra di Velmora su questa postazione"));
    // No host can be read from these bytes, so the warning speaks of another workstation without
    // naming one.
    QTest::newRow("a lock that does not name its holder")
        << QByteArray("?!") << 0 << busyText(QStringLiteral("un'altra postazione"));
    QTest::newRow("no lock") << QByteArray() << -2 << QString();
    // A lock's file time tells nothing (it is the file server's clock), but
    // one of this workstation whose process is gone is taken over at once.
    const pid_t gone = ::fork();
    // The child leaves with _exit, which skips the exit handlers and output buffers it shares with
    // the test program. The parent then waits for it: an ended child that nobody collected would
    // still count as an existing process.
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    // The lock names this machine and the ended process, so the deletion is expected to go through
    // despite the lock file.
    QTest::newRow("left by a process of this workstation that stopped")
        << QByteArray::number(qint64(gone)) + ' ' + QSysInfo::machineHostName().toUtf8() + " velmora\n"
        << SharedSave::StaleLockMilliseconds + 5000 << QString();
}

// age -1: a lock this process holds; -2: no lock at all.
void TestApriEvento::deletionWaitsForASave()
{
    QFETCH(QByteArray, lock);
    QFETCH(int, age);
    QFETCH(QString, warning);
    // The wait for the lock takes no time.
    const ClockStandIn clock;
    fx->writeFile(QStringLiteral("uno.eve"), "Posto 1\r\n");
    fx->writeFile(QStringLiteral("due.eve"), "Posto 2\r\n");
    openChooser();
    ClickRow(lstFiles, 0);
    const QString chosen = lstFiles->rowModel()->at(0);
    const QString lockPath = SharedSave::LockPath(fx->path(chosen));
    // Built for every row but locked in one of them. It stands outside the branch so that the lock
    // lasts beyond the click.
    SaveLock held(lockPath, SharedSave::StaleLockMilliseconds);
    if (age == -1) {
        QVERIFY(held.tryLock());
        // From here on lock is what the file should hold, so the later comparison works for this
        // row too.
        lock = SaveLock::OwnLine();
    } else if (age >= 0) {
        QFile file(lockPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(lock), lock.size());
        // Written out before the time is set; bytes still in the buffer would be written on
        // closing and renew the file time.
        QVERIFY(file.flush());
        QVERIFY(
            file.setFileTime(QDateTime::currentDateTime().addMSecs(-age), QFileDevice::FileModificationTime));
    }

    click("btnElimina");
    const auto asked = Messages::Record{Messages::Kind::Confirmation, ConfirmDeletion};
    if (warning.isEmpty()) {
        QCOMPARE(ShownMessages(), MessageList({asked, {Messages::Kind::Information, Deleted}}));
        QVERIFY(!QFileInfo::exists(fx->path(chosen)));
        // The lock file goes with the archive, including the one left by the ended process.
        QVERIFY(!QFileInfo::exists(lockPath));
        QCOMPARE(lblCreati->text(), countText(1));
    } else {
        QCOMPARE(ShownMessages(), MessageList({asked, {Messages::Kind::Warning, warning}}));
        // A refusal changes nothing on disk: the archive keeps its bytes and the holder keeps its
        // lock.
        QCOMPARE(fx->readFile(chosen),
                 chosen == QLatin1String("uno.eve") ? QByteArray("Posto 1\r\n") : QByteArray("Posto 2\r\n"));
        QCOMPARE(ReadFile(lockPath), lock);
        QCOMPARE(lstFiles->rowModel()->count(), 2);
        QCOMPARE(lblCreati->text(), countText(2));
    }
    // From here on the checks hold for both outcomes: no helper file is left from the locking, and
    // the selection is cleared even when the archive stays.
    QVERIFY(!QFileInfo::exists(SaveLock::HelperPath(lockPath)));
    QVERIFY(!lstFiles->rowModel()->hasSelection());
    QCOMPARE(child<QLabel>(chooser, "lblFile")->text(), QString());
    // The archive that was not chosen has to come through untouched in every row.
    const QString other =
        chosen == QLatin1String("uno.eve") ? QStringLiteral("due.eve") : QStringLiteral("uno.eve");
    QCOMPARE(fx->readFile(other),
             other == QLatin1String("uno.eve") ? QByteArray("Posto 1\r\n") : QByteArray("Posto 2\r\n"));
}

void TestApriEvento::opensTheChosenEvent_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("eventName");
    // The double space inside the name has to survive, and in the row below the extension is cut
    // off in capitals too.
    QTest::newRow("inner spaces") << QStringLiteral("Convegno  di primavera 2015.eve")
                                  << QStringLiteral("Convegno  di primavera 2015");
    QTest::newRow("capital extension")
        << QStringLiteral("GALA D'AUTUNNO.EVE") << QStringLiteral("GALA D'AUTUNNO");
}

void TestApriEvento::opensTheChosenEvent()
{
    QFETCH(QString, fileName);
    QFETCH(QString, eventName);
    fx->writeFile(fileName, {});
    openChooser();
    ClickRow(lstFiles, 0);
    click("btnApri");
    // One signal for one press. It carries the full path with the extension first, then a ListRef
    // whose name is without it.
    QCOMPARE(fx->chosen.count(), 1);
    QCOMPARE(fx->chosen.constFirst().at(0).toString(), fx->path(fileName));
    QCOMPARE(fx->chosen.constFirst().at(1).value<ListRef>().name, eventName);
    // Choosing an event closes the chooser but does not count as leaving it, which would lead back
    // to the start.
    QCOMPARE(fx->leavings(), 0);
    QVERIFY(ScreenFixture::visibleWindows().isEmpty());
}

void TestApriEvento::namesWithSpacesAtTheEndsOpenAndDelete_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("a space first") << QStringLiteral(" Spazio.eve");
    QTest::newRow("a space before the extension") << QStringLiteral("Spazio .eve");
    QTest::newRow("spaces at both ends") << QStringLiteral("  Spazio  .eve");
}

// What the chooser lists is what it opens and deletes: the file's own name,
// never the item's text trimmed.
void TestApriEvento::namesWithSpacesAtTheEndsOpenAndDelete()
{
    QFETCH(QString, fileName);
    fx->writeFile(fileName, "A1\r\n");
    // A second archive with a similar name. It has to be the one still listed after the deletion
    // below.
    fx->writeFile(QStringLiteral("Spazio.evento.eve"), {});
    openChooser();
    // Looked up rather than assumed, since spaces change where a name is sorted. A name that was
    // trimmed would not be found and gives -1.
    const int row = lstFiles->rowModel()->list().toStrings().indexOf(fileName);
    QVERIFY(row >= 0);
    QCOMPARE(chooser->files->index(row).data(EventListModel::FileNameRole).toString(), fileName);

    ClickRow(lstFiles, row);
    click("btnApri");
    QCOMPARE(fx->chosen.count(), 1);
    QCOMPARE(fx->chosen.constFirst().at(0).toString(), fx->path(fileName));
    // Four characters are cut for .eve: " Spazio.eve" becomes " Spazio" with its first space kept.
    QCOMPARE(fx->chosen.constFirst().at(1).value<ListRef>().name, fileName.chopped(4));
    QVERIFY(fx->messages().isEmpty());

    // Opening the event closed the chooser, so it is opened again and the row is looked up in the
    // new listing.
    openChooser();
    ClickRow(lstFiles, lstFiles->rowModel()->list().toStrings().indexOf(fileName));
    click("btnElimina");
    QCOMPARE(ShownMessages(), MessageList({{Messages::Kind::Confirmation, ConfirmDeletion},
                                           {Messages::Kind::Information, Deleted}}));
    QVERIFY(!QFileInfo::exists(fx->path(fileName)));
    QCOMPARE(lstFiles->rowModel()->list().toStrings(), QStringList{QStringLiteral("Spazio.evento.eve")});
}

void TestApriEvento::listKeysAndDoubleClickOpen_data()
{
    // A gesture is a series of words separated by spaces, carried out in turn. The word "second"
    // matches no step and is skipped; it just tells the reader which row the double-click hits.
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QString>("opened"); // event name, empty when nothing opens
    QTest::addColumn<QString>("warning");
    QTest::newRow("first Down, then Enter")
        << QStringLiteral("down enter") << QStringLiteral("Alfa") << QString();
    QTest::newRow("two Downs, then Return")
        << QStringLiteral("down down return") << QStringLiteral("Beta") << QString();
    QTest::newRow("double-click") << QStringLiteral("double-click second") << QStringLiteral("Beta")
                                  << QString();
    QTest::newRow("Enter, nothing selected") << QStringLiteral("enter") << QString() << NothingToOpen;
}

void TestApriEvento::listKeysAndDoubleClickOpen()
{
    QFETCH(QString, gesture);
    QFETCH(QString, opened);
    QFETCH(QString, warning);
    fx->writeFile(QStringLiteral("Alfa.eve"), {});
    fx->writeFile(QStringLiteral("Beta.eve"), {});
    openChooser();
    // The folder's own order: sort it, so Down and the double-click know where they land.
    lstFiles->rowModel()->setRows(sorted(lstFiles->rowModel()->list().toStrings()));
    chooser->activateWindow();
    // Focus and keys need the active window, so the test waits for it before giving the list the
    // focus.
    QVERIFY(QTest::qWaitForWindowActive(chooser));
    lstFiles->setFocus(Qt::TabFocusReason);
    // With nothing selected the first Down lands on row 0, Alfa, and the next on Beta. The
    // double-click goes to the viewport, where item views take their mouse events, at the middle
    // of row 1.
    for (const QString& step : gesture.split(QLatin1Char(' '))) {
        if (step == QLatin1String("down"))
            QTest::keyClick(lstFiles, Qt::Key_Down);
        else if (step == QLatin1String("enter"))
            QTest::keyClick(lstFiles, Qt::Key_Enter);
        else if (step == QLatin1String("return"))
            QTest::keyClick(lstFiles, Qt::Key_Return);
        else if (step == QLatin1String("double-click"))
            QTest::mouseDClick(lstFiles->viewport(), Qt::LeftButton, {},
                               lstFiles->visualRect(lstFiles->model()->index(1, 0)).center());
    }
    // An empty name means nothing may open: the chooser stays, warns and sends no signal.
    if (opened.isEmpty()) {
        QCOMPARE(ScreenFixture::visibleWindows(), QStringList{QStringLiteral("frmApriEvento")});
        QCOMPARE(ScreenFixture::lastMessage(), warning);
        QCOMPARE(fx->chosen.count(), 0);
        return;
    }
    QVERIFY(ScreenFixture::visibleWindows().isEmpty());
    QCOMPARE(fx->chosen.count(), 1);
    QCOMPARE(fx->chosen.constFirst().at(1).value<ListRef>().name, opened);
    QCOMPARE(fx->leavings(), 0);
    QVERIFY(ScreenFixture::messages().isEmpty());
}

void TestApriEvento::leavingReturnsToStart_data()
{
    QTest::addColumn<bool>("byTitleBar");
    QTest::newRow("Annulla") << false;
    QTest::newRow("title-bar close") << true;
}

void TestApriEvento::leavingReturnsToStart()
{
    QFETCH(bool, byTitleBar);
    fx->writeFile(QStringLiteral("Gala.eve"), {});
    openChooser();
    // A row is selected first, to show that leaving with a selection still chooses nothing.
    ClickRow(lstFiles, 0);
    if (byTitleBar)
        chooser->close();
    else
        click("btnAnnulla");
    // Both ways out count as exactly one leaving, and the archive stays on disk.
    QCOMPARE(fx->leavings(), 1);
    QVERIFY(ScreenFixture::visibleWindows().isEmpty());
    QCOMPARE(fx->chosen.count(), 0);
    QVERIFY(QFileInfo::exists(fx->path(QStringLiteral("Gala.eve"))));
}

void TestApriEvento::helpOpensTheTopicOfTheScreen()
{
    openChooser();
    QString title;
    // Pushed before the click, because the dialog runs inside it. The title is read while the
    // dialog is open, and title outlives the call that fills it.
    Modal::Seam::push([&title](QDialog& dialog) { title = child<QLabel>(&dialog, "lblTitolo")->text(); });
    QTest::mouseClick(child<QAbstractButton>(chooser, "imgGuida"), Qt::LeftButton);
    QCOMPARE(Modal::Seam::opened(), QStringList{QStringLiteral("frmGuida")});
    QCOMPARE(title, QStringLiteral("Applicazione Assegnazione posti a sedere."));
    // Help opens over the chooser and does not close it.
    QVERIFY(chooser->isVisible());
}

// Widgets need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(TestApriEvento)
#include "tst_aprievento.moc"
