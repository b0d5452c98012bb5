/*
 * Tests a lock kept as a small file beside an event file: taking and releasing it, waiting for
 * another holder, and taking over a lock that was left behind. The helpers write lock files with
 * chosen contents and ages, and the tests then check what tryLock() answers and what remains on
 * disk. init() and cleanup() give each run a fresh folder, so runs share no files. The last test
 * starts real processes that compete for one stale lock.
 */
#include "core/FileStore.h"
#include "core/SaveLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Used by every lock in these tests. Ages in the tables are set 5000 to either side of it, 35000
// for stale and 25000 for not yet stale.
constexpr int StaleMilliseconds = 30000;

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
    // The child leaves through _exit() so that it does not run the exit handlers inherited from
    // the test. Waiting for it matters too: an ended child that was not reaped still counts as an
    // existing process.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Sets access and modification time to the given number of milliseconds ago, so that no test has
// to wait for a lock to age. A link would itself be changed, not its target.
bool backdate(const QString& path, int milliseconds)
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Worked out in whole milliseconds and then split again. At 100 s and 250 ms, going back 2000
    // gives 98250, which is 98 s and 250000000 ns.
    const qint64 then = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000 - milliseconds;
    struct timespec times[2];
    times[0].tv_sec = then / 1000;
    times[0].tv_nsec = (then % 1000) * 1000000;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, native(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool put(const QString& path, const QByteArray& bytes, int ageMilliseconds = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    // Closed before the time is set, because buffered data written out later would make the file
    // look new again.
    file.close();
    return ageMilliseconds == 0 || backdate(path, ageMilliseconds);
}

// The marker for a file that cannot be opened keeps a missing lock apart from an empty one, which
// is a case of its own here.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Uses lstat(), so a link is reported as a link and not as what it points to. The result is 0 when
// nothing is there.
mode_t typeAt(const QString& path)
{
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

} // namespace

class TestSaveLock : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void freeLockIsTakenAndReleased();
    void secondLockWaitsForTheFirst();
    void judgesTheLockItFinds_data();
    void judgesTheLockItFinds();
    void helperFileOfATakeOver_data();
    void helperFileOfATakeOver();
    void refusesWhatIsNotALockFile_data();
    void refusesWhatIsNotALockFile();
    void unlockLeavesALockTakenOverMeanwhile();
    void lockFaultFailsTheLock();
    void racersForOneStaleLockHaveOneWinner_data();
    void racersForOneStaleLockHaveOneWinner();

private:
    // Held by pointer so that cleanup() can delete the folder, with all that a test left in it,
    // before the next run.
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
    // Qt Test calls cleanup() even after a failed check, so a fault set by a test that stopped
    // early does not carry over.
    FileStore::Faults::FailAt(0);
    m_dir.reset();
}

void TestSaveLock::freeLockIsTakenAndReleased()
{
    {
        SaveLock lock(m_lock, StaleMilliseconds);
        QVERIFY(lock.tryLock());
        QVERIFY(lock.isLocked());
        QCOMPARE(lock.error(), SaveLock::Error::None);
        QCOMPARE(bytesOf(m_lock), SaveLock::OwnLine());
        // A lock line begins with the process number, a space and the host name. The hand-written
        // lines in the tables follow the same layout.
        QVERIFY(SaveLock::OwnLine().startsWith(QByteArray::number(qint64(::getpid())) + ' ' + host()));
        lock.unlock();
        QVERIFY(!lock.isLocked());
        QVERIFY(!QFile::exists(m_lock));
        // Taken again and deliberately left locked, so that the end of this block shows the
        // destructor releasing it.
        QVERIFY(lock.tryLock());
    }
    // Released when destroyed, and nothing else left beside it.
    QCOMPARE(
        QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList());
}

void TestSaveLock::secondLockWaitsForTheFirst()
{
    SaveLock first(m_lock, StaleMilliseconds);
    QVERIFY(first.tryLock());
    SaveLock second(m_lock, StaleMilliseconds);
    // The refusal holds within a single process as well: the file decides, not who asks.
    QVERIFY(!second.tryLock(50));
    QCOMPARE(second.error(), SaveLock::Error::Held);
    QCOMPARE(second.holder(), QString::fromUtf8(host()));
    QCOMPARE(bytesOf(m_lock), SaveLock::OwnLine());
    first.unlock();
    QVERIFY(second.tryLock());
    QCOMPARE(second.error(), SaveLock::Error::None);
    // A successful attempt clears the error and the holder kept from the refused one.
    QCOMPARE(second.holder(), QString());
}

