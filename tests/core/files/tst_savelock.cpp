#include "core/files/FileStore.h"
#include "core/files/SaveLock.h"
#include "support/ClockStandIn.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Short, so that a lock seen unchanged this long is stale within the test.
constexpr int StaleMilliseconds = 300;
constexpr int LongStaleMilliseconds = 30000;
constexpr int HourMilliseconds = 3600 * 1000;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QByteArray host()
{
    return QSysInfo::machineHostName().toUtf8();
}

// A process that existed and is gone: a child that ended and was reaped.
qint64 deadPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Moves the file's time by milliseconds into the past (negative: the
// future), from the time the file system gave it: a lock's file time means
// nothing to the lock any more, however far off.
bool backdate(const QString& path, qint64 milliseconds)
{
    struct stat info {};
    if (::lstat(native(path).constData(), &info) != 0)
        return false;
    const qint64 then = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000 - milliseconds;
    struct timespec times[2];
    times[0].tv_sec = time_t(then / 1000);
    times[0].tv_nsec = long((then % 1000) * 1000000);
    if (times[0].tv_nsec < 0) {
        times[0].tv_sec -= 1;
        times[0].tv_nsec += 1000000000L;
    }
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, native(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool put(const QString& path, const QByteArray& bytes, qint64 ageMilliseconds = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return ageMilliseconds == 0 || backdate(path, ageMilliseconds);
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

mode_t typeAt(const QString& path)
{
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

} // namespace

Q_DECLARE_METATYPE(SaveLock::Obstacle)

class TestSaveLock : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void wallClockOfThisRun();
    void freeLockIsTakenAndReleased();
    void secondLockWaitsForTheFirst();
    void judgesTheLockItFinds_data();
    void judgesTheLockItFinds();
    void sightingsLastAcrossCalls_data();
    void sightingsLastAcrossCalls();
    void factsForTheWaitingMessage_data();
    void factsForTheWaitingMessage();
    void refreshedLockIsNeverTakenOver();
    void helperFileOfATakeOver_data();
    void helperFileOfATakeOver();
    void aHeldLockIsNeverTakenForAStoppedOne();
    void refusesWhatIsNotALockFile_data();
    void refusesWhatIsNotALockFile();
    void unlockLeavesALockTakenOverMeanwhile();
    void lockFaultFailsTheLock();
    void racersForOneStaleLockHaveOneWinner_data();
    void racersForOneStaleLockHaveOneWinner();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_lock;
};

void TestSaveLock::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_lock = FileStore::SideFilePath(m_dir->filePath(QStringLiteral("Congresso.eve")), u".lk");
}

void TestSaveLock::cleanup()
{
    FileStore::Faults::FailAt(0);
    m_dir.reset();
}

// The runs with a shifted wall clock prove something only if the shift took:
// this process's wall clock against the time the file system gives a new file.
void TestSaveLock::wallClockOfThisRun()
{
    const qint64 shift = qEnvironmentVariableIntValue("VELMORA_TEST_CLOCK_SHIFT");
    QVERIFY(put(m_lock, "x"));
    struct stat info {};
    QVERIFY(::stat(native(m_lock).constData(), &info) == 0);
    const qint64 skew = qint64(::time(nullptr)) - qint64(info.st_mtim.tv_sec);
    QVERIFY2(qAbs(skew - shift) <= 2,
             qPrintable(QStringLiteral("%1 s off, %2 s wanted").arg(skew).arg(shift)));
    const qint64 qtSkew = QDateTime::currentSecsSinceEpoch() - qint64(info.st_mtim.tv_sec);
    QVERIFY(qAbs(qtSkew - shift) <= 2);
}

void TestSaveLock::freeLockIsTakenAndReleased()
{
    {
        SaveLock lock(m_lock, StaleMilliseconds);
        QVERIFY(lock.tryLock());
        QVERIFY(lock.isLocked());
        QCOMPARE(lock.error(), SaveLock::Error::None);
        QCOMPARE(bytesOf(m_lock), SaveLock::OwnLine());
        QVERIFY(SaveLock::OwnLine().startsWith(QByteArray::number(qint64(::getpid())) + ' ' + host()));
        lock.unlock();
        QVERIFY(!lock.isLocked());
        QVERIFY(!QFile::exists(m_lock));
        QVERIFY(lock.tryLock());
        // A refreshed lock reads differently, still names its holder and is
        // still released.
        QVERIFY(lock.refresh());
        const QByteArray refreshed = bytesOf(m_lock);
        QVERIFY(lock.refresh());
        QVERIFY(bytesOf(m_lock) != refreshed);
        QVERIFY(refreshed.startsWith(SaveLock::OwnLine().chopped(1) + ' '));
        QVERIFY(refreshed.endsWith('\n'));
        QVERIFY(lock.refreshIfDue());
    }
    // Released when destroyed, and nothing else left beside it.
    QCOMPARE(
        QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList());
    SaveLock idle(m_lock, StaleMilliseconds);
    QVERIFY(!idle.refresh());
    QVERIFY(!idle.refreshIfDue());
}

void TestSaveLock::secondLockWaitsForTheFirst()
{
    SaveLock first(m_lock, StaleMilliseconds);
    QVERIFY(first.tryLock());
    SaveLock second(m_lock, StaleMilliseconds);
    QVERIFY(!second.tryLock(50));
    QCOMPARE(second.error(), SaveLock::Error::Held);
    QCOMPARE(second.holder(), QString::fromUtf8(host()));
    QCOMPARE(bytesOf(m_lock), SaveLock::OwnLine());
    first.unlock();
    QVERIFY(second.tryLock());
    QCOMPARE(second.error(), SaveLock::Error::None);
    QCOMPARE(second.holder(), QString());
}

void TestSaveLock::judgesTheLockItFinds_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("fileAge"); // how old the file system says the lock is
    QTest::addColumn<int>("stale");
    QTest::addColumn<int>("wait");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("holder");

    const QByteArray own = QByteArray::number(qint64(::getpid())) + ' ' + host() + " velmora\n";
    const QByteArray dead = QByteArray::number(deadPid()) + ' ' + host() + " velmora\n";
    const QByteArray other = "4242 PC-CASSA velmora\n";
    const QString here = QString::fromUtf8(host());
    const QString cassa = QStringLiteral("PC-CASSA");
    const int S = StaleMilliseconds;
    const qint64 hour = HourMilliseconds;

    QTest::newRow("other workstation") << other << qint64(0) << S << 0 << false << cassa;
    // Its file time is the file server's clock: it tells nothing.
    QTest::newRow("other workstation, file an hour old") << other << hour << S << 0 << false << cassa;
    QTest::newRow("other workstation, file an hour ahead") << other << -hour << S << 0 << false << cassa;
    QTest::newRow("other workstation, seen for less than the stale time")
        << other << hour << LongStaleMilliseconds << S << false << cassa;
    QTest::newRow("other workstation, seen unchanged for the stale time")
        << other << qint64(0) << S << 3 * S << true << cassa;
    // A process number means nothing on another workstation.
    QTest::newRow("other workstation, no such process here")
        << QByteArray::number(deadPid()) + " PC-CASSA velmora\n"
        << qint64(0) << S << 0 << false << cassa;
    QTest::newRow("other workstation, no application")
        << QByteArray("4242 PC-CASSA\n") << qint64(0) << S << 0 << false << cassa;
    QTest::newRow("this workstation, live process") << own << hour << S << 0 << false << here;
    QTest::newRow("this workstation, live process, seen unchanged for the stale time")
        << own << qint64(0) << S << 3 * S << true << here;
    QTest::newRow("this workstation, process gone") << dead << qint64(0) << S << 0 << true << here;
    QTest::newRow("this workstation, process gone, file an hour ahead")
        << dead << -hour << LongStaleMilliseconds << 0 << true << here;
    QTest::newRow("empty, just made")
        << QByteArray() << qint64(0) << LongStaleMilliseconds << 0 << false << QString();
    QTest::newRow("empty, file an hour old")
        << QByteArray() << hour << LongStaleMilliseconds << 0 << false << QString();
    QTest::newRow("empty, seen empty for a second")
        << QByteArray() << qint64(0) << LongStaleMilliseconds << 1500 << true << QString();
    QTest::newRow("unreadable line, seen for a second")
        << QByteArray("?!") << qint64(0) << LongStaleMilliseconds << 1500 << false << QString();
    QTest::newRow("unreadable line, seen unchanged for the stale time")
        << QByteArray("?!") << hour << S << 3 * S << true << QString();
}

