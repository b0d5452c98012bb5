/*
 * Runs the event screen and the seat list screen against files that change behind their back, and
 * checks three things after each save: the bytes on disk, the messages shown and the rows left on
 * screen. A test opens the screen, edits, and only then changes the file, because the content at
 * opening is the base the later merge compares with. The other workstation is mostly a plain write
 * to the file; where a live process matters, for presence marks or lost privileges, a helper
 * program takes its part. Answers to questions and steps inside dialogs are queued before the
 * click that needs them, since the click returns only after they are used. Injected faults are
 * switched on just around the save and off again before the results are read.
 */
#include "ProgramScreens.h"

#include "booking/BookingTestSupport.h"
#include "booking/Prenota_Posto.h"
#include "core/files/FileStore.h"
#include "core/files/SaveLock.h"
#include "core/rows/Rows.h"
#include "core/sharing/Presence.h"
#include "core/sharing/SharedSave.h"
#include "core/store/EventArchives.h"
#include "kit/ModalDialog.h"
#include "support/FileSizeLimit.h"
#include "support/ListFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Both save screens when another workstation saved the same file since
// the screen loaded it: merged, contested, deleted, locked; and a save
// that fails at any step keeps the old file and the rows on screen.
class TestSharedScreens : public QObject {
    Q_OBJECT

private slots:
    void init() { m_fx = std::make_unique<ProgramFixture>(); }
    void cleanup()
    {
        // A failed check returns from its test at once, possibly with a fault still set. Clearing
        // it here keeps that fault out of the tests that follow.
        FileStore::Faults::FailAt(0);
        m_fx.reset();
    }

    void bookingsOfBothWorkstationsAreMerged();
    void sameSeatBookedElsewhereIsContested();
    void secondSaveAfterAContestDoesNotMergeAgain();
    void archiveDeletedElsewhereAsksBeforeCreatingIt_data();
    void archiveDeletedElsewhereAsksBeforeCreatingIt();
    void lockedArchiveNamesTheWorkstationAndRetries();
    void bookingDialogTellsEarly_data();
    void bookingDialogTellsEarly();
    void seatsAddedOnBothWorkstationsAreMerged();
    void seatListCreatedElsewhereMeanwhileIsMerged();
    void seatRenamedDifferentlyIsContested();
    void everyFailingFileOperationKeepsTheOldArchive();
    void everyFailingFileOperationKeepsTheOldSeatList();
    void fullDiskKeepsTheOldArchive();
    void readOnlyFolderRefusesTheSaveEvenToRoot();
    void somethingInTheLocksPlaceIsNamed_data();
    void somethingInTheLocksPlaceIsNamed();
    void openingTellsWhoElseHasTheEventOpen();
    void openingTellsWhoElseHasTheSeatListOpen();
    void marksLeftBehindAreIgnored();
    void aMarkThatCannotBeWrittenNeverBlocksOpening();

private:
    // Made anew for each test and each data row, so files and messages of one run do not reach the
    // next.
    std::unique_ptr<ProgramFixture> m_fx;
};

namespace {

// Compared as a whole, line ends included, so the text shown by the screens has to match this one
// character for character.
const QString SaveFailed = QStringLiteral("Attenzione: il sistema non permette di salvare i "
                                          "dati.\n\r\n\rAccertarsi che il file non sia già aperto.");

// Serves both as content written in the other workstation's name and as the row expected back from
// LoadedRows, which is why it is trimmed.
QString Booked(const QString& seat, const QString& person)
{
    return Rows::Trim(Rows::MakeBookingRow(seat, person, QString()));
}

// Another workstation's process that has path open on a screen, until its
// input is closed or it is killed. False when it never said so.
bool OpenElsewhere(QProcess& other, const QString& path)
{
    other.start(QStringLiteral(SHARE_DRIVER), {u"present"_s, path});
    // Waits for output rather than for the start, because a process that has started has not
    // necessarily opened the path yet.
    return other.waitForReadyRead(10000);
}

} // namespace