void TestSaveLock::judgesTheLockItFinds_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("age");
    QTest::addColumn<bool>("taken");
    // Compared only in rows where the lock is refused.
    QTest::addColumn<QString>("holder");

    const QByteArray own = QByteArray::number(qint64(::getpid())) + ' ' + host() + " velmora\n";
    const QByteArray dead = QByteArray::number(deadPid()) + ' ' + host() + " velmora\n";
    const QByteArray other = "4242 PC-CASSA velmora\n";
    const QString here = QString::fromUtf8(host());
    const QString cassa = QStringLiteral("PC-CASSA");

    QTest::newRow("other workstation") << other << 0 << false << cassa;
    // Age alone decides for another workstation: 35000 is past the limit and taken, 25000 in the
    // next row is not.
    QTest::newRow("other workstation, past the stale time")
        << other << StaleMilliseconds + 5000 << true << cassa;
    QTest::newRow("other workstation, just within the stale time")
        << other << StaleMilliseconds - 5000 << false << cassa;
    // A process number means nothing on another workstation.
    QTest::newRow("other workstation, no such process here")
        << QByteArray::number(deadPid()) + " PC-CASSA velmora\n"
        << 0 << false << cassa;
    QTest::newRow("other workstation, no application")
        << QByteArray("4242 PC-CASSA\n") << 0 << false << cassa;
    QTest::newRow("this workstation, live process") << own << 0 << false << here;
    // A running process does not protect its lock forever; past the stale time it is taken over
    // like any other.
    QTest::newRow("this workstation, live process, past the stale time")
        << own << StaleMilliseconds + 5000 << true << here;
    // On the same workstation the process can be looked up, so a lock whose process is gone is
    // taken at once, even at age 0.
    QTest::newRow("this workstation, process gone") << dead << 0 << true << here;
    // A file just created may still be waiting for its line, so an empty one is respected at first
    // and taken at age 2000. Content that cannot be read gets the full stale time instead, as the
    // rows below show.
    QTest::newRow("empty, just made") << QByteArray() << 0 << false << QString();
    QTest::newRow("empty, over a second") << QByteArray() << 2000 << true << QString();
    QTest::newRow("unreadable line") << QByteArray("?!") << 0 << false << QString();
    QTest::newRow("unreadable line, over a second") << QByteArray("?!") << 2000 << false << QString();
    QTest::newRow("unreadable line, past the stale time")
        << QByteArray("?!") << StaleMilliseconds + 5000 << true << QString();
}

void TestSaveLock::judgesTheLockItFinds()
{
    QFETCH(QByteArray, content);
    QFETCH(int, age);
    QFETCH(bool, taken);
    QFETCH(QString, holder);
    QVERIFY(put(m_lock, content, age));
    {
        SaveLock lock(m_lock, StaleMilliseconds);
        QCOMPARE(lock.tryLock(), taken);
        if (taken) {
            QCOMPARE(lock.error(), SaveLock::Error::None);
            QCOMPARE(bytesOf(m_lock), SaveLock::OwnLine());
        } else {
            QCOMPARE(lock.error(), SaveLock::Error::Held);
            QCOMPARE(lock.holder(), holder);
            // A refused attempt must leave the found file byte for byte as it was.
            QCOMPARE(bytesOf(m_lock), content);
        }
    }
    // A lock that was taken is deleted when the object goes out of scope, while a refused one
    // still belongs to its holder and stays.
    QCOMPARE(QFile::exists(m_lock), !taken);
    QVERIFY(!QFile::exists(SaveLock::HelperPath(m_lock)));
}

void TestSaveLock::helperFileOfATakeOver_data()
{
    QTest::addColumn<int>("helperAge");
    QTest::addColumn<bool>("taken");
    // A fresh helper: another process is taking the stale lock over right now.
    QTest::newRow("being taken over") << 0 << false;
    QTest::newRow("left by a process that stopped") << 2000 << true;
}

void TestSaveLock::helperFileOfATakeOver()
{
    QFETCH(int, helperAge);
    QFETCH(bool, taken);
    const QByteArray stale = "4242 PC-CASSA velmora\n";
    // The lock itself is stale in both rows, so the helper's age is the only thing that decides
    // the outcome.
    QVERIFY(put(m_lock, stale, StaleMilliseconds + 5000));
    const QString helper = SaveLock::HelperPath(m_lock);
    QVERIFY(put(helper, {}, helperAge));
    SaveLock lock(m_lock, StaleMilliseconds);
    QCOMPARE(lock.tryLock(), taken);
    QCOMPARE(bytesOf(m_lock), taken ? SaveLock::OwnLine() : stale);
    // A take-over clears the helper away, including one left over from before; a fresh helper
    // belongs to another process and stays.
    QCOMPARE(QFile::exists(helper), !taken);
    if (!taken)
        QCOMPARE(lock.error(), SaveLock::Error::Held);
    // The helper name keeps within the side-file length.
    QVERIFY(QFileInfo(helper).fileName().toUtf8().size() <= 32);
}

void TestSaveLock::refusesWhatIsNotALockFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("atHelper");
    QTest::newRow("link to a stale lock") << QStringLiteral("link") << false;
    QTest::newRow("dangling link") << QStringLiteral("dangling") << false;
    QTest::newRow("FIFO") << QStringLiteral("fifo") << false;
    QTest::newRow("folder") << QStringLiteral("folder") << false;
    QTest::newRow("link at the helper") << QStringLiteral("link") << true;
    QTest::newRow("FIFO at the helper") << QStringLiteral("fifo") << true;
}

