#include "core/files/FileStore.h"
#include "core/files/SaveLock.h"
#include "support/FileFailures.h"
#include "support/FolderPair.h"
#include "support/SideFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

/// The file layer under every save and load: side-file names, whole-or-nothing
/// replacement, and the files it refuses to follow or wait on.
class TestFileStore : public QObject, FolderPair {
    Q_OBJECT

private slots:
    void init();
    void sideFileNames_data();
    void sideFileNames();
    void sideFileNamesIgnoreLetterCase();
    void longNamesSave_data();
    void longNamesSave();
    void saveLeavesNoTemporary_data();
    void saveLeavesNoTemporary();
    void leftoverTemporariesAreClearedUnderTheLock_data();
    void leftoverTemporariesAreClearedUnderTheLock();
    void overlappingWritersNeverPublishEachOthersHalf_data();
    void overlappingWritersNeverPublishEachOthersHalf();
    void lostLockGivesUpTheWrite();
    void everyFailedOperationKeepsOldFile();
    void dataReachesTheDiskBeforeTheName();
    void linksAreRefused_data() { saveLeavesNoTemporary_data(); }
    void linksAreRefused();
    void danglingLinkCreatesNothingOutside();
    void specialFilesDoNotHang();
    void readAllTakesUpToItsLimit_data();
    void readAllTakesUpToItsLimit();
    void laterSyncsAreDoneOffTheWritersThread();
    void laterSyncsFollowWithoutAWait();
    void laterSyncsGoOnInAForkedProcess();
    void laterSyncsFollowWithNoDescriptorToSpare();
    void readOnlyFileStaysReadOnly();
    void saveKeepsPermissions();
    void chosenFileRefusals_data();
    void chosenFileRefusals();
    void chosenFileThroughAFolderLink();
};

void TestFileStore::init()
{
    QVERIFY(makeFolders());
}

void TestFileStore::sideFileNames_data()
{
    QTest::addColumn<QString>("dataName");
    QTest::newRow("event") << u"Convegno 2015.eve"_s;
    QTest::newRow("master list") << u"Elenco_Posti.lst"_s;
    QTest::newRow("password store") << u"unins000.dll"_s;
    QTest::newRow("251-byte name") << QString(251, u'y') + u".eve"_s;
    QTest::newRow("accented name") << QString(125, u'è') + u".eve"_s;
}

void TestFileStore::sideFileNames()
{
    QFETCH(QString, dataName);
    for (const QString& suffix : {u".tmp"_s, u".lock"_s, u".who"_s}) {
        const QString side = FileStore::SideFilePath(path(dataName), suffix);
        const QFileInfo info(side);
        QCOMPARE(info.path(), m_dir->path());
        QVERIFY2(QFile::encodeName(info.fileName()).size() <= 32, qPrintable(info.fileName()));
        QVERIFY(FileStore::IsSideFileName(info.fileName()));
        QVERIFY(info.fileName().endsWith(suffix));
        QVERIFY(!info.fileName().endsWith(u".eve"_s, Qt::CaseInsensitive));
        QVERIFY(!FileStore::IsSideFileName(dataName));
    }
}

// On a stick or a share that ignores letter case these are one file, so
// they must share their side files too.
void TestFileStore::sideFileNamesIgnoreLetterCase()
{
    QCOMPARE(FileStore::SideFilePath(path(u"Evento.eve"_s), u".lock"),
             FileStore::SideFilePath(path(u"EVENTO.eve"_s), u".lock"));
    QVERIFY(FileStore::SideFilePath(path(u"Evento.eve"_s), u".lock") !=
            FileStore::SideFilePath(path(u"Evento2.eve"_s), u".lock"));
}

void TestFileStore::longNamesSave_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("251 ascii bytes + .eve") << QString(251, u'y') + u".eve"_s;
    QTest::newRow("125 accented letters + .eve") << QString(125, u'è') + u".eve"_s;
    QTest::newRow("mixed, 255 bytes") << QString(120, u'è') + QString(11, u'a') + u".eve"_s;
}