void TestSharedScreens::bookingsOfBothWorkstationsAreMerged()
{
    TfrmEvento* screen = OpenEvent(*m_fx, u"Congresso"_s, "A1\r\nA2\r\nA3\r\n");
    BookSeat(screen, 1, u"Rossi"_s);
    // Meanwhile another workstation books the seat next to it.
    m_fx->writeFile(u"Congresso.eve"_s, ListFile({u"A1"_s, u"A2"_s, Booked(u"A3"_s, u"Bianchi"_s)}));
    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);

    // Against the base A1, A2, A3 this screen changed only A2 and the file only A3, so both
    // bookings stand in the result and neither side loses one.
    QCOMPARE(*LoadedRows(m_fx->path(u"Congresso.eve"_s)),
             (QStringList{u"A1"_s, Booked(u"A2"_s, u"Rossi"_s), Booked(u"A3"_s, u"Bianchi"_s)}));
    QCOMPARE(m_fx->messages().size(), 1);
    QCOMPARE(m_fx->messages().first().kind, Messages::Kind::Information);
    QVERIFY(m_fx->lastMessage().contains(u"unite e salvate"_s));
    // A merge without a clash counts as a finished save: the event screen has closed and the start
    // window is back.
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{u"frmAvvio"_s});
}

void TestSharedScreens::sameSeatBookedElsewhereIsContested()
{
    TfrmEvento* screen = OpenEvent(*m_fx, u"Congresso"_s, "A1\r\nA2\r\nA3\r\n");
    BookSeat(screen, 1, u"Rossi"_s);
    // A second edit on a seat nobody else touched, to see that the clash on A2 does not cost the
    // booking of A1.
    BookSeat(screen, 0, u"Verdi"_s);
    // The file clashes with this screen on A2 and brings a booking of its own on A3, so one save
    // meets all three cases: changed here, changed on both sides, changed there.
    const QByteArray theirs = ListFile({u"A1"_s, Booked(u"A2"_s, u"Bianchi"_s), Booked(u"A3"_s, u"Neri"_s)});
    m_fx->writeFile(u"Congresso.eve"_s, theirs);
    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);

    // A clash on one seat holds back the whole save. Even the booking of A1, which could be
    // merged, is not written until the operator saves again.
    QCOMPARE(m_fx->readFile(u"Congresso.eve"_s), theirs);
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{u"frmEvento"_s});
    QCOMPARE(m_fx->messages().size(), 1);
    QCOMPARE(m_fx->messages().first().kind, Messages::Kind::Warning);
    const QString warning = m_fx->lastMessage();
    QVERIFY(warning.startsWith(u"Attenzione: "_s));
    QVERIFY2(warning.contains(u"«A2»: qui prenotato a Rossi, sull'altra postazione prenotato a Bianchi."_s),
             qPrintable(warning));
    // Only the clashing seat is named; edits that merged without trouble would distract from the
    // one that needs a decision.
    QVERIFY(!warning.contains(u"A1"_s));
    QVERIFY(!warning.contains(u"A3"_s));
    // The contested seat shows the other workstation's booking; no other edit is lost.
    QCOMPARE(ShownRows().size(), 3);
    QCOMPARE(Rows::SplitBookingRow(ShownRows()[0]).person, u"Verdi"_s);
    QCOMPARE(Rows::SplitBookingRow(ShownRows()[1]).person, u"Bianchi"_s);
    QCOMPARE(Rows::SplitBookingRow(ShownRows()[2]).person, u"Neri"_s);
}

void TestSharedScreens::secondSaveAfterAContestDoesNotMergeAgain()
{
    TfrmEvento* screen = OpenEvent(*m_fx, u"Congresso"_s, "A1\r\nA2\r\nA3\r\n");
    BookSeat(screen, 1, u"Rossi"_s);
    m_fx->writeFile(u"Congresso.eve"_s, ListFile({u"A1"_s, Booked(u"A2"_s, u"Bianchi"_s), u"A3"_s}));
    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
    // The screen has taken in the other booking of A2, so from here on its rows start from what
    // the file holds.
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{u"frmEvento"_s});
    Messages::Seam::clearShown();

    // The operator books Rossi elsewhere and saves again: a plain save.
    BookSeat(screen, 2, u"Rossi"_s);
    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
    // No message means that the file was not taken for changed a second time. Had the screen kept
    // its first base, Bianchi's booking would be met as a foreign change again.
    QVERIFY(m_fx->messages().isEmpty());
    QCOMPARE(*LoadedRows(m_fx->path(u"Congresso.eve"_s)),
             (QStringList{u"A1"_s, Booked(u"A2"_s, u"Bianchi"_s), Booked(u"A3"_s, u"Rossi"_s)}));
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{u"frmAvvio"_s});
}

void TestSharedScreens::archiveDeletedElsewhereAsksBeforeCreatingIt_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("No keeps the screen") << false;
    QTest::newRow("Yes creates it again") << true;
}

