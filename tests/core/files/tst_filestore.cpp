#include "core/files/FileStore.h"
#include "core/access/IniFile.h"
#include "core/access/PasswordStore.h"
#include "core/rows/Rows.h"
#include "core/files/SaveLock.h"
#include "core/sharing/SharedSave.h"
#include "support/ListFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

/// The file layer under every save and load: side-file names, whole-or-nothing
/// replacement, and the files it refuses to follow or wait on.
class TestFileStore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void sideFileNames_data();
    void sideFileNames();
    void sideFileNamesIgnoreLetterCase();
    void longNamesSave_data();
    void longNamesSave();
    void saveLeavesNoTemporary();
    void leftoverTemporariesAreClearedUnderTheLock_data();
    void leftoverTemporariesAreClearedUnderTheLock();
    void overlappingWritersNeverPublishEachOthersHalf_data();
    void overlappingWritersNeverPublishEachOthersHalf();
    void lostLockGivesUpTheWrite();
    void passwordWritersAreToldTheTruth_data();
    void passwordWritersAreToldTheTruth();
    void everyFailedOperationKeepsOldFile();
    void linksAreRefused();
    void danglingLinkCreatesNothingOutside();
    void specialFilesDoNotHang();
    void readOnlyFileStaysReadOnly();
    void saveKeepsPermissions();
    void markLikeFirstRowLoadsBack_data();
    void markLikeFirstRowLoadsBack();
    void nulPaddingAcrossChunks_data();
    void nulPaddingAcrossChunks();
    void hugePasswordStoreIsUnreadable();
    void passwordStoreLinkIsUnreadable();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;
    QStringList entries() const;
    bool setAge(const QString& name, qint64 milliseconds) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_outside;
};

void TestFileStore::init()
{
    FileStore::Faults::FailAt(0);
    m_dir = std::make_unique<QTemporaryDir>();
    m_outside = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid() && m_outside->isValid());
}