void TestSaveLock::judgesTheLockItFinds()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, fileAge);
    QFETCH(int, stale);
    QFETCH(int, wait);
    QFETCH(bool, taken);
    QFETCH(QString, holder);
    const ClockStandIn clock; // the wait, timed by the lock's own clock, takes no time
    QVERIFY(put(m_lock, content, fileAge));
    {
        SaveLock lock(m_lock, stale);
        QCOMPARE(lock.tryLock(wait), taken);
        if (taken) {
            QCOMPARE(lock.error(), SaveLock::Error::None);
            QCOMPARE(bytesOf(m_lock), SaveLock::OwnLine());
        } else {
            QCOMPARE(lock.error(), SaveLock::Error::Held);
            QCOMPARE(lock.holder(), holder);
            QCOMPARE(bytesOf(m_lock), content);
        }
    }
    QCOMPARE(QFile::exists(m_lock), !taken);
    QVERIFY(!QFile::exists(SaveLock::HelperPath(m_lock)));
}

// A screen asks again and again: what the process saw at its first look
// counts for every later one, as long as the lock stays just as it was.
void TestSaveLock::sightingsLastAcrossCalls_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("taken");
    QTest::newRow("unchanged") << QStringLiteral("nothing") << true;
    QTest::newRow("file time touched") << QStringLiteral("touch") << false;
    QTest::newRow("rewritten by its holder") << QStringLiteral("rewrite") << false;
    QTest::newRow("released and taken again with the same line") << QStringLiteral("again") << false;
}