void TestSharedScreens::archiveDeletedElsewhereAsksBeforeCreatingIt()
{
    QFETCH(bool, answer);
    TfrmEvento* screen = OpenEvent(*m_fx, u"Congresso"_s, "A1\r\nA2\r\n");
    BookSeat(screen, 0, u"Rossi"_s);
    // Kept from before the save, to compare with the rows left on screen when the answer is No.
    const QStringList shown = ShownRows();
    QVERIFY(QFile::remove(m_fx->path(u"Congresso.eve"_s)));
    // The question comes up inside the click, so its answer has to be waiting beforehand.
    Messages::Seam::queueAnswer(answer);
    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);

    // Yes leaves just the question. No adds a second message telling the operator how things
    // stand, hence two.
    QCOMPARE(m_fx->messages().size(), answer ? 1 : 2);
    QCOMPARE(m_fx->messages().first().kind, Messages::Kind::Confirmation);
    QVERIFY(m_fx->messages().first().text.startsWith(u"Attenzione: "_s));
    QVERIFY(m_fx->messages().first().text.contains(u"eliminato da un'altra postazione"_s));
    if (!answer) {
        // What to do next: save again to create it, or close to drop the rows.
        QCOMPARE(m_fx->messages().last().kind, Messages::Kind::Information);
        QCOMPARE(
            m_fx->lastMessage(),
            u"L'archivio di questo evento non è stato creato di nuovo e l'elenco mostrato non è salvato. "
            u"Per crearlo con l'elenco mostrato premere ancora Salva e chiudi e rispondere Sì; chiudendo "
            u"la finestra l'elenco mostrato verrà scartato."_s);
    }
    // Yes writes the rows as shown, the unsaved booking included. No leaves no file behind and
    // keeps the screen with its rows, so the operator can still change their mind.
    if (answer) {
        QCOMPARE(*LoadedRows(m_fx->path(u"Congresso.eve"_s)),
                 (QStringList{Booked(u"A1"_s, u"Rossi"_s), u"A2"_s}));
        QCOMPARE(ProgramFixture::visibleWindows(), QStringList{u"frmAvvio"_s});
    } else {
        QVERIFY(!QFile::exists(m_fx->path(u"Congresso.eve"_s)));
        QCOMPARE(ProgramFixture::visibleWindows(), QStringList{u"frmEvento"_s});
        QCOMPARE(ShownRows(), shown);
    }
}

void TestSharedScreens::lockedArchiveNamesTheWorkstationAndRetries()
{
    TfrmEvento* screen = OpenEvent(*m_fx, u"Congresso"_s, "A1\r\nA2\r\n");
    BookSeat(screen, 0, u"Rossi"_s);
    // The test itself takes the lock through the same class the save uses, so the lock names this
    // workstation and counts as held by another window of it.
    SaveLock other(SharedSave::LockPath(m_fx->path(u"Congresso.eve"_s)), SharedSave::StaleLockMilliseconds);
    QVERIFY(other.tryLock());
    // Yes tries again and meets the same lock, which brings the question back; No then gives up.
    // That makes the two messages counted below.
    Messages::Seam::queueAnswer(true);
    Messages::Seam::queueAnswer(false);
    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);

    QCOMPARE(m_fx->messages().size(), 2);
    for (const Messages::Record& record : m_fx->messages()) {
        QCOMPARE(record.kind, Messages::Kind::Confirmation);
        QVERIFY(record.text.startsWith(u"Attenzione: "_s));
        // The lock names this workstation: the other holder is a window of it.
        QVERIFY2(
            record.text.contains(u"è in uso da un'altra finestra di Velmora su questa postazione, che lo sta "
                                 u"salvando"_s),
            qPrintable(record.text));
        QVERIFY(record.text.endsWith(u"Riprovare?"_s));
    }
    // Giving up leaves the archive as it was and the screen open, so the booking can still be
    // saved.
    QCOMPARE(m_fx->readFile(u"Congresso.eve"_s), QByteArray("A1\r\nA2\r\n"));
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{u"frmEvento"_s});

    // With the lock gone the same screen saves at the next press, without a question and without
    // being opened again.
    other.unlock();
    Messages::Seam::clearShown();
    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
    QVERIFY(m_fx->messages().isEmpty());
    QCOMPARE(*LoadedRows(m_fx->path(u"Congresso.eve"_s)),
             (QStringList{Booked(u"A1"_s, u"Rossi"_s), u"A2"_s}));
}