void TestFileStore::write(const QString& name, const QByteArray& bytes) const
{
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray TestFileStore::read(const QString& name) const
{
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList TestFileStore::entries() const
{
    return QDir(m_dir->path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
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
    QString error;
    QVERIFY2(FileStore::Replace(path(name), bytes, &error), qPrintable(error));
    QCOMPARE(FileStore::ReadAll(path(name), 1024).value_or(QByteArray()), bytes);
    QCOMPARE(entries(), QStringList{name});
}

void TestFileStore::saveLeavesNoTemporary()
{
    QVERIFY(Rows::SaveRows(path(u"a.eve"_s), {u"A1"_s}));
    QVERIFY(Rows::SaveRows(path(u"a.eve"_s), {u"A2"_s}));
    QCOMPARE(entries(), QStringList{u"a.eve"_s});
    QCOMPARE(read(u"a.eve"_s), QByteArray("A2\r\n"));
}

// Moves a file's time into the past by milliseconds, counted from the time
// the file system gives a new file now, not from this process's clock.
bool TestFileStore::setAge(const QString& name, qint64 milliseconds) const
{
    const QByteArray probe = QFile::encodeName(path(u"probe"_s));
    struct stat info {};
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return false;
    ::close(fd);
    ::unlink(probe.constData());
    qint64 then = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000 - milliseconds;
    struct timespec times[2];
    times[0].tv_sec = time_t(then / 1000);
    times[0].tv_nsec = long((then % 1000) * 1000000);
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(path(name)).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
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
    QTest::newRow("shared save") << u"shared"_s << true;
    QTest::newRow("password store") << u"password"_s << true;
}

void TestFileStore::leftoverTemporariesAreClearedUnderTheLock()
{
    QFETCH(QString, writer);
    QFETCH(bool, cleared);
    const QString data = writer == QLatin1String("password") ? u"unins000.dll"_s : u"a.eve"_s;
    const QString stem = QFileInfo(FileStore::SideFilePath(path(data), u"")).fileName();
    const QString otherStem = QFileInfo(FileStore::SideFilePath(path(u"b.eve"_s), u"")).fileName();
    const QByteArray old = writer == QLatin1String("password") ? "[Accesso]\r\nValore=0A\r\n" : "A1\r\n";
    write(data, old);
    constexpr qint64 hour = 3600 * 1000;
    const QString oldOwn = stem + u"-0a1b2c.t"_s;
    const QString oldEarlier = stem + u".tmp"_s; // the one name earlier versions used
    const QString freshOwn = stem + u"-fe00aa.t"_s;
    const QString oldOther = otherStem + u"-0a1b2c.t"_s;
    const QString lookAlike = stem + u"-0a1b2c.tmp"_s;
    const QString oldLink = stem + u"-00ffee.t"_s;
    for (const QString& name : {oldOwn, oldEarlier, freshOwn, oldOther, lookAlike})
        write(name, "half");
    QVERIFY(QFile::link(m_outside->filePath(u"elsewhere"_s), path(oldLink)));
    for (const QString& name : {oldOwn, oldEarlier, oldOther, lookAlike, oldLink})
        QVERIFY(setAge(name, hour));
    QVERIFY(setAge(freshOwn, SharedSave::StaleLockMilliseconds / 2));

    QString error;
    bool saved = false;
    if (writer == QLatin1String("plain")) {
        saved = FileStore::Replace(path(data), QByteArray("B1\r\n"), &error);
    } else if (writer == QLatin1String("shared")) {
        saved = SharedSave::Save({path(data), RowList({u"A1"_s}), true, RowList({u"B1"_s}), false}).outcome ==
                SharedSave::Outcome::Saved;
    } else if (writer == QLatin1String("password")) {
        saved = PasswordStore::WriteValue(u"0B"_s, &error, path(data));
    } else {
        const QString locked = writer == QLatin1String("other")         ? u"b.eve"_s
                               : writer == QLatin1String("locked-case") ? u"A.EVE"_s
                                                                        : data;
        const FileStore::LockedWrite scope(path(locked), SharedSave::StaleLockMilliseconds);
        saved = FileStore::Replace(path(data), QByteArray("B1\r\n"), &error);
    }
    QVERIFY2(saved, qPrintable(error));
    QVERIFY(read(data) != old);
    QStringList expected{data, freshOwn, oldOther, lookAlike, oldLink};
    if (!cleared)
        expected << oldOwn << oldEarlier;
    expected.sort();
    QCOMPARE(entries(), expected);
    QCOMPARE(read(freshOwn), QByteArray("half"));
    QVERIFY(QFileInfo(path(oldLink)).isSymLink());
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
        QString error;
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
            &w->error);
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
    QVERIFY2(a.saved, qPrintable(a.error));
    QVERIFY2(b.saved, qPrintable(b.error));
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
        const FileStore::LockedWrite scope(path(u"a.eve"_s), SharedSave::StaleLockMilliseconds, [&] {
            ++calls;
            return !lostAtTheEnd;
        });
        QString error;
        const QByteArray& content = lostAtTheEnd ? QByteArray("NEW\r\n") : big;
        const bool saved = FileStore::Replace(
            path(u"a.eve"_s),
            [&](const FileStore::Sink& sink) {
                for (qsizetype at = 0; at < content.size(); at += 256 * 1024)
                    if (!sink(content.constData() + at, qMin<qsizetype>(256 * 1024, content.size() - at)))
                        return false;
                return true;
            },
            &error);
        QCOMPARE(saved, !lostAtTheEnd);
        if (lostAtTheEnd) {
            QVERIFY(!error.isEmpty());
            QCOMPARE(read(u"a.eve"_s), big);
        } else {
            // Kept fresh all through a long write.
            QVERIFY2(calls >= 2, qPrintable(QString::number(calls)));
            QCOMPARE(read(u"a.eve"_s), big);
        }
        QCOMPARE(entries(), QStringList{u"a.eve"_s});
    }
}

// Two writers of the password store, one thread each, the first stopped
// just before its rename. Each is told the truth: the one told saved has its
// value in the store, or both were saved one after the other.
void TestFileStore::passwordWritersAreToldTheTruth_data()
{
    QTest::addColumn<bool>("firstDoneInTime"); // the first goes on while the second waits
    QTest::newRow("second waits for the first") << true;
    QTest::newRow("second gives up") << false;
}

void TestFileStore::passwordWritersAreToldTheTruth()
{
    QFETCH(bool, firstDoneInTime);
    const QString store = path(u"unins000.dll"_s);
    write(u"unins000.dll"_s, "[Accesso]\r\nValore=00\r\n");
    QSemaphore stopped;
    QSemaphore resume;
    bool savedA = false;
    bool savedB = false;
    QString errorA;
    QString errorB;
    std::thread first([&] {
        FileStore::Seam::SetBeforeRename([&](const QString&) {
            stopped.release();
            resume.acquire();
        });
        savedA = PasswordStore::WriteValue(u"AA"_s, &errorA, store);
        FileStore::Seam::SetBeforeRename({});
    });
    const bool firstStopped = stopped.tryAcquire(1, 10000);
    std::thread second([&] { savedB = PasswordStore::WriteValue(u"BB"_s, &errorB, store); });
    QString whileFirstWaited; // the stored value once the second gave up
    if (firstDoneInTime) {
        QTest::qSleep(300);
        resume.release();
        first.join();
        second.join();
    } else {
        second.join();
        whileFirstWaited = PasswordStore::ReadValue(store);
        resume.release();
        first.join();
    }
    QVERIFY(firstStopped);
    QVERIFY2(savedA, qPrintable(errorA));
    if (firstDoneInTime) {
        QVERIFY2(savedB, qPrintable(errorB));
        QCOMPARE(PasswordStore::ReadValue(store), u"BB"_s);
    } else {
        QVERIFY(!savedB);
        QVERIFY2(errorB.contains(QSysInfo::machineHostName()), qPrintable(errorB));
        QCOMPARE(whileFirstWaited, u"00"_s);
        QCOMPARE(PasswordStore::ReadValue(store), u"AA"_s);
    }
    QCOMPARE(entries(), QStringList{u"unins000.dll"_s});
}

void TestFileStore::everyFailedOperationKeepsOldFile()
{
    const QByteArray old = "OLD1\r\nOLD2\r\n";
    QStringList rows;
    for (int i = 0; i < 60000; ++i) // several writes of the file layer
        rows.append(u"Posto %1"_s.arg(i));
    write(u"a.eve"_s, old);
    FileStore::Faults::FailAt(0);
    QVERIFY(Rows::SaveRows(path(u"a.eve"_s), rows));
    const int operations = FileStore::Faults::Count();
    QVERIFY(operations >= 4); // open, writes, flush, rename
    for (int n = 1; n <= operations; ++n) {
        write(u"a.eve"_s, old);
        FileStore::Faults::FailAt(n);
        QString error;
        QVERIFY2(!Rows::SaveRows(path(u"a.eve"_s), rows, &error), qPrintable(QString::number(n)));
        QVERIFY(!error.isEmpty());
        QCOMPARE(read(u"a.eve"_s), old);
        QCOMPARE(entries(), QStringList{u"a.eve"_s});
    }
    FileStore::Faults::FailAt(0);
}

void TestFileStore::linksAreRefused()
{
    const QString target = m_outside->filePath(u"someone-else.txt"_s);
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("A1\r\n");
    file.close();
    QVERIFY(QFile::link(target, path(u"s.eve"_s)));

    QVERIFY(!LoadedRows(path(u"s.eve"_s)).has_value());
    QString error;
    QVERIFY(!Rows::SaveRows(path(u"s.eve"_s), {u"B1"_s}, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(path(u"s.eve"_s)).isSymLink());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("A1\r\n"));
}

void TestFileStore::danglingLinkCreatesNothingOutside()
{
    const QString target = m_outside->filePath(u"created.lst"_s);
    QVERIFY(QFile::link(target, path(u"Elenco_Posti.lst"_s)));
    QVERIFY(!Rows::SaveRows(path(u"Elenco_Posti.lst"_s), {u"A1"_s}));
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(!LoadedRows(path(u"Elenco_Posti.lst"_s)).has_value());
}

// A FIFO named like a data file would block a plain open for ever.
void TestFileStore::specialFilesDoNotHang()
{
    QVERIFY(::mkfifo(QFile::encodeName(path(u"f.eve"_s)).constData(), 0644) == 0);
    QString error;
    QVERIFY(!LoadedRows(path(u"f.eve"_s), &error).has_value());
    QVERIFY(!error.isEmpty());
    QVERIFY(!Rows::SaveRows(path(u"f.eve"_s), {u"A1"_s}));
    QVERIFY(!FileStore::ReadAll(path(u"f.eve"_s), 1024).has_value());
}

// Root may write anything, but a file with no write bit was made read-only
// on purpose.
void TestFileStore::readOnlyFileStaysReadOnly()
{
    write(u"a.eve"_s, "A1\r\n");
    QVERIFY(QFile::setPermissions(path(u"a.eve"_s), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QString error;
    QVERIFY(!Rows::SaveRows(path(u"a.eve"_s), {u"B1"_s}, &error));
    QVERIFY(!error.isEmpty());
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
    QVERIFY(Rows::SaveRows(path(u"a.eve"_s), {u"B1"_s}));
    struct stat info {};
    QVERIFY(::stat(name.constData(), &info) == 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0640));
    QCOMPARE(info.st_uid, ::geteuid());
}

void TestFileStore::markLikeFirstRowLoadsBack_data()
{
    QTest::addColumn<QString>("first");
    QTest::newRow("utf-16le mark") << u"ÿþ Palco d'onore"_s;
    QTest::newRow("utf-16be mark") << u"þÿ Tribuna"_s;
    QTest::newRow("utf-8 mark") << u"ï»¿Galleria"_s;
    QTest::newRow("booking row") << Rows::MakeBookingRow(u"ÿþ"_s, u"Rossi"_s, u"333"_s);
}

// The loader takes a file's first bytes for a byte-order mark; a first row
// that encodes to one must not change how the whole file is read.
void TestFileStore::markLikeFirstRowLoadsBack()
{
    QFETCH(QString, first);
    const QStringList rows{first, u"Posto 2 è"_s, u"Città"_s, u"Posto 4"_s};
    QVERIFY(Rows::SaveRows(path(u"Elenco_Posti.lst"_s), rows));
    std::optional<QStringList> loaded = LoadedRows(path(u"Elenco_Posti.lst"_s));
    QVERIFY(loaded.has_value());
    QStringList expected;
    for (const QString& row : rows)
        expected.append(Rows::Trim(row));
    QCOMPARE(*loaded, expected);
    // And once more, as the next save writes it.
    QVERIFY(Rows::SaveRows(path(u"Elenco_Posti.lst"_s), *loaded));
    QCOMPARE(*LoadedRows(path(u"Elenco_Posti.lst"_s)), expected);
}

void TestFileStore::nulPaddingAcrossChunks_data()
{
    QTest::addColumn<qsizetype>("nulAt");
    QTest::addColumn<qsizetype>("textAt"); // -1: only NULs after the first
    QTest::addColumn<bool>("readable");
    constexpr qsizetype MiB = 1024 * 1024;
    QTest::newRow("padding over two chunks") << MiB - 10 << qsizetype(-1) << true;
    QTest::newRow("text in the next chunk") << MiB - 10 << MiB + 500 << false;
    QTest::newRow("text at the very end") << qsizetype(100) << 3 * MiB - 1 << false;
}

void TestFileStore::nulPaddingAcrossChunks()
{
    QFETCH(qsizetype, nulAt);
    QFETCH(qsizetype, textAt);
    QFETCH(bool, readable);
    QByteArray bytes(3 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < nulAt; ++i)
        bytes[i] = (i % 50 == 49) ? '\n' : 'a';
    if (textAt >= 0)
        bytes[textAt] = 'z';
    write(u"a.eve"_s, bytes);
    QCOMPARE(LoadedRows(path(u"a.eve"_s)).has_value(), readable);
}

void TestFileStore::hugePasswordStoreIsUnreadable()
{
    QByteArray bytes = "[Accesso]\r\nValore=0A1B\r\n";
    bytes += QByteArray(2 * 1024 * 1024, '\n');
    write(u"unins000.dll"_s, bytes);
    QVERIFY(!PasswordStore::TryReadValue(path(u"unins000.dll"_s)).has_value());
    QVERIFY(!IniFile(path(u"unins000.dll"_s)).setValue(u"Accesso"_s, u"Valore"_s, u"FF"_s));
    QCOMPARE(read(u"unins000.dll"_s), bytes);
}

void TestFileStore::passwordStoreLinkIsUnreadable()
{
    const QString target = m_outside->filePath(u"store.ini"_s);
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Accesso]\r\nValore=0A1B\r\n");
    file.close();
    QVERIFY(QFile::link(target, path(u"unins000.dll"_s)));
    QVERIFY(!PasswordStore::TryReadValue(path(u"unins000.dll"_s)).has_value());
    QVERIFY(!PasswordStore::WriteValue(u"FF"_s, nullptr, path(u"unins000.dll"_s)));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[Accesso]\r\nValore=0A1B\r\n"));
}

QTEST_GUILESS_MAIN(TestFileStore)
#include "tst_filestore.moc"
