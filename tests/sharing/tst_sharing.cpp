#include "core/files/FileStore.h"
#include "core/files/SaveLock.h"
#include "core/rows/Rows.h"
#include "core/sharing/SharedSave.h"
#include "core/store/EventArchives.h"
#include "core/store/FolderBackend.h"
#include "core/store/ListSession.h"
#include "support/DeskEdits.h"
#include "support/ListFiles.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Two workstations are two real processes on one folder, each running the
// save code of the screens (share_driver). Every round both have loaded the
// list before either saves.
class TestSharing : public QObject {
    Q_OBJECT
private slots:
    void init();
    void bookingsOfDifferentSeatsAllSurvive();
    void theSameSeatIsWonByTheFirstSave();
    void seatsAddedToTheMasterListAllSurvive();
    void killedWhileSavingLeavesOneWholeVersion();
    void threeDesksKeepEveryChangeTheySaved_data();
    void threeDesksKeepEveryChangeTheySaved();
    void aShiftedClockNeverTakesALiveLock_data();
    void aShiftedClockNeverTakesALiveLock();
    void killedDeskLosesNoBooking();

private:
    struct Round {
        QStringList outcomes; // sorted
        bool finished = false;
    };
    Round runPair(const QStringList& first, const QStringList& second);
    QByteArray fileBytes(const QString& path) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    int m_round = 0;
};

namespace {

const QString Driver = QStringLiteral(SHARE_DRIVER);

// VELMORA_LONG_RUN=n runs n times as many rounds and kills, for a longer proof.
int scaled(int count)
{
    const int factor = qEnvironmentVariableIntValue("VELMORA_LONG_RUN");
    return count * std::max(1, factor);
}

// A process whose wall clock runs seconds ahead of this one's (behind when
// negative), as a workstation's may run against the file server's.
QProcessEnvironment ShiftedClock(int seconds)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(CLOCK_SHIFT_LIBRARY));
    environment.insert(QStringLiteral("VELMORA_TEST_CLOCK_SHIFT"), QString::number(seconds));
    // The shifting library is loaded before the sanitizers' runtime.
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (sanitizer.isEmpty() ? QString() : sanitizer + QLatin1Char(':')) +
                           QStringLiteral("verify_asan_link_order=0"));
    return environment;
}

QStringList freeSeats(int count)
{
    QStringList rows;
    for (int i = 0; i < count; ++i)
        rows.append(QStringLiteral("Fila A %1").arg(i + 1));
    return rows;
}

} // namespace