// A name the file system takes must also save: the temporary file's name
// never grows with the data file's.
void TestFileStore::longNamesSave()
{
    QFETCH(QString, name);
    QVERIFY(QFile::encodeName(name).size() <= 255);
    QVERIFY(FileStore::CreateNew(path(name)));
    const QByteArray bytes = "A1\r\nA2                                                  Rossi\r\n";
    FileStore::WriteFailure failure;
    QVERIFY2(FileStore::Replace(path(name), bytes, &failure), qPrintable(Logged(failure)));
    QCOMPARE(FileStore::ReadAll(path(name), 1024).value_or(QByteArray()), bytes);
    QCOMPARE(entries(), QStringList{name});
}

namespace {

// A list is replaced synced; a presence mark, which only matters while its
// writer runs, unsynced; a working copy synced a moment later, off the
// writer's thread: the same rules of the folder hold for all three.
enum class Way { Synced, Unsynced, SyncedLater };

bool Replaced(Way way, const QString& path, const QByteArray& bytes, FileStore::WriteFailure* error = nullptr)
{
    switch (way) {
    case Way::Synced:
        return FileStore::Replace(path, bytes, error);
    case Way::Unsynced:
        return FileStore::ReplaceUnsynced(path, bytes, error);
    case Way::SyncedLater:
        return FileStore::ReplaceSyncedLater(path, bytes, error);
    }
    return false;
}

} // namespace

void TestFileStore::saveLeavesNoTemporary_data()
{
    QTest::addColumn<Way>("way");
    QTest::newRow("synced") << Way::Synced;
    QTest::newRow("unsynced") << Way::Unsynced;
    QTest::newRow("synced later") << Way::SyncedLater;
}

void TestFileStore::saveLeavesNoTemporary()
{
    QFETCH(Way, way);
    QVERIFY(Replaced(way, path(u"a.eve"_s), QByteArray("A1\r\n")));
    QVERIFY(Replaced(way, path(u"a.eve"_s), QByteArray("A2\r\n")));
    QCOMPARE(entries(), QStringList{u"a.eve"_s});
    QCOMPARE(read(u"a.eve"_s), QByteArray("A2\r\n"));
}

// Writers killed half-way leave temporary files of their own. Only a writer
// that holds the data file's save lock clears them, and only those older
// than the lock's stale time by the file system's clock; never another
// file's, a fresh one (another writer may still be at work on it), a link
// or a file that only looks alike.
void TestFileStore::leftoverTemporariesAreClearedUnderTheLock_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("plain save") << u"plain"_s << false;
    QTest::newRow("under the lock of the file") << u"locked"_s << true;
    QTest::newRow("under the lock, name in other letter case") << u"locked-case"_s << true;
    QTest::newRow("under the lock of another file") << u"other"_s << false;
}

void TestFileStore::leftoverTemporariesAreClearedUnderTheLock()
{
    QFETCH(QString, writer);
    QFETCH(bool, cleared);
    CheckLeftoverTemporaries(m_dir->path(), m_outside->path(), u"a.eve"_s, "A1\r\n",
                             SaveLock::DefaultStaleMilliseconds, cleared, [&](QString* why) {
                                 FileStore::WriteFailure failure;
                                 const auto told = [&](bool saved) {
                                     *why = Logged(failure);
                                     return saved;
                                 };
                                 if (writer == QLatin1String("plain"))
                                     return told(FileStore::Replace(path(u"a.eve"_s), QByteArray("B1\r\n"),
                                                                    &failure));
                                 const QString locked = writer == QLatin1String("other")         ? u"b.eve"_s
                                                        : writer == QLatin1String("locked-case") ? u"A.EVE"_s
                                                                                                 : u"a.eve"_s;
                                 const FileStore::LockedWrite scope(path(locked),
                                                                    SaveLock::DefaultStaleMilliseconds);
                                 return told(
                                     FileStore::Replace(path(u"a.eve"_s), QByteArray("B1\r\n"), &failure));
                             });
}

// Two writers of one file, one thread each, stopped at chosen points: in
// the middle of writing, or written and about to rename. Neither touches
// the other's temporary file; the file is always one writer's whole
// content, and each writer told it saved had its content published whole.
void TestFileStore::overlappingWritersNeverPublishEachOthersHalf_data()
{
    QTest::addColumn<QString>("stopA"); // where the first writer waits
    QTest::addColumn<QString>("stopB"); // where the second writer waits, after the first stopped
    QTest::newRow("second saves while the first is about to rename") << u"rename"_s << u""_s;
    QTest::newRow("first renames while the second is half-way") << u"rename"_s << u"half"_s;
    QTest::newRow("second saves while the first is half-way") << u"half"_s << u""_s;
    QTest::newRow("both half-way") << u"half"_s << u"half"_s;
    QTest::newRow("both about to rename") << u"rename"_s << u"rename"_s;
}