void TestSharedScreens::bookingDialogTellsEarly_data()
{
    // What the file holds when the dialog opens. The screen was loaded with A2 booked to Verdi,
    // and each case differs from that, or not, in its own way.
    QTest::addColumn<QByteArray>("theirs");
    QTest::addColumn<QString>("warning"); // empty: none
    QTest::newRow("booked elsewhere")
        << ListFile({u"A1"_s, Booked(u"A2"_s, u"Bianchi"_s), u"A3"_s})
        << u"Attenzione: nel frattempo un'altra postazione ha prenotato il posto «A2» a Bianchi e ha "
           u"salvato. "
           u"Una prenotazione diversa di questo posto non potrà essere salvata."_s;
    QTest::newRow("freed elsewhere")
        << QByteArray("A1\r\nA2\r\nA3\r\n")
        << u"Attenzione: nel frattempo un'altra postazione ha liberato il posto «A2» e ha salvato."_s;
    QTest::newRow("deleted elsewhere")
        << QByteArray("A1\r\nA3\r\n")
        << u"Attenzione: nel frattempo un'altra postazione ha eliminato il posto «A2» da questo evento e ha "
           u"salvato."_s;
    // A3 changed but A2, the seat being booked, did not: changes to other seats are no reason to
    // interrupt the operator here.
    QTest::newRow("only the next seat booked elsewhere")
        << ListFile({u"A1"_s, Booked(u"A2"_s, u"Verdi"_s), Booked(u"A3"_s, u"Bianchi"_s)}) << QString();
    QTest::newRow("nothing changed") << ListFile({u"A1"_s, Booked(u"A2"_s, u"Verdi"_s), u"A3"_s})
                                     << QString();
}

void TestSharedScreens::bookingDialogTellsEarly()
{
    QFETCH(QByteArray, theirs);
    QFETCH(QString, warning);
    TfrmEvento* screen =
        OpenEvent(*m_fx, u"Congresso"_s, ListFile({u"A1"_s, Booked(u"A2"_s, u"Verdi"_s), u"A3"_s}));
    // Written after the screen has loaded, so the screen's own rows are out of date and the news
    // can come only from looking at the file again.
    m_fx->writeFile(u"Congresso.eve"_s, theirs);
    ClickRow(screen->lstRecords, 1);
    QList<Messages::Record> beforeTyping;
    // Runs while the dialog is open and notes the messages shown up to then. Reading them after
    // the click would not tell a warning given in time from one that came too late.
    Modal::Seam::push([&](QDialog& d) {
        beforeTyping = m_fx->messages();
        // Closes the dialog without booking; the click below does not return while it is open.
        static_cast<TfrmPrenota_Posto&>(d).reject();
    });
    QTest::mouseClick(screen->btnPrenota, Qt::LeftButton);
    // The dialog opens in every case, even when the seat was deleted elsewhere: the warning
    // informs and does not forbid.
    QCOMPARE(Modal::Seam::opened(), QList<QString>{u"frmPrenota_Posto"_s});
    if (warning.isEmpty()) {
        QVERIFY(beforeTyping.isEmpty());
        return;
    }
    QCOMPARE(beforeTyping.size(), 1);
    QCOMPARE(beforeTyping.first().kind, Messages::Kind::Warning);
    QCOMPARE(beforeTyping.first().text, warning);
}

void TestSharedScreens::seatsAddedOnBothWorkstationsAreMerged()
{
    m_fx->writeFile(u"Elenco_Posti.lst"_s, "Palco\r\n");
    TfrmConfigura_Posti* screen = SeatScreen::Open();
    // Goes straight to the rows behind the list, without the dialog for adding a seat, since only
    // the save is of interest here.
    screen->rows()->append(Rows::MakeSeatRow(u"Posto 1"_s));
    m_fx->writeFile(u"Elenco_Posti.lst"_s, "Palco\r\nLoggia\r\n");
    SeatScreen::Click(screen, "btnChiudi");

    // Rows already in the file come first and the one added here follows: Palco, Loggia, then
    // Posto 1.
    QCOMPARE(*LoadedRows(m_fx->path(u"Elenco_Posti.lst"_s)),
             (QStringList{u"Palco"_s, u"Loggia"_s, u"Posto 1"_s}));
    QCOMPARE(m_fx->messages().size(), 1);
    QCOMPARE(m_fx->messages().first().kind, Messages::Kind::Information);
    QVERIFY(!screen->isVisible());
}