void TestSharing::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QByteArray TestSharing::fileBytes(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

TestSharing::Round TestSharing::runPair(const QStringList& first, const QStringList& second)
{
    const QString barrier = m_dir->filePath(QStringLiteral("barrier-%1").arg(++m_round));
    QDir().mkpath(barrier);
    QProcess a;
    QProcess b;
    a.start(Driver, first + QStringList{barrier, QStringLiteral("a")});
    b.start(Driver, second + QStringList{barrier, QStringLiteral("b")});
    Round round;
    round.finished =
        a.waitForFinished(30000) && b.waitForFinished(30000) && a.exitCode() == 0 && b.exitCode() == 0;
    round.outcomes = {QString::fromLatin1(a.readAllStandardOutput()).trimmed(),
                      QString::fromLatin1(b.readAllStandardOutput()).trimmed()};
    round.outcomes.sort();
    return round;
}

// Half the rounds book neighbouring seats, the rest seats anywhere in the
// list; the archive already holds the bookings of earlier rounds.
void TestSharing::bookingsOfDifferentSeatsAllSurvive()
{
    const int rounds = scaled(200);
    constexpr int seats = 40;
    const QString archive = m_dir->filePath(QStringLiteral("Congresso.eve"));
    QRandomGenerator random(1405);
    for (int r = 0; r < rounds; ++r) {
        if (r % 20 == 0)
            QVERIFY(Rows::SaveRows(archive, freeSeats(seats)));
        const QStringList before = *LoadedRows(archive);
        const int x = int(random.bounded(seats - 1));
        const int y = r % 2 == 0 ? x + 1 : (x + 1 + int(random.bounded(seats - 2))) % seats;
        const QString personA = QStringLiteral("Rossi %1").arg(r);
        const QString personB = QStringLiteral("Bianchi %1").arg(r);
        const Round round = runPair({QStringLiteral("book"), archive, QString::number(x), personA},
                                    {QStringLiteral("book"), archive, QString::number(y), personB});
        QVERIFY2(round.finished, qPrintable(QStringLiteral("round %1").arg(r)));
        QCOMPARE(round.outcomes, (QStringList{QStringLiteral("merged"), QStringLiteral("saved")}));
        QStringList expected = before;
        expected[x] = Rows::Trim(
            Rows::MakeBookingRow(Rows::SplitBookingRow(before[x]).seat, personA, QStringLiteral("555")));
        expected[y] = Rows::Trim(
            Rows::MakeBookingRow(Rows::SplitBookingRow(before[y]).seat, personB, QStringLiteral("555")));
        QCOMPARE(*LoadedRows(archive), expected);
    }
    qInfo("%d rounds, every booking kept", rounds);
}

void TestSharing::theSameSeatIsWonByTheFirstSave()
{
    const int rounds = scaled(40);
    const QString archive = m_dir->filePath(QStringLiteral("Gita.eve"));
    for (int r = 0; r < rounds; ++r) {
        QVERIFY(Rows::SaveRows(archive, freeSeats(6)));
        const int seat = r % 6;
        const Round round =
            runPair({QStringLiteral("book"), archive, QString::number(seat), QStringLiteral("Rossi")},
                    {QStringLiteral("book"), archive, QString::number(seat), QStringLiteral("Bianchi")});
        QVERIFY(round.finished);
        QCOMPARE(round.outcomes, (QStringList{QStringLiteral("contested"), QStringLiteral("saved")}));
        const QStringList after = *LoadedRows(archive);
        const QString person = Rows::SplitBookingRow(after[seat]).person;
        QVERIFY2(person == QLatin1String("Rossi") || person == QLatin1String("Bianchi"), qPrintable(person));
        QStringList others = after;
        others.removeAt(seat);
        QStringList free = freeSeats(6);
        free.removeAt(seat);
        QCOMPARE(others, free);
    }
    qInfo("%d rounds, one winner each", rounds);
}

void TestSharing::seatsAddedToTheMasterListAllSurvive()
{
    const int rounds = scaled(40);
    const QString list = m_dir->filePath(QStringLiteral("Elenco_Posti.lst"));
    QVERIFY(Rows::SaveRows(list, {QStringLiteral("Palco")}));
    QStringList expected{QStringLiteral("Palco")};
    for (int r = 0; r < rounds; ++r) {
        const QString seatA = QStringLiteral("Posto %1").arg(2 * r + 1);
        const QString seatB = QStringLiteral("Posto %1").arg(2 * r + 2);
        const Round round =
            runPair({QStringLiteral("add"), list, seatA}, {QStringLiteral("add"), list, seatB});
        QVERIFY(round.finished);
        QCOMPARE(round.outcomes, (QStringList{QStringLiteral("merged"), QStringLiteral("saved")}));
        const QStringList after = *LoadedRows(list);
        QCOMPARE(after.size(), expected.size() + 2);
        QCOMPARE(after.mid(0, expected.size()), expected);
        QVERIFY(after.mid(expected.size()).contains(seatA));
        QVERIFY(after.mid(expected.size()).contains(seatB));
        expected = after;
    }
    qInfo("%d rounds, every seat kept", rounds);
}

// A workstation killed at any moment of a save: the archive is always one
// whole version, byte for byte, and the lock it held never blocks the
// next save.
void TestSharing::killedWhileSavingLeavesOneWholeVersion()
{
    const int kills = scaled(200);
    constexpr int rows = 5000;
    const QString archive = m_dir->filePath(QStringLiteral("Grande evento.eve"));
    QStringList free;
    QStringList booked;
    for (int i = 0; i < rows; ++i) {
        free.append(QStringLiteral("Posto %1").arg(i + 1));
        booked.append(
            Rows::MakeBookingRow(free.last(), QStringLiteral("Rossi"), QStringLiteral("%1").arg(i)));
    }
    QVERIFY(Rows::SaveRows(archive, booked));
    const QByteArray bookedBytes = fileBytes(archive);
    QVERIFY(Rows::SaveRows(archive, free));
    const QByteArray freeBytes = fileBytes(archive);

    // Kills land anywhere within about two saves of this machine.
    QElapsedTimer timer;
    timer.start();
    const QStringList loaded = *LoadedRows(archive);
    QCOMPARE(int(SharedSave::Save({archive, loaded, true, booked, false}).outcome),
             int(SharedSave::Outcome::Saved));
    QVERIFY(Rows::SaveRows(archive, free));
    const int span = std::max<int>(5, int(2 * timer.elapsed()));

    QRandomGenerator random(1414);
    int saves = 0;
    for (int k = 0; k < kills; ++k) {
        QProcess child;
        child.start(Driver, {QStringLiteral("alternate"), archive, QString::number(rows)});
        QVERIFY(child.waitForReadyRead(10000));
        QTest::qSleep(int(random.bounded(span)));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QByteArray now = fileBytes(archive);
        QVERIFY2(now == freeBytes || now == bookedBytes,
                 qPrintable(QStringLiteral("kill %1: %2 bytes").arg(k).arg(now.size())));
        saves += int(child.readAllStandardOutput().count("saved"));
        // Whatever the killed save left behind, the next save goes through.
        const QStringList current = *LoadedRows(archive);
        const QStringList& same = now == bookedBytes ? booked : free;
        QCOMPARE(int(SharedSave::Save({archive, current, true, same, false}).outcome),
                 int(SharedSave::Outcome::Saved));
        QCOMPARE(fileBytes(archive), now);
    }
    qInfo("%d kills, the archive always whole, %d saves completed between them (kill window %d ms)", kills,
          saves, span);
    // The lock of the last killed save is taken over at once.
    const SharedSave::Result result = SharedSave::Save({archive, *LoadedRows(archive), true, free, false});
    QCOMPARE(int(result.outcome), int(SharedSave::Outcome::Saved));
    QCOMPARE(fileBytes(archive), freeBytes);
}

void TestSharing::threeDesksKeepEveryChangeTheySaved_data()
{
    QTest::addColumn<bool>("seatList");
    QTest::addColumn<int>("saves");
    QTest::newRow("event") << false << 300;
    QTest::newRow("seat list") << true << 150;
}

// Three desks on one folder, each saving hundreds of times: bookings,
// cancellations, seats added, renamed and deleted, seats every desk books
// and renames, and a repeated name; two of them with clocks 40 s off. Each desk checks that what it wrote
// holds no seat twice and that no seat of its own was ever contested; at the end every change a desk saved is
// in the file, as that desk last saved it.
void TestSharing::threeDesksKeepEveryChangeTheySaved()
{
    QFETCH(bool, seatList);
    QFETCH(int, saves);
    saves = scaled(saves);
    const QString list =
        m_dir->filePath(seatList ? QStringLiteral("Elenco_Posti.lst") : QStringLiteral("Fiera.eve"));
    QVERIFY(Rows::SaveRows(list, DeskStartingRows()));

    std::vector<std::unique_ptr<QProcess>> desks;
    for (int id = 0; id < 3; ++id) {
        desks.push_back(std::make_unique<QProcess>());
        // One desk's clock runs 40 s ahead of the others', one 40 s behind.
        if (id > 0)
            desks.back()->setProcessEnvironment(ShiftedClock(id == 1 ? 40 : -40));
        desks.back()->start(Driver, {QStringLiteral("desk"), list,
                                     seatList ? QStringLiteral("seats") : QStringLiteral("event"),
                                     QString::number(id), QString::number(saves), QStringLiteral("17"),
                                     m_dir->filePath(QStringLiteral("desk-%1").arg(id))});
    }
    for (auto& desk : desks) {
        QVERIFY(desk->waitForFinished(240000));
        const QByteArray said = desk->readAllStandardOutput().trimmed();
        QVERIFY2(desk->exitStatus() == QProcess::NormalExit && desk->exitCode() == 0, said.constData());
        qInfo("%s", said.constData());
    }

    const QStringList final = *LoadedRows(list);
    const QString unsound = DeskListUnsound(RowList(final), seatList);
    QVERIFY2(unsound.isEmpty(), qPrintable(unsound));
    QMap<QString, QString> inFile;
    for (const QString& row : final)
        inFile.insert(DeskSeatOf(row, seatList), row);
    for (int id = 0; id < 3; ++id) {
        QFile result(m_dir->filePath(QStringLiteral("desk-%1").arg(id)));
        QVERIFY(result.open(QIODevice::ReadOnly));
        QMap<QString, QString> saved;
        for (const QByteArray& line : result.readAll().split('\n'))
            if (!line.isEmpty())
                saved.insert(QString::fromUtf8(line.split('\t').at(0)),
                             QString::fromUtf8(line.split('\t').at(1)));
        QMap<QString, QString> found;
        for (auto it = inFile.begin(); it != inFile.end(); ++it) {
            const bool added = it.key().startsWith(QStringLiteral("D%1-").arg(id));
            const bool owned =
                it.key().startsWith(QLatin1String("Posto ")) && it.key().mid(6).toInt() % 3 == id;
            if (added || owned)
                found.insert(it.key(), it.value());
        }
        QCOMPARE(found, saved);
    }
}

void TestSharing::aShiftedClockNeverTakesALiveLock_data()
{
    QTest::addColumn<int>("shift"); // seconds the workstation's clock is off the file server's
    QTest::addColumn<QString>("lock");
    QTest::addColumn<QString>("outcome");
    for (const int shift : {40, -40}) {
        const char* clock = shift > 0 ? "clock 40 s ahead" : "clock 40 s behind";
        QTest::addRow("%s, lock of a live process here", clock) << shift << u"live"_s << u"busy"_s;
        QTest::addRow("%s, lock of another workstation", clock) << shift << u"other"_s << u"busy"_s;
        // Taken at once: the save does not wait at all.
        QTest::addRow("%s, lock of a process gone", clock) << shift << u"dead"_s << u"saved"_s;
    }
}

// A workstation whose clock runs ahead of (or behind) the file server's
// saves through the real save code, without waiting: it never takes over a
// live lock, and still takes a dead one of its own workstation at once.
void TestSharing::aShiftedClockNeverTakesALiveLock()
{
    QFETCH(int, shift);
    QFETCH(QString, lock);
    QFETCH(QString, outcome);
    const QProcessEnvironment environment = ShiftedClock(shift);

    // The shift took: the workstation's clock against the file server's,
    // which gives a new file its time.
    const QString probe = m_dir->filePath(u"probe"_s);
    QVERIFY(Rows::SaveRows(probe, QStringList()));
    QProcess clock;
    clock.setProcessEnvironment(environment);
    clock.start(Driver, {u"clock"_s});
    QVERIFY(clock.waitForFinished(30000) && clock.exitCode() == 0);
    const qint64 skew = clock.readAllStandardOutput().trimmed().toLongLong() -
                        QFileInfo(probe).lastModified().toSecsSinceEpoch();
    QVERIFY2(qAbs(skew - shift) <= 2, qPrintable(QString::number(skew)));

    const QString archive = m_dir->filePath(u"Congresso.eve"_s);
    QVERIFY(Rows::SaveRows(archive, freeSeats(3)));
    const QByteArray before = fileBytes(archive);
    const QString lockPath = SharedSave::LockPath(archive);
    SaveLock held(lockPath, SharedSave::StaleLockMilliseconds);
    QByteArray line;
    if (lock == QLatin1String("live")) {
        QVERIFY(held.tryLock());
        line = SaveLock::OwnLine();
    } else {
        if (lock == QLatin1String("other")) {
            line = "4242 PC-CASSA velmora\n";
        } else {
            // A process of this workstation that existed and is gone.
            const pid_t gone = ::fork();
            if (gone == 0)
                ::_exit(0);
            QVERIFY(gone > 0 && ::waitpid(gone, nullptr, 0) == gone);
            line =
                QByteArray::number(qint64(gone)) + ' ' + QSysInfo::machineHostName().toUtf8() + " velmora\n";
        }
        QFile file(lockPath);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(line) == line.size());
    }

    QProcess workstation;
    workstation.setProcessEnvironment(environment);
    workstation.start(Driver, {u"once"_s, archive, u"1"_s, u"Rossi"_s, u"0"_s});
    QVERIFY(workstation.waitForFinished(30000) && workstation.exitCode() == 0);
    QCOMPARE(QString::fromLatin1(workstation.readAllStandardOutput()).trimmed(), outcome);
    if (outcome == QLatin1String("busy")) {
        QCOMPARE(fileBytes(archive), before);
        QCOMPARE(fileBytes(lockPath), line);
    } else {
        QCOMPARE(Rows::SplitBookingRow(LoadedRows(archive)->at(1)).person, u"Rossi"_s);
        QVERIFY(!QFile::exists(lockPath));
    }
}