void TestFileStore::overlappingWritersNeverPublishEachOthersHalf()
{
    QFETCH(QString, stopA);
    QFETCH(QString, stopB);
    const QByteArray old = "OLD\r\n";
    write(u"a.eve"_s, old);
    const QByteArray contentA(300 * 1024, 'a');
    const QByteArray contentB(200 * 1024, 'b');

    struct Writer {
        QByteArray content;
        QString stop;
        QSemaphore stopped;
        QSemaphore resume;
        QString temporary;
        bool saved = false;
        FileStore::WriteFailure failure;
    };
    Writer a;
    a.content = contentA;
    a.stop = stopA;
    Writer b;
    b.content = contentB;
    b.stop = stopB;
    const QString target = path(u"a.eve"_s);
    auto run = [&target](Writer* w) {
        FileStore::Seam::SetBeforeRename([w](const QString& temporary) {
            w->temporary = temporary;
            if (w->stop == QLatin1String("rename")) {
                w->stopped.release();
                w->resume.acquire();
            }
        });
        w->saved = FileStore::Replace(
            target,
            [w](const FileStore::Sink& sink) {
                const qsizetype half = w->content.size() / 2;
                if (!sink(w->content.constData(), half))
                    return false;
                if (w->stop == QLatin1String("half")) {
                    w->stopped.release();
                    w->resume.acquire();
                }
                return sink(w->content.constData() + half, w->content.size() - half);
            },
            &w->failure);
        FileStore::Seam::SetBeforeRename({});
    };
    const QRegularExpression ownTemporary(
        QRegularExpression::escape(QFileInfo(FileStore::SideFilePath(target, u"")).fileName()) +
        u"-[0-9a-f]{6}\\.t"_s);

    // Every writer is joined before anything is checked; a writer that
    // never reaches its stop fails the test, it does not hang it.
    std::thread first(run, &a);
    const bool firstStopped = a.stopped.tryAcquire(1, 10000);
    const QStringList atStop = entries();
    std::thread second(run, &b);
    QList<QByteArray> published; // the file after each writer was done, in turn
    bool secondStopped = true;
    bool firstTemporaryKept = true;
    if (!stopB.isEmpty()) {
        // The first goes on, renames and is done while the second waits.
        secondStopped = b.stopped.tryAcquire(1, 10000);
        a.resume.release();
        first.join();
        published << read(u"a.eve"_s);
        b.resume.release();
        second.join();
        published << read(u"a.eve"_s);
    } else {
        // The second saves whole while the first waits, its temporary untouched.
        second.join();
        published << read(u"a.eve"_s);
        const QStringList now = entries();
        for (const QString& name : atStop)
            firstTemporaryKept = firstTemporaryKept && now.contains(name);
        a.resume.release();
        first.join();
        published << read(u"a.eve"_s);
    }
    QVERIFY(firstStopped && secondStopped);
    QCOMPARE(atStop.size(), 2); // the file and the first writer's temporary
    const QList<QByteArray> wanted =
        stopB.isEmpty() ? QList<QByteArray>{contentB, contentA} : QList<QByteArray>{contentA, contentB};
    for (int i = 0; i < 2; ++i)
        QVERIFY2(
            published[i] == wanted[i],
            qPrintable(
                u"%1 bytes of %2"_s.arg(published[i].size()).arg(QString::fromLatin1(published[i].left(1)))));
    QVERIFY(firstTemporaryKept);
    QVERIFY2(a.saved, qPrintable(Logged(a.failure)));
    QVERIFY2(b.saved, qPrintable(Logged(b.failure)));
    QCOMPARE(entries(), QStringList{u"a.eve"_s});
    for (const QString& temporary : {a.temporary, b.temporary}) {
        const QString name = QFileInfo(temporary).fileName();
        QVERIFY2(ownTemporary.match(name).hasMatch(), qPrintable(name));
        QVERIFY(QFile::encodeName(name).size() <= 32);
    }
    QVERIFY(a.temporary != b.temporary);
}