void TestSaveLock::sightingsLastAcrossCalls()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, taken);
    const QByteArray other = "4242 PC-CASSA velmora\n";
    ClockStandIn clock;
    QVERIFY(put(m_lock, other));
    {
        SaveLock first(m_lock, StaleMilliseconds);
        QVERIFY(!first.tryLock());
    }
    clock.advance(StaleMilliseconds / 2);
    if (meanwhile == QLatin1String("touch"))
        QVERIFY(::utimensat(AT_FDCWD, native(m_lock).constData(), nullptr, 0) == 0);
    else if (meanwhile == QLatin1String("rewrite"))
        QVERIFY(put(m_lock, "4242 PC-CASSA velmora 1\n"));
    else if (meanwhile == QLatin1String("again"))
        QVERIFY(QFile::remove(m_lock) && put(m_lock, other));
    clock.advance(StaleMilliseconds / 2 + 50);
    SaveLock second(m_lock, StaleMilliseconds);
    QCOMPARE(second.tryLock(), taken);
}

void TestSaveLock::factsForTheWaitingMessage_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("lookedBefore"); // ms an earlier tryLock waited; -1: none
    QTest::addColumn<int>("wait");
    QTest::addColumn<bool>("refreshed"); // the holder refreshes it meanwhile
    QTest::addColumn<bool>("abandoned");
    QTest::addColumn<int>("freedAtMost");

    const QByteArray other = "4242 PC-CASSA velmora\n";
    const int S = LongStaleMilliseconds;
    // The last look of a wait comes at its end, give or take a moment.
    const int waited = 200 - 5;
    QTest::newRow("first look") << other << -1 << 0 << false << false << S;
    QTest::newRow("unchanged all the wait") << other << -1 << 200 << false << true << S - waited;
    QTest::newRow("seen before, no wait") << other << 200 << 0 << false << true << S - waited;
    QTest::newRow("refreshed by its holder") << QByteArray() << -1 << 200 << true << false << S;
    // A window of this workstation that is still running has abandoned nothing.
    QTest::newRow("unchanged, of a running process here")
        << SaveLock::OwnLine() << -1 << 200 << false << false << S;
    QTest::newRow("empty, unchanged all the wait")
        << QByteArray("") << -1 << 200 << false << true << 1000 - waited;
}