void TestSharedScreens::seatListCreatedElsewhereMeanwhileIsMerged()
{
    // There is no seat list file yet, so the screen starts from an empty base and Palco, written
    // meanwhile, counts as a row added elsewhere.
    TfrmConfigura_Posti* screen = SeatScreen::Open();
    QVERIFY(SeatScreen::ShownRows(screen).isEmpty());
    screen->rows()->append(Rows::MakeSeatRow(u"Posto 1"_s));
    m_fx->writeFile(u"Elenco_Posti.lst"_s, "Palco\r\n");
    SeatScreen::Click(screen, "btnChiudi");
    QCOMPARE(*LoadedRows(m_fx->path(u"Elenco_Posti.lst"_s)), (QStringList{u"Palco"_s, u"Posto 1"_s}));
}

// A seat renamed on both workstations differently is the same seat changed
// twice: the first save wins, and this one is told both names.
void TestSharedScreens::seatRenamedDifferentlyIsContested()
{
    m_fx->writeFile(u"Elenco_Posti.lst"_s, "Palco\r\nLoggia\r\n");
    TfrmConfigura_Posti* screen = SeatScreen::Open();
    // Row 0 is Palco in the base, Palco reale here and Palco centrale in the file. No name is
    // shared any more, yet the three must be taken for one seat; seen as a deletion and two
    // additions, the list would end up with both new names.
    screen->rows()->select(0);
    screen->rows()->replaceSelected(Rows::MakeSeatRow(u"Palco reale"_s));
    m_fx->writeFile(u"Elenco_Posti.lst"_s, "Palco centrale\r\nLoggia\r\n");
    SeatScreen::Click(screen, "btnChiudi");

    QCOMPARE(*LoadedRows(m_fx->path(u"Elenco_Posti.lst"_s)), (QStringList{u"Palco centrale"_s, u"Loggia"_s}));
    QVERIFY(screen->isVisible());
    QCOMPARE(m_fx->messages().size(), 1);
    QCOMPARE(m_fx->messages().first().kind, Messages::Kind::Warning);
    QVERIFY(m_fx->messages().first().text.contains(u"qui \u00ABPalco reale\u00BB, sull'altra postazione "
                                                   u"\u00ABPalco centrale\u00BB"_s));
    // The screen now shows the name that was saved first, so saving again would not bring the
    // clash back.
    QCOMPARE(Rows::Trim(screen->rows()->list().at(0)), u"Palco centrale"_s);
}

// Every operation of a save (lock, open, write, flush, rename) fails in
// turn, with and without another workstation's change to merge.
void TestSharedScreens::everyFailingFileOperationKeepsTheOldArchive()
{
    int failures = 0;
    for (bool merging : {false, true}) {
        // Each round makes the n-th file operation fail and starts over with a fresh screen. There
        // is no fixed upper bound: if a save takes 5 operations, rounds 1 to 5 fail and round 6
        // goes through and ends the loop.
        for (int n = 1;; ++n) {
            Messages::Seam::clearShown();
            TfrmEvento* screen = OpenEvent(*m_fx, u"Congresso"_s, "A1\r\nA2\r\nA3\r\n");
            BookSeat(screen, 0, u"Rossi"_s);
            const QByteArray before = merging ? ListFile({u"A1"_s, u"A2"_s, Booked(u"A3"_s, u"Bianchi"_s)})
                                              : QByteArray("A1\r\nA2\r\nA3\r\n");
            // Written in both passes: without merging it is the content the screen loaded, with
            // merging it adds a booking of A3 that the save has to take in.
            m_fx->writeFile(u"Congresso.eve"_s, before);
            const QStringList shown = ShownRows();
            FileStore::Faults::FailAt(n);
            QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
            // Tells whether the save got as far as operation n. It is read before the faults are
            // switched off, so that it speaks of this save alone.
            const bool hit = FileStore::Faults::Count() >= n;
            FileStore::Faults::FailAt(0);
            if (!hit) {
                // Past the last operation: the save went through.
                QCOMPARE(ProgramFixture::visibleWindows(), QStringList{u"frmAvvio"_s});
                break;
            }
            ++failures;
            // The bytes must be those from just before the save. In the merging pass that includes
            // the other workstation's booking, with no trace of a half-done merge.
            QCOMPARE(m_fx->readFile(u"Congresso.eve"_s), before);
            QCOMPARE(m_fx->messages().size(), 1);
            QCOMPARE(m_fx->lastMessage(), SaveFailed);
            QCOMPARE(ProgramFixture::visibleWindows(), QStringList{u"frmEvento"_s});
            QCOMPARE(ShownRows(), shown);
            // Drops the unsaved rows, so that the next round starts from a newly opened screen.
            screen->close();
        }
    }
    qInfo("%d failing operations checked", failures);
    // Guards the loop itself: if the faults never struck, both passes would end in their first
    // round and the test would pass having checked nothing.
    QVERIFY(failures >= 8);
}