// A writer whose lock was taken over meanwhile (it stalled past the stale
// time) does not publish its content over the new holder's save.
void TestFileStore::lostLockGivesUpTheWrite()
{
    const QByteArray old = "OLD\r\n";
    write(u"a.eve"_s, old);
    const QByteArray big(10 * 1024 * 1024, 'x');
    for (const bool lostAtTheEnd : {false, true}) {
        int calls = 0;
        const FileStore::LockedWrite scope(path(u"a.eve"_s), SaveLock::DefaultStaleMilliseconds, [&] {
            ++calls;
            return !lostAtTheEnd;
        });
        FileStore::WriteFailure failure;
        const QByteArray& content = lostAtTheEnd ? QByteArray("NEW\r\n") : big;
        const bool saved = FileStore::Replace(
            path(u"a.eve"_s),
            [&](const FileStore::Sink& sink) {
                for (qsizetype at = 0; at < content.size(); at += 256 * 1024)
                    if (!sink(content.constData() + at, qMin<qsizetype>(256 * 1024, content.size() - at)))
                        return false;
                return true;
            },
            &failure);
        QCOMPARE(saved, !lostAtTheEnd);
        if (lostAtTheEnd) {
            QCOMPARE(failure.cause, FileStore::WriteFailure::Cause::LockLost);
            QCOMPARE(read(u"a.eve"_s), big);
        } else {
            // Kept fresh all through a long write.
            QVERIFY2(calls >= 2, qPrintable(QString::number(calls)));
            QCOMPARE(read(u"a.eve"_s), big);
        }
        QCOMPARE(entries(), QStringList{u"a.eve"_s});
    }
}

void TestFileStore::everyFailedOperationKeepsOldFile()
{
    const QByteArray old = "OLD1\r\nOLD2\r\n";
    // Several writes of the file layer, a piece of rows each.
    const auto produce = [](const FileStore::Sink& sink) {
        for (int piece = 0; piece < 6; ++piece) {
            QByteArray rows;
            for (int i = 0; i < 10000; ++i)
                rows += "Posto " + QByteArray::number(piece * 10000 + i) + "\r\n";
            if (!sink(rows.constData(), rows.size()))
                return false;
        }
        return true;
    };
    write(u"a.eve"_s, old);
    FileStore::Faults::FailAt(0);
    QVERIFY(FileStore::Replace(path(u"a.eve"_s), produce));
    const int operations = FileStore::Faults::Count();
    QVERIFY(operations >= 4); // open, writes, flush, rename
    for (int n = 1; n <= operations; ++n) {
        write(u"a.eve"_s, old);
        FileStore::Faults::FailAt(n);
        FileStore::WriteFailure failure;
        QVERIFY2(!FileStore::Replace(path(u"a.eve"_s), produce, &failure), qPrintable(QString::number(n)));
        // Each injected fault is a refusal of the system, with its own error number.
        QCOMPARE(failure.cause, FileStore::WriteFailure::Cause::System);
        QVERIFY2(failure.code != 0, qPrintable(Logged(failure)));
        QCOMPARE(read(u"a.eve"_s), old);
        QCOMPARE(entries(), QStringList{u"a.eve"_s});
    }
    FileStore::Faults::FailAt(0);
}

// The temporary file's data are synced before the rename makes it the
// file: a power cut then leaves the old file or the new one, never a new
// name over data still in memory.
void TestFileStore::dataReachesTheDiskBeforeTheName()
{
    using Operation = FileStore::Faults::Operation;
    write(u"a.eve"_s, "OLD\r\n");
    FileStore::Faults::StartRecording();
    QVERIFY(FileStore::Replace(path(u"a.eve"_s), QByteArray("NEW\r\n")));
    const std::vector<Operation> done = FileStore::Faults::Recorded();
    const auto sync = std::find(done.begin(), done.end(), Operation::Flush);
    const auto rename = std::find(done.begin(), done.end(), Operation::Rename);
    QVERIFY2(sync != done.end(), "the temporary file was never synced");
    QVERIFY(rename != done.end());
    QVERIFY2(sync < rename, "the temporary file was synced after its rename");
    QVERIFY2(std::find(sync, done.end(), Operation::Write) == done.end(), "written after the sync");
    QCOMPARE(read(u"a.eve"_s), QByteArray("NEW\r\n"));
}

