#include "ProgramScreens.h"

#include "booking/BookingTestSupport.h"
#include "booking/Prenota_Posto.h"
#include "core/files/FileStore.h"
#include "core/files/Workstation.h"
#include "core/rows/Rows.h"
#include "core/sharing/Presence.h"
#include "core/sharing/SharedSave.h"
#include "core/sharing/WorkingCopy.h"
#include "kit/ModalDialog.h"
#include "support/ListFiles.h"
#include "support/PresenceMarks.h"

#include <QProcess>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The event screen while other desks work on the same event: what they
// save comes in within seconds without a save here, a seat they are
// changing is told before it is booked here, and changes a stopped program
// left are offered back on opening.
class TestLiveScreens : public QObject {
    Q_OBJECT

private slots:
    void init() { m_fx = std::make_unique<ProgramFixture>(); }
    void cleanup() { m_fx.reset(); }

    void anotherDesksSaveComesInKeepingWorkHere();
    void theSelectionStaysOnItsSeat();
    void aClashComingInIsToldAtOnce();
    void theOtherPartyIsNamedAsItWasSeen_data();
    void theOtherPartyIsNamedAsItWasSeen();
    void aSeatHeldElsewhereIsToldBeforeBooking();
    void aLockLeftHalfWayIsToldOnceThenSaved();
    void changesOfAStoppedProgramAreOffered_data();
    void changesOfAStoppedProgramAreOffered();

private:
    std::unique_ptr<ProgramFixture> m_fx;
};

namespace {

QString Booked(const QString& seat, const QString& person)
{
    return Rows::Trim(Rows::MakeBookingRow(seat, person, QString()));
}

// Another desk books row of the archive to person and saves, in a process
// of its own.
bool SavedElsewhere(const QString& archive, int row, const QString& person)
{
    QProcess other;
    other.start(QStringLiteral(SHARE_DRIVER), {u"once"_s, archive, QString::number(row), person, u"2000"_s});
    return other.waitForFinished(20000) && other.exitCode() == 0 &&
           other.readAllStandardOutput().trimmed() == "saved";
}

QString Person(int row)
{
    return Rows::SplitBookingRow(Windows()->evento()->records()->at(row)).person;
}

} // namespace

void TestLiveScreens::anotherDesksSaveComesInKeepingWorkHere()
{
    const QString archive = m_fx->path(u"Congresso.eve"_s);
    TfrmEvento* screen = OpenEvent(*m_fx, u"Congresso"_s, "A1\r\nA2\r\nA3\r\nA4\r\n");
    BookSeat(screen, 1, u"Rossi"_s);
    screen->records()->select(3);
    QVERIFY(SavedElsewhere(archive, 0, u"Bianchi"_s));

    // Within three seconds, without a save here.
    QTRY_COMPARE_WITH_TIMEOUT(Person(0), u"Bianchi"_s, 3000);
    QCOMPARE(Person(1), u"Rossi"_s); // still this desk's, not saved
    QCOMPARE(SelectedRow(), 3);
    QVERIFY(m_fx->messages().isEmpty());
    QVERIFY(QFile::exists(WorkingCopy::OwnPath(archive)));

    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
    QVERIFY(m_fx->messages().isEmpty()); // taken in already: nothing to merge
    QCOMPARE(*LoadedRows(archive),
             (QStringList{Rows::Trim(Rows::MakeBookingRow(u"A1"_s, u"Bianchi"_s, u"555"_s)),
                          Booked(u"A2"_s, u"Rossi"_s), u"A3"_s, u"A4"_s}));
    QVERIFY(!QFile::exists(WorkingCopy::OwnPath(archive)));
}