// A desk books seats without saving and is killed at any moment; meanwhile
// another desk books a seat and adds one. Reopening on this workstation
// offers the killed desk's bookings back: every booking it had finished is
// recovered (the one it was making when killed, perhaps), nothing else, and
// saved with the other desk's changes, byte for byte.
void TestSharing::killedDeskLosesNoBooking()
{
    const int rounds = scaled(200);
    const QString archive = m_dir->filePath(QStringLiteral("Gita.eve"));
    QRandomGenerator random(2212);
    int recovered = 0;
    for (int r = 0; r < rounds; ++r) {
        QStringList seats = freeSeats(30);
        for (QString& seat : seats)
            seat.replace(QStringLiteral("Fila A"), QStringLiteral("Posto"));
        seats.append(QStringLiteral("Altro 1"));
        QVERIFY(Rows::SaveRows(archive, seats));
        QProcess desk;
        desk.start(Driver, {QStringLiteral("bookings"), archive, QString::number(r)});
        QVERIFY(desk.waitForStarted(10000));
        // Most rounds let it begin booking; some kill it before it does.
        if (random.bounded(5) != 0)
            QVERIFY(desk.waitForReadyRead(10000));
        QTest::qSleep(int(random.bounded(30)));
        ::kill(pid_t(desk.processId()), SIGKILL);
        QVERIFY(desk.waitForFinished(10000));
        QSet<int> done;
        int pending = -1;
        for (const QByteArray& line : desk.readAllStandardOutput().split('\n')) {
            if (line.startsWith("next "))
                pending = line.mid(5).toInt();
            else if (line.startsWith("done "))
                done.insert(line.mid(5).toInt()), pending = -1;
        }

        // Another desk's save meanwhile.
        const std::optional<RowList> before = Rows::LoadRows(archive);
        QVERIFY(before);
        RowList other = *before;
        other.select(30);
        other.replaceSelected(
            Rows::MakeBookingRow(QStringLiteral("Altro 1"), QStringLiteral("Altra"), QString()));
        other.append(Rows::MakeSeatRow(QStringLiteral("Extra %1").arg(r)));
        QCOMPARE(int(SharedSave::Save({archive, *before, true, other, false}).outcome),
                 int(SharedSave::Outcome::Saved));

        const QString event = EventArchives::EventName(QFileInfo(archive).fileName());
        ListSession list(ListRef::Event(event), std::make_unique<FolderBackend>(archive, event, false));
        const ListSession::Opened opened = list.open();
        QCOMPARE(opened.status, ListSession::Opened::Status::Loaded);
        const QList<ListSession::Recovery> found = list.recoverable();
        RowList rows = opened.rows;
        if (found.isEmpty()) {
            QVERIFY2(done.isEmpty(),
                     qPrintable(QStringLiteral("round %1: %2 bookings lost").arg(r).arg(done.size())));
        } else {
            QCOMPARE(found.size(), 1);
            const ListSession::Update update = list.recover(found.first(), rows);
            QVERIFY(update.contested.isEmpty());
            rows = update.rows;
            ++recovered;
        }
        RowList expected = *Rows::LoadRows(archive);
        for (int i = 0; i < 30; ++i) {
            const bool booked = Rows::IsBooked(rows.at(i));
            QVERIFY2(booked == done.contains(i) || (i == pending && booked),
                     qPrintable(QStringLiteral("round %1, seat %2: %3").arg(r).arg(i).arg(rows.at(i))));
            if (booked) {
                expected.select(i);
                expected.replaceSelected(Rows::MakeBookingRow(QStringLiteral("Posto %1").arg(i + 1),
                                                              QStringLiteral("Persona %1").arg(i),
                                                              QStringLiteral("1")));
            }
        }
        QCOMPARE(int(list.save(rows, {}).outcome), int(ListSession::Outcome::Saved));
        list.close();
        const QString wanted = m_dir->filePath(QStringLiteral("expected"));
        QVERIFY(Rows::SaveRows(wanted, expected));
        QCOMPARE(fileBytes(archive), fileBytes(wanted));
        QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral(".~vlm-*.w")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }
    qInfo("%d kills, %d of them with bookings to recover", rounds, recovered);
}

QTEST_GUILESS_MAIN(TestSharing)
#include "tst_sharing.moc"
