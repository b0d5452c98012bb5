/*
 * Runs desks as separate processes against one PostgreSQL cluster and reads the list back at the
 * end to see whether saved work is still there. One test lets three desks save to the same list
 * and compares the result with the file in which each desk recorded its own last saves. The other
 * feeds bookings to a single desk while the server is stopped and started under it. The test
 * process prepares the list, closes it, starts the desks and judges the outcome.
 */
#include "ServerTestSupport.h"
#include "support/StoreCalls.h"

#include "core/rows/Rows.h"
#include "server/ServerStore.h"
#include "support/DeskEdits.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

// Desk processes of a server installation working on one list at once, as
// the folder's sharing proofs do with files: every change a desk saved is
// there at the end, no seat is written twice, every contest is told.
class TestServerSharing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { START_CLUSTER(m_cluster, m_database); }
    void threeDesksKeepEveryChangeTheySaved_data();
    void threeDesksKeepEveryChangeTheySaved();
    void aServerStoppedMidSaveLosesNoCommittedBooking();

private:
    PgCluster m_cluster;
    const QString m_database = u"velmora"_s;
    QTemporaryDir m_dir;
    // Raised before each use, so events on the shared cluster never meet under one name and result
    // files stay apart: the first list gives "Fiera 1" and desk-1-0 to desk-1-2.
    int m_lists = 0;
};

namespace {

// VELMORA_LONG_RUN=n runs n times as many saves, for a longer proof.
int scaled(int count)
{
    // An unset or unreadable variable counts as 0 and is lifted to 1, as is a negative one. So 300
    // saves stay 300, and VELMORA_LONG_RUN=4 makes them 1200.
    return count * std::max(1, qEnvironmentVariableIntValue("VELMORA_LONG_RUN"));
}

} // namespace

void TestServerSharing::threeDesksKeepEveryChangeTheySaved_data()
{
    QTest::addColumn<bool>("seatList");
    QTest::addColumn<int>("saves");
    QTest::newRow("event") << false << 300;
    QTest::newRow("seat list") << true << 150;
}

void TestServerSharing::threeDesksKeepEveryChangeTheySaved()
{
    QFETCH(bool, seatList);
    QFETCH(int, saves);
    saves = scaled(saves);
    ServerStore store(ClusterSettings(m_cluster, m_database));
    const QString name = u"Fiera %1"_s.arg(++m_lists);
    QString path;
    std::unique_ptr<ListSession> list;
    if (seatList) {
        list = store.open(ListRef::SeatList());
    } else {
        QCOMPARE(CreateEvent(store, name, &path), ListStore::Created::Created);
        list = store.open(EventOf(path));
    }
    // Any status but Unreadable will do, because nothing in this test program has saved a seat
    // list before this point.
    QVERIFY(list->open().status != ListSession::Opened::Status::Unreadable);
    // The starting rows are saved and the list closed before a desk starts, so the three begin
    // from the same state.
    QCOMPARE(list->save(RowList(DeskStartingRows()), {}).outcome, ListSession::Outcome::Saved);
    list->close();

    // If a check fails and the test returns early, the QProcess destructors kill the desks still
    // running.
    std::vector<std::unique_ptr<QProcess>> desks;
    for (int id = 0; id < 3; ++id) {
        auto desk = std::make_unique<QProcess>();
        desk->setProcessChannelMode(QProcess::MergedChannels);
        // The three are started before the first is waited for, otherwise they would work in turn
        // and never compete. The id also settles which seats are a desk's own, as the count at the
        // end relies on.
        desk->start(QStringLiteral(SERVER_DESK),
                    {m_cluster.socketFolder(), QString::number(m_cluster.port()), m_database,
                     seatList ? u"seats"_s : u"event"_s, name, QString::number(id), QString::number(saves),
                     QString::number(m_lists), m_dir.filePath(u"desk-%1-%2"_s.arg(m_lists).arg(id))});
        desks.push_back(std::move(desk));
    }
    int contests = 0;
    for (int id = 0; id < 3; ++id) {
        QProcess& desk = *desks[size_t(id)];
        QVERIFY2(desk.waitForFinished(240000), "a desk did not finish");
        const QByteArray output = desk.readAll();
        QVERIFY2(desk.exitStatus() == QProcess::NormalExit && desk.exitCode() == 0, output.constData());
        qInfo("%s", output.trimmed().constData());
        // The number of contests is added up for the log and not checked, as it depends on how the
        // desks' saves happen to fall.
        const QRegularExpressionMatch told =
            QRegularExpression(u"(\\d+) contested"_s).match(QString::fromUtf8(output));
        if (told.hasMatch())
            contests += told.captured(1).toInt();
    }

    std::unique_ptr<ListSession> final = seatList ? store.open(ListRef::SeatList()) : store.open(EventOf(path));
    const ListSession::Opened opened = final->open();
    QCOMPARE(opened.status, ListSession::Opened::Status::Loaded);
    const QString unsound = DeskListUnsound(opened.rows, seatList);
    QVERIFY2(unsound.isEmpty(), qPrintable(unsound));
    QSet<QString> seen;
    QMap<QString, QString> byseat;
    for (int i = 0; i < opened.rows.count(); ++i) {
        const QString seat = DeskSeatOf(opened.rows.at(i), seatList);
        seen.insert(seat);
        byseat.insert(seat, Rows::Trim(opened.rows.at(i)));
    }
    // Every seat a desk last saved, as it saved it; the seats it added and
    // deleted since are gone.
    for (int id = 0; id < 3; ++id) {
        // One line for each seat: its name, a tab, then the row as last saved.
        QFile result(m_dir.filePath(u"desk-%1-%2"_s.arg(m_lists).arg(id)));
        QVERIFY(result.open(QIODevice::ReadOnly));
        int own = 0;
        for (const QByteArray& line : result.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const QStringList parts = QString::fromUtf8(line).split(QLatin1Char('\t'));
            QCOMPARE(parts.size(), 2);
            // A seat missing from the list gives an empty string here, which does not match the
            // saved row, so a lost seat fails just as an altered one does.
            QCOMPARE(byseat.value(parts[0]), parts[1]);
            ++own;
        }
        // The opposite direction: seats in the list that belong to this desk, by the prefix "D1-"
        // or by number. "Posto 7" is desk 1's, since 7 % 3 = 1. A deleted seat that came back
        // would make found larger than own.
        int found = 0;
        for (const QString& seat : std::as_const(seen))
            if (seat.startsWith(u"D%1-"_s.arg(id)) ||
                (seat.startsWith(u"Posto "_s) && seat.mid(6).toInt() % 3 == id))
                ++found;
        QCOMPARE(found, own);
    }
    qInfo("contests told: %d", contests);
    final->close();
}