// Rows added and deleted above it elsewhere: the same seat stays selected.
void TestLiveScreens::theSelectionStaysOnItsSeat()
{
    TfrmEvento* screen = OpenEvent(*m_fx, u"Congresso"_s, "A1\r\nA2\r\nA3\r\nA4\r\n");
    screen->records()->select(2);
    m_fx->writeFile(u"Congresso.eve"_s, "X0\r\nX1\r\nA1\r\nA3\r\nA4\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(ShownRows().size(), 5, 3000);
    QCOMPARE(ShownRows().first(), u"X0"_s);
    QCOMPARE(SelectedRow(), 3);
    QCOMPARE(screen->records()->at(SelectedRow()), u"A3"_s);
    QVERIFY(m_fx->messages().isEmpty());
}

void TestLiveScreens::aClashComingInIsToldAtOnce()
{
    const QString archive = m_fx->path(u"Congresso.eve"_s);
    TfrmEvento* screen = OpenEvent(*m_fx, u"Congresso"_s, "A1\r\nA2\r\n");
    BookSeat(screen, 0, u"Rossi"_s);
    QVERIFY(SavedElsewhere(archive, 0, u"Bianchi"_s));

    QTRY_COMPARE_WITH_TIMEOUT(m_fx->messages().size(), 1, 3000);
    QCOMPARE(m_fx->messages().first().kind, Messages::Kind::Warning);
    QVERIFY2(m_fx->lastMessage().contains(
                 u"«A1»: qui prenotato a Rossi, sull'altra postazione prenotato a Bianchi."_s),
             qPrintable(m_fx->lastMessage()));
    QCOMPARE(Person(0), u"Bianchi"_s);
    QVERIFY(!screen->records()->list().isEmpty());
}

void TestLiveScreens::theOtherPartyIsNamedAsItWasSeen_data()
{
    QTest::addColumn<QStringList>("hosts"); // who else had the event open
    QTest::addColumn<QString>("saver");     // how the clash names who saved
    QTest::addColumn<QString>("there");
    const QString here = Workstation::HostName();
    QTest::newRow("another window here")
        << QStringList{here} << u"un'altra finestra di Velmora su questa postazione"_s
        << u"nell'altra finestra"_s;
    QTest::newRow("another workstation")
        << QStringList{OtherWorkstation()} << u"un'altra postazione"_s << u"sull'altra postazione"_s;
    QTest::newRow("both") << QStringList{here, OtherWorkstation()} << u"un'altra postazione"_s
                          << u"sull'altra postazione"_s;
    QTest::newRow("nobody seen") << QStringList() << u"un'altra postazione"_s << u"sull'altra postazione"_s;
}

// With two windows of one workstation on an event, every message names the
// other one as the opening notice did, even once it has saved and closed.
void TestLiveScreens::theOtherPartyIsNamedAsItWasSeen()
{
    QFETCH(QStringList, hosts);
    QFETCH(QString, saver);
    QFETCH(QString, there);
    const QString archive = m_fx->path(u"Congresso.eve"_s);
    m_fx->writeFile(u"Congresso.eve"_s, "A1\r\nA2\r\n");
    const char* tags[] = {"0000a1", "0000b2"};
    for (int i = 0; i < hosts.size(); ++i)
        WriteVisitorMark(archive, tags[i], hosts[i], LiveProcessHere());
    TfrmEvento* screen = OpenEvent(*m_fx, u"Congresso"_s, "A1\r\nA2\r\n");
    QTRY_COMPARE(m_fx->messages().size(), hosts.isEmpty() ? 0 : 1);
    Messages::Seam::clearShown();
    BookSeat(screen, 0, u"Rossi"_s);
    // The other window books the same seat, saves and closes.
    for (const char* tag : tags)
        QFile::remove(FileStore::SideFilePath(archive, u"-%1.p"_s.arg(QLatin1String(tag))));
    m_fx->writeFile(u"Congresso.eve"_s,
                    Rows::MakeBookingRow(u"A1"_s, u"Bianchi"_s, {}).toLatin1() + "\r\nA2\r\n");

    QTRY_COMPARE_WITH_TIMEOUT(m_fx->messages().size(), 1, 3000);
    const QString told = m_fx->lastMessage();
    QVERIFY2(told.startsWith(u"Attenzione: %1 ha appena salvato modifiche diverse"_s.arg(saver)),
             qPrintable(told));
    QVERIFY2(told.contains(u"«A1»: qui prenotato a Rossi, %1 prenotato a Bianchi."_s.arg(there)),
             qPrintable(told));
    QVERIFY2(told.contains(u"la versione dell'altra %1"_s.arg(there.section(u' ', 1))), qPrintable(told));
}

void TestLiveScreens::aSeatHeldElsewhereIsToldBeforeBooking()
{
    const QString archive = m_fx->path(u"Congresso.eve"_s);
    TfrmEvento* screen = OpenEvent(*m_fx, u"Congresso"_s, "A1\r\nA2\r\nA3\r\n");
    QProcess other;
    other.start(QStringLiteral(SHARE_DRIVER), {u"hold"_s, archive, u"1"_s, u"Bianchi"_s});
    QVERIFY(other.waitForReadyRead(20000));
    QCOMPARE(other.readAllStandardOutput().trimmed(), QByteArray("held"));

    BookSeat(screen, 1, u"Rossi"_s);
    // Told before anyone types, and free to go on: the first save wins.
    QCOMPARE(
        ShownMessages(),
        OnlyMessage(
            Messages::Kind::Warning,
            u"Attenzione: il posto «A2» è in corso di modifica in un'altra finestra di Velmora su questa "
            u"postazione, dove è stato prenotato a Bianchi senza essere ancora salvato. Se lo si cambia "
            u"anche qui, varrà il primo salvataggio."_s));
    QCOMPARE(Modal::Seam::opened(), QList<QString>{u"frmPrenota_Posto"_s});
    QCOMPARE(Person(1), u"Rossi"_s);

    Messages::Seam::clearShown();
    BookSeat(screen, 0, u"Verdi"_s); // a seat nobody else holds
    QVERIFY(m_fx->messages().isEmpty());
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(10000));
}