void TestFileStore::linksAreRefused()
{
    QFETCH(Way, way);
    const QString target = m_outside->filePath(u"someone-else.txt"_s);
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("A1\r\n");
    file.close();
    QVERIFY(QFile::link(target, path(u"s.eve"_s)));

    FileStore::Reader reader;
    QVERIFY(!reader.open(path(u"s.eve"_s)));
    QCOMPARE(reader.failure().cause, FileStore::ReadFailure::Cause::Link);
    FileStore::WriteFailure failure;
    QVERIFY(!Replaced(way, path(u"s.eve"_s), QByteArray("B1\r\n"), &failure));
    QCOMPARE(failure.cause, FileStore::WriteFailure::Cause::Link);
    QVERIFY(QFileInfo(path(u"s.eve"_s)).isSymLink());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("A1\r\n"));
}

void TestFileStore::danglingLinkCreatesNothingOutside()
{
    const QString target = m_outside->filePath(u"created.lst"_s);
    QVERIFY(QFile::link(target, path(u"Elenco_Posti.lst"_s)));
    QVERIFY(!FileStore::Replace(path(u"Elenco_Posti.lst"_s), QByteArray("A1\r\n")));
    QVERIFY(!QFileInfo::exists(target));
    FileStore::Reader reader;
    QVERIFY(!reader.open(path(u"Elenco_Posti.lst"_s)));
}

// A FIFO named like a data file would block a plain open for ever.
void TestFileStore::specialFilesDoNotHang()
{
    QVERIFY(::mkfifo(QFile::encodeName(path(u"f.eve"_s)).constData(), 0644) == 0);
    FileStore::Reader reader;
    QVERIFY(!reader.open(path(u"f.eve"_s)));
    QCOMPARE(reader.failure().cause, FileStore::ReadFailure::Cause::Special);
    FileStore::WriteFailure written;
    QVERIFY(!FileStore::Replace(path(u"f.eve"_s), QByteArray("A1\r\n"), &written));
    QCOMPARE(written.cause, FileStore::WriteFailure::Cause::Special);
    FileStore::ReadFailure read;
    QVERIFY(!FileStore::ReadAll(path(u"f.eve"_s), 1024, &read).has_value());
    QCOMPARE(read.cause, FileStore::ReadFailure::Cause::Special);
}

void TestFileStore::readAllTakesUpToItsLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("taken");
    QTest::newRow("empty") << 0 << true;
    QTest::newRow("at the limit") << 1024 << true;
    QTest::newRow("a byte past it") << 1025 << false;
}

void TestFileStore::readAllTakesUpToItsLimit()
{
    QFETCH(int, size);
    QFETCH(bool, taken);
    const QByteArray bytes(size, 'x');
    write(u"a.eve"_s, bytes);
    FileStore::ReadFailure failure;
    const std::optional<QByteArray> read = FileStore::ReadAll(path(u"a.eve"_s), 1024, &failure);
    QCOMPARE(read.has_value(), taken);
    if (taken) {
        QCOMPARE(*read, bytes);
        QCOMPARE(failure.cause, FileStore::ReadFailure::Cause::None);
    } else {
        QCOMPARE(failure.cause, FileStore::ReadFailure::Cause::TooLarge);
        QCOMPARE(failure.limit, 1024);
    }
}