void TestSharedScreens::everyFailingFileOperationKeepsTheOldSeatList()
{
    for (int n = 1;; ++n) {
        Messages::Seam::clearShown();
        // Put back in every round, because the round before left Loggia in the file and the screen
        // has to load a base without it.
        m_fx->writeFile(u"Elenco_Posti.lst"_s, "Palco\r\n");
        TfrmConfigura_Posti* screen = SeatScreen::Open();
        screen->rows()->append(Rows::MakeSeatRow(u"Posto 1"_s));
        // Every round here has something to merge, so operations needed only for reading the other
        // version can fail as well.
        m_fx->writeFile(u"Elenco_Posti.lst"_s, "Palco\r\nLoggia\r\n");
        const QStringList shown = SeatScreen::ShownRows(screen);
        FileStore::Faults::FailAt(n);
        SeatScreen::Click(screen, "btnChiudi");
        const bool hit = FileStore::Faults::Count() >= n;
        FileStore::Faults::FailAt(0);
        // The first round without a hit ends the test; what a merged seat list looks like is
        // checked in seatsAddedOnBothWorkstationsAreMerged.
        if (!hit)
            break;
        QCOMPARE(m_fx->readFile(u"Elenco_Posti.lst"_s), QByteArray("Palco\r\nLoggia\r\n"));
        QCOMPARE(m_fx->lastMessage(), SaveFailed);
        QVERIFY(screen->isVisible());
        QCOMPARE(SeatScreen::ShownRows(screen), shown);
        screen->close();
    }
}

void TestSharedScreens::fullDiskKeepsTheOldArchive()
{
    QByteArray before;
    // These 2000 bare rows come to 22,893 bytes, well under the 65,536 allowed later, so it is the
    // bookings added below that must push the new file over the limit.
    for (int i = 0; i < 2000; ++i)
        before += "Posto " + QByteArray::number(i + 1) + "\r\n";
    TfrmEvento* screen = OpenEvent(*m_fx, u"Congresso"_s, before);
    // Every other row is booked, 1000 in all: index 0 is Posto 1, index 2 is Posto 3, and so on.
    for (int i = 0; i < 2000; i += 2) {
        screen->records()->select(i);
        screen->records()->replaceSelected(
            Rows::MakeBookingRow(u"Posto %1"_s.arg(i + 1), u"Rossi"_s, u"1"_s));
    }
    const QStringList shown = ShownRows();
    {
        // The limit lasts for this block only. It has to be gone before the second save, which
        // stands for the disk having room again.
        FileSizeLimit disk(64 * 1024);
        QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
    }
    QCOMPARE(m_fx->readFile(u"Congresso.eve"_s), before);
    QCOMPARE(m_fx->lastMessage(), SaveFailed);
    QCOMPARE(ShownRows(), shown);
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{u"frmEvento"_s});
    // With room again the same screen saves, and the lock was not left behind.
    Messages::Seam::clearShown();
    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
    QVERIFY(m_fx->messages().isEmpty());
    // The rows on screen may carry padding that LoadedRows does not return, so they are trimmed
    // before the comparison.
    QStringList trimmed;
    for (const QString& row : shown)
        trimmed.append(Rows::Trim(row));
    QCOMPARE(*LoadedRows(m_fx->path(u"Congresso.eve"_s)), trimmed);
}

// Root may write anywhere, so the save runs in a child process that gives up
// root first, as a workstation user would be.
void TestSharedScreens::somethingInTheLocksPlaceIsNamed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("named");
    QTest::newRow("a FIFO") << u"fifo"_s << u"un file speciale"_s;
    QTest::newRow("a folder") << u"folder"_s << u"una cartella"_s;
    QTest::newRow("a link") << u"link"_s << u"un collegamento"_s;
}