void TestSaveLock::refusesWhatIsNotALockFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, atHelper);
    // Elsewhere, looking like a lock left by a process that is gone.
    const QString target = m_dir->filePath(QStringLiteral("elsewhere"));
    // The target would qualify for a take-over in both age and process, so a lock that followed
    // the link would go ahead and take it.
    const QByteArray stale = QByteArray::number(deadPid()) + ' ' + host() + '\n';
    QVERIFY(put(target, stale, StaleMilliseconds + 5000));
    // A genuine stale lock is needed here, since the helper comes into play only during a
    // take-over.
    if (atHelper)
        QVERIFY(put(m_lock, stale, StaleMilliseconds + 5000));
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
    // Recorded before the attempt and compared after it, to show that the object was neither
    // removed nor replaced.
    const mode_t type = typeAt(path);

    SaveLock lock(m_lock, StaleMilliseconds);
    QVERIFY(!lock.tryLock(50));
    // The error is Failed and not Held: nobody owns such an object, so there is no holder to
    // report.
    QCOMPARE(lock.error(), SaveLock::Error::Failed);
    QCOMPARE(typeAt(path), type);
    QCOMPARE(bytesOf(target), stale);
    if (atHelper)
        QCOMPARE(bytesOf(m_lock), stale);
}

void TestSaveLock::unlockLeavesALockTakenOverMeanwhile()
{
    SaveLock lock(m_lock, StaleMilliseconds);
    QVERIFY(lock.tryLock());
    // Held past the stale time, another workstation took it over.
    QVERIFY(QFile::remove(m_lock));
    // The lock object still believes it holds the lock, but the file now carries another holder's
    // line, and unlock() must not delete it.
    QVERIFY(put(m_lock, "4242 PC-CASSA velmora\n"));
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
    // Read before the second attempt, which may add to the count. That attempt succeeds on the
    // same object, so the fault strikes once and does not stick.
    QCOMPARE(FileStore::Faults::Count(), 1);
    QVERIFY(lock.tryLock());
}

void TestSaveLock::racersForOneStaleLockHaveOneWinner_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("age");
    QTest::newRow("past the stale time") << QByteArray("4242 PC-CASSA velmora\n") << StaleMilliseconds + 5000;
    // Fresh but with its process gone, so the racers reach the take-over through the process check
    // and not through age.
    QTest::newRow("process gone") << QByteArray::number(deadPid()) + ' ' + host() + '\n' << 0;
    QTest::newRow("empty, over a second") << QByteArray() << 2000;
}

// Two processes released at once on one stale lock; each holds what it won
// until both have answered.
void TestSaveLock::racersForOneStaleLockHaveOneWinner()
{
    QFETCH(QByteArray, content);
    QFETCH(int, age);
    // Repeated because a single round may happen to run the two processes one after the other.
    constexpr int rounds = 50;
    for (int round = 0; round < rounds; ++round) {
        QVERIFY(put(m_lock, content, age));
        // Three pipes steer the race: go starts both children, answers carries their results back,
        // and release keeps them alive until both results are in.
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
                // Blocks until the parent writes, so both children are already running when the
                // race starts.
                if (::read(go[0], &byte, 1) != 1)
                    ::_exit(2);
                SaveLock lock(m_lock, StaleMilliseconds);
                // One letter for each outcome: w for won, l for lost to another holder, f for a
                // failure.
                const char won = lock.tryLock() ? 'w' : (lock.error() == SaveLock::Error::Held ? 'l' : 'f');
                if (::write(answers[1], &won, 1) != 1)
                    ::_exit(2);
                // Ends when the parent closes its end of the pipe. If the winner unlocked earlier,
                // the other child could then rightly take the lock, and both would report a win.
                // Each child closes its own copy of the write end above, or this read would never
                // finish.
                while (::read(release[0], &byte, 1) > 0) {
                }
                // Unlocked by hand, because _exit() runs no destructors.
                lock.unlock();
                ::_exit(0);
            }
        }
        ::close(go[0]);
        ::close(answers[1]);
        ::close(release[0]);
        // Two bytes, one for each child. The parent has closed its copy of the answers write end,
        // so the loop below also ends if a child dies without answering.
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
            // Exit code 2 means that a pipe broke in the child, which would make its answer
            // worthless.
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        // The answers arrive in either order; sorted, one win and one loss always read "lw". "ww"
        // would mean two holders at once, "ll" that nobody took the stale lock.
        std::sort(outcomes.begin(), outcomes.end());
        QVERIFY2(outcomes == "lw",
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(QString::fromLatin1(outcomes))));
        // Both children have ended by now, so the winner's lock and the helper must be gone before
        // the next round writes a new stale lock.
        QVERIFY(!QFile::exists(m_lock));
        QVERIFY(!QFile::exists(SaveLock::HelperPath(m_lock)));
    }
}

QTEST_GUILESS_MAIN(TestSaveLock)
#include "tst_savelock.moc"