// The server stopped at once, as a crash or a power cut would, at random
// moments of a desk's saves, many times: every booking the desk was told is
// saved is there, no event is half-written, and the desk's next save after
// a restart goes through.
void TestServerSharing::aServerStoppedMidSaveLosesNoCommittedBooking()
{
    const int seats = 300;
    // With the usual 12 stops a batch is 300 / 13 = 23 lines, so 12 batches allow 276 bookings and
    // 24 are left for after the last restart.
    const int stops = scaled(12);
    ServerStore store(ClusterSettings(m_cluster, m_database));
    const QString name = u"Fiera %1"_s.arg(++m_lists);
    QString path;
    QCOMPARE(CreateEvent(store, name, &path), ListStore::Created::Created);
    {
        std::unique_ptr<ListSession> list = store.open(EventOf(path));
        QCOMPARE(list->open().status, ListSession::Opened::Status::Loaded);
        QStringList rows;
        for (int i = 1; i <= seats; ++i)
            rows.append(u"Posto %1"_s.arg(i));
        QCOMPARE(list->save(RowList(rows), {}).outcome, ListSession::Outcome::Saved);
        list->close();
    }
    QProcess desk;
    desk.start(QStringLiteral(SERVER_DESK), {m_cluster.socketFolder(), QString::number(m_cluster.port()),
                                             m_database, u"book"_s, name, QString::number(seats)});
    QVERIFY(desk.waitForStarted());
    // The fixed seed repeats the same waits in each run; the point of a save at which a stop falls
    // still varies with the machine.
    QRandomGenerator random(20261214);
    // A few bookings before each stop, the rest after the last one.
    const QByteArray batch = QByteArray("g\n").repeated(std::max(1, seats / (stops + 1)));
    int stopped = 0;
    for (; stopped < stops && desk.state() == QProcess::Running; ++stopped) {
        desk.write(batch);
        // Also runs the event loop, which is what passes the written batch on to the desk. The
        // wait is 5 to 119 ms.
        QTest::qWait(int(random.bounded(5, 120)));
        QVERIFY(m_cluster.stop());
        QTest::qWait(int(random.bounded(0, 200)));
        QVERIFY(m_cluster.start());
    }
    qInfo("server stopped %d times", stopped);
    // The loop also ends if the desk exits early; this tells that case from a full run.
    QCOMPARE(stopped, stops);
    // The end of its input lets the desk go on to the bookings that are left.
    desk.closeWriteChannel();
    // waitForFinished() returns false for a process that has already ended, so the state is asked
    // first.
    if (desk.state() != QProcess::NotRunning)
        QVERIFY2(desk.waitForFinished(180000), "the desk did not finish");
    const QByteArray output = desk.readAllStandardOutput();
    QVERIFY2(output.count("saved ") == seats || stops == 0, "the desk finished before the stops");
    QVERIFY2(desk.exitStatus() == QProcess::NormalExit && desk.exitCode() == 0, output.constData());
    // Exactly one "saved " for each seat: none missing, none told twice.
    QCOMPARE(output.count("saved "), seats);

    // A new store, so the rows come from the restarted server and from no earlier session.
    ServerStore after(ClusterSettings(m_cluster, m_database));
    std::unique_ptr<ListSession> list = after.open(EventOf(path));
    const ListSession::Opened opened = list->open();
    QCOMPARE(opened.status, ListSession::Opened::Status::Loaded);
    QCOMPARE(opened.rows.count(), seats);
    for (int i = 1; i <= seats; ++i) {
        // Row i - 1 must hold seat i and person i, for instance row 0 with "Posto 1" and "Persona
        // 1". With the count above, this rules out lost, doubled and reordered rows.
        const Rows::BookingFields fields = Rows::SplitBookingRow(opened.rows.at(i - 1));
        QCOMPARE(fields.seat, u"Posto %1"_s.arg(i));
        QCOMPARE(fields.person, u"Persona %1"_s.arg(i));
    }
    list->close();
}

// No windows here, so a QCoreApplication is enough for the processes and waits.
QTEST_GUILESS_MAIN(TestServerSharing)
#include "tst_server_sharing.moc"