// Something that is not a lock where the save lock goes fails every save:
// the message says what stands there and what to do, and the screen keeps
// its rows to save again.
void TestSharedScreens::somethingInTheLocksPlaceIsNamed()
{
    QFETCH(QString, kind);
    QFETCH(QString, named);
    TfrmEvento* screen = OpenEvent(*m_fx, u"Congresso"_s, "A1\r\nA2\r\n");
    BookSeat(screen, 1, u"Rossi"_s);
    const QString lock = SharedSave::LockPath(m_fx->path(u"Congresso.eve"_s));
    // mkfifo and symlink are system calls that take the path in the file system's own encoding,
    // not a QString.
    const QByteArray native = QFile::encodeName(lock);
    if (kind == u"fifo"_s)
        QVERIFY(::mkfifo(native.constData(), 0644) == 0);
    else if (kind == u"folder"_s)
        QVERIFY(QDir().mkdir(lock));
    else
        QVERIFY(::symlink("/etc/hostname", native.constData()) == 0);
    // With a FIFO the press must also come back at all: opening one in the ordinary way waits
    // until somebody opens the other end.
    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
    QVERIFY(screen->isVisible());
    QCOMPARE(ShownMessages(),
             OnlyMessage(
                 Messages::Kind::Warning,
                 u"Attenzione: il sistema non permette di salvare i dati, perché al posto del file di blocco "
                 u"\u00AB%1\u00BB, nella cartella del programma, c'è %2.\r\n\r\nRimuoverlo quando nessuna "
                 u"postazione usa Velmora, poi salvare di nuovo."_s.arg(QFileInfo(lock).fileName(), named)));
    // Nothing was written: the booking of A2 is still only on the screen.
    QCOMPARE(*LoadedRows(m_fx->path(u"Congresso.eve"_s)), (QStringList{u"A1"_s, u"A2"_s}));
    // Cleared so that old messages stay out of the second save. A folder then needs rmdir, while
    // removing the link takes away the link and not the file it points to.
    Messages::Seam::clearShown();
    // Once it is gone, the same rows save.
    if (kind == u"folder"_s)
        QVERIFY(QDir().rmdir(lock));
    else
        QVERIFY(QFile::remove(lock));
    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
    QTRY_VERIFY(!screen->isVisible());
    QCOMPARE(*LoadedRows(m_fx->path(u"Congresso.eve"_s)),
             (QStringList{u"A1"_s, Booked(u"A2"_s, u"Rossi"_s)}));
}

void TestSharedScreens::readOnlyFolderRefusesTheSaveEvenToRoot()
{
    const QString archive = m_fx->path(u"Congresso.eve"_s);
    m_fx->writeFile(u"Congresso.eve"_s, "A1\r\nA2\r\n");
    // The archive itself is writable by everyone, so a refusal can come only from the folder.
    QFile::setPermissions(archive, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                       QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                       QFileDevice::WriteOther);
    // Execute permission stays, because without it the files in the folder could not even be
    // reached; only creating, renaming and deleting are barred.
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                              QFileDevice::ReadOther | QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(m_fx->folder(), readOnly));
    QProcess child;
    child.start(QStringLiteral(SHARE_DRIVER), {u"unprivileged"_s, archive, u"0"_s, u"Rossi"_s});
    QVERIFY(child.waitForFinished(30000));
    // Given back before the comparisons, since a failed one returns at once and would leave a
    // folder whose files cannot be deleted.
    QFile::setPermissions(m_fx->folder(), readOnly | QFileDevice::WriteOwner);
    QCOMPARE(QString::fromLatin1(child.readAllStandardOutput()).trimmed(), u"failed"_s);
    QCOMPARE(m_fx->readFile(u"Congresso.eve"_s), QByteArray("A1\r\nA2\r\n"));
    // Hidden files are listed too, so that a lock or a half-written file left by the refused save
    // would show up.
    const QStringList left = QDir(m_fx->folder()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, QStringList{u"Congresso.eve"_s});
}

void TestSharedScreens::openingTellsWhoElseHasTheEventOpen()
{
    const QString archive = m_fx->path(u"Congresso.eve"_s);
    m_fx->writeFile(u"Congresso.eve"_s, "A1\r\n");
    QProcess other;
    // The helper must have the event open before the screen does, because the notice is about who
    // is there at opening.
    QVERIFY(OpenElsewhere(other, archive));

    TfrmEvento* screen = OpenEvent(*m_fx, u"Congresso"_s, "A1\r\n");
    // Polled, because the notice may come only after OpenEvent has returned.
    QTRY_COMPARE(m_fx->messages().size(), 1);
    QCOMPARE(m_fx->messages().first().kind, Messages::Kind::Information);
    const QString text = m_fx->lastMessage();
    // The other process runs on this very workstation.
    QVERIFY2(text.startsWith(u"Questo evento è aperto anche in un'altra finestra di Velmora su questa "
                             u"postazione (dalle "_s),
             qPrintable(text));
    QVERIFY(text.contains(QDate::currentDate().toString(u"dd/MM/yyyy"_s)));
    // Presence and lock files are never events.
    QCOMPARE(*EventArchives::ListArchives(m_fx->folder()), QStringList{u"Congresso.eve"_s});
    // This screen leaves a mark of its own while the event is open, and closing it must take the
    // mark away, or later openings would find a visitor who has left.
    QVERIFY(QFile::exists(Presence::MarkPath(archive)));
    screen->close();
    QVERIFY(!QFile::exists(Presence::MarkPath(archive)));

    // The other one closes the event: nothing to tell any more.
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(10000));
    Messages::Seam::clearShown();
    OpenEvent(*m_fx, u"Congresso"_s, "A1\r\n");
    // Gives a late notice the chance to appear. Without it the list of messages could be empty
    // just because nothing had run yet.
    QCoreApplication::processEvents();
    QVERIFY(m_fx->messages().isEmpty());
}