void TestSaveLock::factsForTheWaitingMessage()
{
    QFETCH(QByteArray, content);
    QFETCH(int, lookedBefore);
    QFETCH(int, wait);
    QFETCH(bool, refreshed);
    QFETCH(bool, abandoned);
    QFETCH(int, freedAtMost);
    SaveLock holder(m_lock, LongStaleMilliseconds);
    std::atomic<bool> stop{false};
    std::thread refresher;
    if (refreshed) {
        QVERIFY(holder.tryLock());
        refresher = std::thread([&] {
            while (!stop) {
                holder.refresh();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    } else {
        QVERIFY(put(m_lock, content));
    }
    if (lookedBefore >= 0) {
        SaveLock earlier(m_lock, LongStaleMilliseconds);
        QVERIFY(!earlier.tryLock(lookedBefore));
    }
    SaveLock lock(m_lock, LongStaleMilliseconds);
    const bool taken = lock.tryLock(wait);
    stop = true;
    if (refresher.joinable())
        refresher.join();
    QVERIFY(!taken);
    QCOMPARE(lock.error(), SaveLock::Error::Held);
    QCOMPARE(lock.looksAbandoned(), abandoned);
    QVERIFY2(lock.freedInMilliseconds() <= freedAtMost && lock.freedInMilliseconds() > 0,
             qPrintable(QString::number(lock.freedInMilliseconds())));
}

// A holder whose save runs long keeps its lock: whoever waits never sees it
// unchanged for the stale time. Once the holder stops, the lock is taken
// over, and the holder learns it lost it.
void TestSaveLock::refreshedLockIsNeverTakenOver()
{
    // Refreshed every 200 ms: a margin of 400 ms for a busy machine.
    constexpr int stale = 600;
    SaveLock holder(m_lock, stale);
    QVERIFY(holder.tryLock());
    std::atomic<bool> stop{false};
    std::atomic<int> lost{0};
    std::thread saving([&] {
        while (!stop) {
            if (!holder.refreshIfDue())
                ++lost;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    SaveLock waiting(m_lock, stale);
    const bool taken = waiting.tryLock(5 * stale);
    stop = true;
    saving.join();
    QVERIFY(!taken);
    QCOMPARE(waiting.error(), SaveLock::Error::Held);
    QVERIFY(!waiting.looksAbandoned());
    QCOMPARE(lost.load(), 0);
    const QByteArray refreshed = bytesOf(m_lock);
    QVERIFY(refreshed.startsWith(SaveLock::OwnLine().chopped(1) + ' '));

    // The holder stopped: seen unchanged for the stale time, it is taken over.
    QVERIFY(waiting.tryLock(3 * stale));
    QCOMPARE(bytesOf(m_lock), SaveLock::OwnLine());
    QVERIFY(!holder.refresh());
    QVERIFY(!holder.refreshIfDue());
    holder.unlock();
    QCOMPARE(bytesOf(m_lock), SaveLock::OwnLine());
    QVERIFY(waiting.refresh());
    waiting.unlock();
    QVERIFY(!QFile::exists(m_lock));
}

void TestSaveLock::helperFileOfATakeOver_data()
{
    QTest::addColumn<qint64>("helperAge"); // how old the file system says the helper is
    QTest::addColumn<int>("wait");
    QTest::addColumn<bool>("taken");
    // A helper: another process is taking the stale lock over right now...
    QTest::newRow("being taken over") << qint64(0) << 0 << false;
    QTest::newRow("being taken over, file an hour old") << qint64(HourMilliseconds) << 0 << false;
    QTest::newRow("being taken over, seen for less than a second") << qint64(0) << 300 << false;
    // ... unless it stays as it is: its process stopped.
    QTest::newRow("seen unchanged for a second") << qint64(0) << 1500 << true;
}

void TestSaveLock::helperFileOfATakeOver()
{
    QFETCH(qint64, helperAge);
    QFETCH(int, wait);
    QFETCH(bool, taken);
    const QByteArray stale = QByteArray::number(deadPid()) + ' ' + host() + " velmora\n";
    QVERIFY(put(m_lock, stale));
    const QString helper = SaveLock::HelperPath(m_lock);
    const ClockStandIn clock;
    QVERIFY(put(helper, {}, helperAge));
    SaveLock lock(m_lock, StaleMilliseconds);
    QCOMPARE(lock.tryLock(wait), taken);
    QCOMPARE(bytesOf(m_lock), taken ? SaveLock::OwnLine() : stale);
    QCOMPARE(QFile::exists(helper), !taken);
    if (!taken) {
        QCOMPARE(lock.error(), SaveLock::Error::Held);
        QVERIFY(lock.looksAbandoned());
        QCOMPARE(lock.freedInMilliseconds(), 0);
    }
    // The helper name keeps within the side-file length.
    QVERIFY(QFileInfo(helper).fileName().toUtf8().size() <= 32);
}

void TestSaveLock::refusesWhatIsNotALockFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("atHelper");
    QTest::addColumn<SaveLock::Obstacle>("obstacle");
    using O = SaveLock::Obstacle;
    QTest::newRow("link to a stale lock") << QStringLiteral("link") << false << O::Link;
    QTest::newRow("dangling link") << QStringLiteral("dangling") << false << O::Link;
    QTest::newRow("FIFO") << QStringLiteral("fifo") << false << O::Special;
    QTest::newRow("folder") << QStringLiteral("folder") << false << O::Folder;
    QTest::newRow("link at the helper") << QStringLiteral("link") << true << O::None;
    QTest::newRow("FIFO at the helper") << QStringLiteral("fifo") << true << O::None;
}

void TestSaveLock::refusesWhatIsNotALockFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, atHelper);
    QFETCH(SaveLock::Obstacle, obstacle);
    // Elsewhere, looking like a lock left by a process that is gone.
    const QString target = m_dir->filePath(QStringLiteral("elsewhere"));
    const QByteArray stale = QByteArray::number(deadPid()) + ' ' + host() + '\n';
    QVERIFY(put(target, stale));
    if (atHelper)
        QVERIFY(put(m_lock, stale));
    const QString path = atHelper ? SaveLock::HelperPath(m_lock) : m_lock;
    const QByteArray name = native(path);
    if (kind == QLatin1String("link"))
        QVERIFY(::symlink(native(target).constData(), name.constData()) == 0);
    else if (kind == QLatin1String("dangling"))
        QVERIFY(::symlink("nowhere", name.constData()) == 0);
    else if (kind == QLatin1String("fifo"))
        QVERIFY(::mkfifo(name.constData(), 0644) == 0);
    else
        QVERIFY(QDir().mkdir(path));
    const mode_t type = typeAt(path);

    SaveLock lock(m_lock, StaleMilliseconds);
    QVERIFY(!lock.tryLock(50));
    QCOMPARE(lock.error(), SaveLock::Error::Failed);
    QCOMPARE(lock.obstacle(), obstacle);
    QCOMPARE(typeAt(path), type);
    QCOMPARE(bytesOf(target), stale);
    if (atHelper)
        QCOMPARE(bytesOf(m_lock), stale);
}

// A lock of this workstation held open by its holder is live, even when the
// process it names is none here (its holder counts its processes apart, in
// a container); taken and released, a lock is held while it stands.
void TestSaveLock::aHeldLockIsNeverTakenForAStoppedOne()
{
    QVERIFY(put(m_lock, QByteArray::number(deadPid()) + ' ' + host() + '\n'));
    const int held = ::open(native(m_lock).constData(), O_WRONLY | O_CLOEXEC);
    QVERIFY(held >= 0);
    if (!FileStore::Hold(held))
        QSKIP("this file system keeps no locks");
    SaveLock lock(m_lock, StaleMilliseconds);
    QVERIFY(!lock.tryLock(50));
    QCOMPARE(lock.error(), SaveLock::Error::Held);
    QVERIFY(!lock.looksAbandoned());
    ::close(held);
    QVERIFY(lock.tryLock(50)); // let go: its process is gone
    QCOMPARE(FileStore::HeldByWriter(m_lock), std::optional<bool>(true));
    lock.unlock();
    QVERIFY(!QFile::exists(m_lock));
}

void TestSaveLock::unlockLeavesALockTakenOverMeanwhile()
{
    SaveLock lock(m_lock, StaleMilliseconds);
    QVERIFY(lock.tryLock());
    // Held past the stale time, another workstation took it over.
    QVERIFY(QFile::remove(m_lock));
    QVERIFY(put(m_lock, "4242 PC-CASSA velmora\n"));
    QVERIFY(!lock.refresh());
    lock.unlock();
    QCOMPARE(bytesOf(m_lock), QByteArray("4242 PC-CASSA velmora\n"));
}

void TestSaveLock::lockFaultFailsTheLock()
{
    FileStore::Faults::FailAt(1);
    SaveLock lock(m_lock, StaleMilliseconds);
    QVERIFY(!lock.tryLock());
    QCOMPARE(lock.error(), SaveLock::Error::Failed);
    QVERIFY(!QFile::exists(m_lock));
    QCOMPARE(FileStore::Faults::Count(), 1);
    QVERIFY(lock.tryLock());
}

void TestSaveLock::racersForOneStaleLockHaveOneWinner_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("watchedBefore"); // ms this process watched it before starting the racers
    QTest::addColumn<int>("wait");          // how long each racer waits for it
    QTest::addColumn<int>("rounds");
    const QByteArray other = "4242 PC-CASSA velmora\n";
    const int S = StaleMilliseconds;
    QTest::newRow("process gone") << QByteArray::number(deadPid()) + ' ' + host() + '\n' << 0 << 0 << 50;
    QTest::newRow("seen unchanged for the stale time") << other << S + 50 << 0 << 20;
    QTest::newRow("seen empty for the stale time") << QByteArray() << S + 50 << 0 << 20;
    // Both watch it for the stale time, and find it stale at about one moment.
    QTest::newRow("each racer watching") << other << 0 << 3 * S << 10;
}

// Two processes released at once on one stale lock; each holds what it won
// until both have answered.
void TestSaveLock::racersForOneStaleLockHaveOneWinner()
{
    QFETCH(QByteArray, content);
    QFETCH(int, watchedBefore);
    QFETCH(int, wait);
    QFETCH(int, rounds);
    for (int round = 0; round < rounds; ++round) {
        QVERIFY(put(m_lock, content));
        if (watchedBefore > 0) {
            // The racers are forked from this process, and know what it saw.
            SaveLock watcher(m_lock, StaleMilliseconds);
            QVERIFY(!watcher.tryLock());
            QTest::qSleep(watchedBefore);
        }
        int go[2];
        int answers[2];
        int release[2];
        QVERIFY(::pipe(go) == 0 && ::pipe(answers) == 0 && ::pipe(release) == 0);
        pid_t racers[2];
        for (pid_t& racer : racers) {
            racer = ::fork();
            QVERIFY(racer >= 0);
            if (racer == 0) {
                ::close(go[1]);
                ::close(answers[0]);
                ::close(release[1]);
                char byte = 0;
                if (::read(go[0], &byte, 1) != 1)
                    ::_exit(2);
                SaveLock lock(m_lock, StaleMilliseconds);
                const char won =
                    lock.tryLock(wait) ? 'w' : (lock.error() == SaveLock::Error::Held ? 'l' : 'f');
                if (::write(answers[1], &won, 1) != 1)
                    ::_exit(2);
                // The winner holds the lock as a save does, keeping it fresh
                // (refreshed at every look, for a margin on a busy machine).
                struct pollfd released {
                    release[0], POLLIN, 0
                };
                while (::poll(&released, 1, 10) == 0)
                    lock.refresh();
                lock.unlock();
                ::_exit(0);
            }
        }
        ::close(go[0]);
        ::close(answers[1]);
        ::close(release[0]);
        QVERIFY(::write(go[1], "gg", 2) == 2);
        QByteArray outcomes;
        char byte = 0;
        while (outcomes.size() < 2 && ::read(answers[0], &byte, 1) == 1)
            outcomes += byte;
        ::close(release[1]);
        ::close(go[1]);
        ::close(answers[0]);
        for (pid_t racer : racers) {
            int status = 0;
            QCOMPARE(::waitpid(racer, &status, 0), racer);
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        std::sort(outcomes.begin(), outcomes.end());
        QVERIFY2(outcomes == "lw",
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(QString::fromLatin1(outcomes))));
        QVERIFY(!QFile::exists(m_lock));
        QVERIFY(!QFile::exists(SaveLock::HelperPath(m_lock)));
    }
}

QTEST_GUILESS_MAIN(TestSaveLock)
#include "tst_savelock.moc"