// The file is in place, whole, when the call returns (a process killed the
// moment after leaves it); its sync follows on the file layer's thread,
// which never follows a link or waits on a FIFO put at a name meanwhile.
void TestFileStore::laterSyncsAreDoneOffTheWritersThread()
{
    QStringList synced;
    QMutex syncedMutex;
    const Qt::HANDLE writer = QThread::currentThreadId();
    bool offTheWriter = true;
    FileStore::Seam::SetLaterSynced([&](const QString& file) {
        QMutexLocker lock(&syncedMutex);
        synced.append(QFileInfo(file).fileName());
        offTheWriter = offTheWriter && QThread::currentThreadId() != writer;
    });
    QVERIFY(FileStore::ReplaceSyncedLater(path(u"a.w"_s), QByteArray("A1")));
    QCOMPARE(read(u"a.w"_s), QByteArray("A1"));
    QVERIFY(::mkfifo(QFile::encodeName(path(u"f.w"_s)).constData(), 0644) == 0);
    QVERIFY(QFile::link(m_outside->filePath(u"x"_s), path(u"l.w"_s)));
    FileStore::SyncLater(path(u"f.w"_s));
    FileStore::SyncLater(path(u"l.w"_s));
    FileStore::SyncLater(path(u"gone.w"_s));
    FileStore::WaitForLaterSyncs();
    FileStore::Seam::SetLaterSynced({});
    QMutexLocker lock(&syncedMutex);
    synced.sort();
    QCOMPARE(synced, (QStringList{u"a.w"_s, u"f.w"_s, u"gone.w"_s, u"l.w"_s}));
    QVERIFY(offTheWriter);
    QCOMPARE(entries(), (QStringList{u"a.w"_s, u"f.w"_s, u"l.w"_s}));
}

// Nobody need wait for a later sync: it follows within moments on its own,
// however often the file changes meanwhile.
void TestFileStore::laterSyncsFollowWithoutAWait()
{
    std::atomic<int> synced = 0;
    FileStore::Seam::SetLaterSynced([&](const QString&) { ++synced; });
    for (int version = 0; version < 5; ++version)
        QVERIFY(FileStore::ReplaceSyncedLater(path(u"a.w"_s), QByteArray::number(version)));
    QTRY_VERIFY_WITH_TIMEOUT(synced > 0, 5000);
    FileStore::WaitForLaterSyncs();
    FileStore::Seam::SetLaterSynced({});
    QCOMPARE(read(u"a.w"_s), QByteArray("4"));
}

// A process forked while the syncing thread runs has no such thread: its
// own later syncs start one of their own instead of waiting for ever.
void TestFileStore::laterSyncsGoOnInAForkedProcess()
{
    QVERIFY(FileStore::ReplaceSyncedLater(path(u"parent.w"_s), QByteArray("P")));
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(20);
        const bool written = FileStore::ReplaceSyncedLater(path(u"child.w"_s), QByteArray("C"));
        FileStore::WaitForLaterSyncs();
        ::_exit(written ? 0 : 1);
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the forked process hung or failed");
    QCOMPARE(read(u"child.w"_s), QByteArray("C"));
    FileStore::WaitForLaterSyncs();
}

// The syncing thread is woken by a timer of its own when the hold ends; a
// process with no descriptor left for one still has its syncs follow.
void TestFileStore::laterSyncsFollowWithNoDescriptorToSpare()
{
    QVERIFY(FileStore::ReplaceSyncedLater(path(u"a.w"_s), QByteArray("A")));
    // The parent's thread is left idle: one caught allocating by the fork
    // would leave the sanitizer's allocator locked in the child.
    FileStore::WaitForLaterSyncs();
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(20);
        std::atomic<int> synced = 0;
        FileStore::Seam::SetLaterSynced([&](const QString&) { ++synced; });
        // Every descriptor taken: the child's new thread gets neither a
        // timer nor a wake-up.
        while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
        }
        // The second time, the thread is already waiting for work.
        for (int round = 1; round <= 2; ++round) {
            FileStore::SyncLater(path(u"a.w"_s));
            while (synced < round)
                ::usleep(1000);
        }
        ::_exit(0);
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, qPrintable(u"the sync never followed: status %1"_s.arg(status)));
    FileStore::WaitForLaterSyncs();
}