void TestSharedScreens::openingTellsWhoElseHasTheSeatListOpen()
{
    m_fx->writeFile(u"Elenco_Posti.lst"_s, "Palco\r\n");
    QProcess other;
    QVERIFY(OpenElsewhere(other, m_fx->path(u"Elenco_Posti.lst"_s)));
    SeatScreen::Open();
    // The seat list screen gives the same kind of notice as the event screen, with wording of its
    // own.
    QTRY_COMPARE(m_fx->messages().size(), 1);
    QCOMPARE(m_fx->messages().first().kind, Messages::Kind::Information);
    QVERIFY(m_fx->lastMessage().startsWith(
        u"L'elenco dei posti è aperto anche in un'altra finestra di Velmora su questa postazione (dalle "_s));
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(10000));
}

// A workstation that stopped without closing leaves its mark: on this
// workstation its process is gone; from anywhere it is ignored after a day.
void TestSharedScreens::marksLeftBehindAreIgnored()
{
    const QString archive = m_fx->path(u"Congresso.eve"_s);
    m_fx->writeFile(u"Congresso.eve"_s, "A1\r\n");
    QProcess killed;
    QVERIFY(OpenElsewhere(killed, archive));
    // Killed rather than closed, so the helper cannot remove its mark, which then names a process
    // that no longer exists.
    killed.kill();
    QVERIFY(killed.waitForFinished(10000));
    const QString marker = FileStore::SideFilePath(archive, u"-abcdef.p");
    QFile old(marker);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // A mark written by hand: host, process number and time, one to a line. Its process cannot be
    // looked up from here, so age alone decides, and two days is past the limit of one.
    old.write("PC-LONTANO\n4242\n" +
              QDateTime::currentDateTime().addDays(-2).toString(Qt::ISODate).toLatin1() + "\n");
    old.close();

    OpenEvent(*m_fx, u"Congresso"_s, "A1\r\n");
    QCoreApplication::processEvents();
    QVERIFY(m_fx->messages().isEmpty());

    // Opening for writing empties the file, so the same mark now carries only the new time.
    QVERIFY(old.open(QIODevice::WriteOnly));
    // One minute old, the mark has to be told. This also shows that the silence above came from
    // its age and not from a mark that could not be read.
    old.write("PC-LONTANO\n4242\n" +
              QDateTime::currentDateTime().addSecs(-60).toString(Qt::ISODate).toLatin1() + "\n");
    old.close();
    // The event has to be closed first, because the look for other visitors belongs to opening it.
    Windows()->evento()->close();
    OpenEvent(*m_fx, u"Congresso"_s, "A1\r\n");
    QTRY_COMPARE(m_fx->messages().size(), 1);
    QVERIFY(m_fx->lastMessage().contains(u"PC-LONTANO (dalle "_s));
}

void TestSharedScreens::aMarkThatCannotBeWrittenNeverBlocksOpening()
{
    const QString archive = m_fx->path(u"Congresso.eve"_s);
    // A folder standing at the mark's path makes writing the mark fail whatever the user's
    // permissions, root included.
    QVERIFY(QDir().mkpath(Presence::MarkPath(archive)));
    OpenEvent(*m_fx, u"Congresso"_s, "A1\r\nA2\r\n");
    QCoreApplication::processEvents();
    // The failure stays silent: the mark only serves to inform others, so the operator gets the
    // rows and no message.
    QVERIFY(m_fx->messages().isEmpty());
    QCOMPARE(ShownRows(), (QStringList{u"A1"_s, u"A2"_s}));
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{u"frmEvento"_s});
}

QTEST_MAIN(TestSharedScreens)
#include "tst_shared_screens.moc"