// Another workstation stopped while saving and left its lock: the operator
// is told once who left it and roughly how long until it is freed, and the
// save goes through by itself when it is; no question comes back every two
// seconds.
void TestLiveScreens::aLockLeftHalfWayIsToldOnceThenSaved()
{
    const QString archive = m_fx->path(u"Congresso.eve"_s);
    TfrmEvento* screen = OpenEvent(*m_fx, u"Congresso"_s, "A1\r\nA2\r\n");
    BookSeat(screen, 0, u"Rossi"_s);
    WriteFile(SharedSave::LockPath(archive), "4242 PC-CASSA velmora\n");
    SharedSave::Seam::SetStaleMilliseconds(3000);
    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
    SharedSave::Seam::SetStaleMilliseconds(0);

    QCOMPARE(m_fx->messages().size(), 1);
    QCOMPARE(m_fx->messages().first().kind, Messages::Kind::Information);
    QVERIFY2(m_fx->lastMessage().startsWith(
                 u"Attenzione: l'archivio di questo evento è bloccato da un'altra postazione (PC-CASSA), che "
                 u"sembra aver interrotto un salvataggio senza concluderlo. Il blocco "
                 u"verrà liberato automaticamente tra circa "_s),
             qPrintable(m_fx->lastMessage()));
    QVERIFY(!screen->isVisible());
    QCOMPARE(*LoadedRows(archive), (QStringList{Booked(u"A1"_s, u"Rossi"_s), u"A2"_s}));
}

void TestLiveScreens::changesOfAStoppedProgramAreOffered_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("Yes takes them back") << true;
    QTest::newRow("No drops them") << false;
}

void TestLiveScreens::changesOfAStoppedProgramAreOffered()
{
    QFETCH(bool, answer);
    const QString archive = m_fx->path(u"Congresso.eve"_s);
    const QStringList rows{u"A1"_s, u"A2"_s};
    m_fx->writeFile(u"Congresso.eve"_s, ListFile(rows));
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    WorkingCopy::Copy left;
    left.host = Workstation::HostName();
    left.process.pid = ended;
    left.written = QDateTime(QDate(2026, 12, 14), QTime(9, 30));
    left.changes = RowMerge::Diff(RowList(rows),
                                  RowList(QStringList{u"A1"_s, Rows::MakeBookingRow(u"A2"_s, u"Neri"_s, {})}),
                                  RowMerge::Identity::SeatField);
    const QString leftPath = FileStore::SideFilePath(archive, u"-0dead0.w");
    WriteFile(leftPath, WorkingCopy::Serialize(left));

    Messages::Seam::queueAnswer(answer);
    OpenEvent(*m_fx, u"Congresso"_s, ListFile(rows));
    QTRY_COMPARE(m_fx->messages().size(), 1);
    QCOMPARE(ShownMessages(),
             OnlyMessage(
                 Messages::Kind::Confirmation,
                 u"Su questa postazione sono rimaste modifiche di questo evento non salvate (1 riga "
                 u"modificata), lasciate il 14/12/2026 alle 9:30 da una finestra di Velmora che si è chiusa "
                 u"senza salvarle.\r\n\r\nSi vogliono recuperare? Rispondendo No verranno eliminate."_s));
    QVERIFY(!QFile::exists(leftPath));
    QCOMPARE(Person(1), answer ? u"Neri"_s : QString());
    QCOMPARE(QFile::exists(WorkingCopy::OwnPath(archive)), answer);
    QCOMPARE(m_fx->readFile(u"Congresso.eve"_s), ListFile(rows)); // nothing saved until Salva e chiudi
}

QTEST_MAIN(TestLiveScreens)
#include "tst_live_screens.moc"