// Root may write anything, but a file with no write bit was made read-only
// on purpose.
void TestFileStore::readOnlyFileStaysReadOnly()
{
    write(u"a.eve"_s, "A1\r\n");
    QVERIFY(QFile::setPermissions(path(u"a.eve"_s), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    FileStore::WriteFailure failure;
    QVERIFY(!FileStore::Replace(path(u"a.eve"_s), QByteArray("B1\r\n"), &failure));
    QCOMPARE(failure.cause, FileStore::WriteFailure::Cause::ReadOnly);
    QCOMPARE(read(u"a.eve"_s), QByteArray("A1\r\n"));
    struct stat info {};
    QVERIFY(::stat(QFile::encodeName(path(u"a.eve"_s)).constData(), &info) == 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0444));
}

void TestFileStore::saveKeepsPermissions()
{
    write(u"a.eve"_s, "A1\r\n");
    const QByteArray name = QFile::encodeName(path(u"a.eve"_s));
    QVERIFY(::chmod(name.constData(), 0640) == 0);
    QVERIFY(FileStore::Replace(path(u"a.eve"_s), QByteArray("B1\r\n")));
    struct stat info {};
    QVERIFY(::stat(name.constData(), &info) == 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0640));
    QCOMPARE(info.st_uid, ::geteuid());
}

// An export goes where the user chose; what stands at that name decides.
void TestFileStore::chosenFileRefusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("cause"); // FileStore::WriteFailure::Cause; None: written
    using C = FileStore::WriteFailure::Cause;
    QTest::newRow("new file") << u""_s << u"Convegno.xlsx"_s << int(C::None);
    QTest::newRow("file replaced") << u"file"_s << u"Convegno.xlsx"_s << int(C::None);
    QTest::newRow("link to a file elsewhere") << u"link"_s << u"Convegno.xlsx"_s << int(C::Link);
    QTest::newRow("dangling link") << u"dangling"_s << u"Convegno.xlsx"_s << int(C::Link);
    QTest::newRow("FIFO") << u"fifo"_s << u"Convegno.csv"_s << int(C::Special);
    QTest::newRow("folder") << u"folder"_s << u"Convegno.ods"_s << int(C::IsFolder);
    QTest::newRow("missing folder") << u""_s << u"manca/Convegno.csv"_s << int(C::NoFolder);
    QTest::newRow("no name") << u""_s << u"sub/"_s << int(C::NoName);
    QTest::newRow("side file name") << u""_s << u".~VLM-0123456789abcdef.lk"_s << int(C::Reserved);
}

void TestFileStore::chosenFileRefusals()
{
    QFETCH(QString, setup);
    QFETCH(QString, name);
    QFETCH(int, cause);
    const QString target = path(name);
    const QString elsewhere = m_outside->filePath(u"someone-else.txt"_s);
    if (setup == u"file")
        write(name, "old");
    if (setup == u"link") {
        WriteFile(elsewhere, "theirs");
        QVERIFY(QFile::link(elsewhere, target));
    }
    if (setup == u"dangling")
        QVERIFY(QFile::link(elsewhere, target));
    if (setup == u"fifo")
        QVERIFY(::mkfifo(QFile::encodeName(target).constData(), 0644) == 0);
    if (setup == u"folder")
        QVERIFY(QDir().mkdir(target));
    FileStore::WriteFailure failure;
    const bool written = FileStore::ReplaceChosen(
        target, [](const FileStore::Sink& sink) { return sink("new", 3); }, &failure);
    QCOMPARE(written, cause == int(FileStore::WriteFailure::Cause::None));
    QCOMPARE(int(failure.cause), cause);
    if (written)
        QCOMPARE(read(name), QByteArray("new"));
    if (setup == u"link" || setup == u"dangling") {
        QVERIFY(QFileInfo(target).isSymLink());
        QCOMPARE(ReadFile(elsewhere), setup == u"link" ? QByteArray("theirs") : QByteArray("<unreadable>"));
    }
    const QStringList left = entries();
    QVERIFY(std::none_of(left.begin(), left.end(), [](const QString& entry) {
        return FileStore::IsSideFileName(entry) && !entry.endsWith(u".lk");
    }));
}

// The folder itself may be reached through a link (a documents folder
// often is); only the file is never one.
void TestFileStore::chosenFileThroughAFolderLink()
{
    const QString linked = path(u"Documenti"_s);
    QVERIFY(QFile::link(m_outside->path(), linked));
    QVERIFY(FileStore::ReplaceChosen(
        linked + u"/Elenco.csv"_s, [](const FileStore::Sink& sink) { return sink("A1\r\n", 4); }));
    QCOMPARE(ReadFile(m_outside->filePath(u"Elenco.csv"_s)), QByteArray("A1\r\n"));
}

QTEST_GUILESS_MAIN(TestFileStore)
#include "tst_filestore.moc"
