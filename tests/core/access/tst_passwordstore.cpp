#include "core/access/IniFile.h"
#include "core/access/PasswordStore.h"
#include "core/files/FileStore.h"
#include "core/files/SaveLock.h"
#include "support/FileFailures.h"
#include "support/FolderPair.h"
#include "support/SideFiles.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QSemaphore>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

QString Logged(const PasswordStore::WriteFailure& failure)
{
    return u"cause %1, holder %2; "_s.arg(int(failure.cause)).arg(failure.holder) +
           ::Logged(failure.file.read) + u"; "_s + ::Logged(failure.file.write);
}

} // namespace

/// The password store over the file layer: its writers under the store's
/// save lock, and the files it refuses to read or write.
class TestPasswordStore : public QObject, FolderPair {
    Q_OBJECT

private slots:
    void init();
    void leftoverTemporariesAreClearedUnderTheLock();
    void passwordWritersAreToldTheTruth_data();
    void passwordWritersAreToldTheTruth();
    void hugePasswordStoreIsUnreadable();
    void passwordStoreLinkIsUnreadable();
};

void TestPasswordStore::init()
{
    QVERIFY(makeFolders());
}

// A store writer holds the store's save lock, so it clears the temporary
// files that killed writers left beside it.
void TestPasswordStore::leftoverTemporariesAreClearedUnderTheLock()
{
    CheckLeftoverTemporaries(
        m_dir->path(), m_outside->path(), u"unins000.dll"_s, "[Accesso]\r\nValore=0A\r\n",
        SaveLock::DefaultStaleMilliseconds, true, [&](QString* why) {
            PasswordStore::WriteFailure failure;
            const bool written = PasswordStore::WriteValue(u"0B"_s, &failure, path(u"unins000.dll"_s));
            *why = Logged(failure);
            return written;
        });
}

// Two writers of the password store, one thread each, the first stopped
// just before its rename. Each is told the truth: the one told saved has its
// value in the store, or both were saved one after the other.
void TestPasswordStore::passwordWritersAreToldTheTruth_data()
{
    QTest::addColumn<bool>("firstDoneInTime"); // the first goes on while the second waits
    QTest::newRow("second waits for the first") << true;
    QTest::newRow("second gives up") << false;
}

void TestPasswordStore::passwordWritersAreToldTheTruth()
{
    QFETCH(bool, firstDoneInTime);
    const QString store = path(u"unins000.dll"_s);
    write(u"unins000.dll"_s, "[Accesso]\r\nValore=00\r\n");
    QSemaphore stopped;
    QSemaphore resume;
    bool savedA = false;
    bool savedB = false;
    PasswordStore::WriteFailure failureA;
    PasswordStore::WriteFailure failureB;
    std::thread first([&] {
        FileStore::Seam::SetBeforeRename([&](const QString&) {
            stopped.release();
            resume.acquire();
        });
        savedA = PasswordStore::WriteValue(u"AA"_s, &failureA, store);
        FileStore::Seam::SetBeforeRename({});
    });
    const bool firstStopped = stopped.tryAcquire(1, 10000);
    std::thread second([&] { savedB = PasswordStore::WriteValue(u"BB"_s, &failureB, store); });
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
    QVERIFY2(savedA, qPrintable(Logged(failureA)));
    if (firstDoneInTime) {
        QVERIFY2(savedB, qPrintable(Logged(failureB)));
        QCOMPARE(PasswordStore::ReadValue(store), u"BB"_s);
    } else {
        QVERIFY(!savedB);
        QCOMPARE(failureB.cause, PasswordStore::WriteFailure::Cause::Held);
        QVERIFY2(failureB.holder.contains(QSysInfo::machineHostName()), qPrintable(failureB.holder));
        QCOMPARE(whileFirstWaited, u"00"_s);
        QCOMPARE(PasswordStore::ReadValue(store), u"AA"_s);
    }
    QCOMPARE(entries(), QStringList{u"unins000.dll"_s});
}

void TestPasswordStore::hugePasswordStoreIsUnreadable()
{
    QByteArray bytes = "[Accesso]\r\nValore=0A1B\r\n";
    bytes += QByteArray(2 * 1024 * 1024, '\n');
    write(u"unins000.dll"_s, bytes);
    QVERIFY(!PasswordStore::TryReadValue(path(u"unins000.dll"_s)).has_value());
    IniFile::SetFailure failure;
    QVERIFY(!IniFile(path(u"unins000.dll"_s)).setValue(u"Accesso"_s, u"Valore"_s, u"FF"_s, &failure));
    QCOMPARE(failure.read.cause, FileStore::ReadFailure::Cause::TooLarge);
    QCOMPARE(failure.read.limit, 1024 * 1024);
    QCOMPARE(failure.write.cause, FileStore::WriteFailure::Cause::None);
    QCOMPARE(read(u"unins000.dll"_s), bytes);
}

void TestPasswordStore::passwordStoreLinkIsUnreadable()
{
    const QString target = m_outside->filePath(u"store.ini"_s);
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Accesso]\r\nValore=0A1B\r\n");
    file.close();
    QVERIFY(QFile::link(target, path(u"unins000.dll"_s)));
    QVERIFY(!PasswordStore::TryReadValue(path(u"unins000.dll"_s)).has_value());
    PasswordStore::WriteFailure failure;
    QVERIFY(!PasswordStore::WriteValue(u"FF"_s, &failure, path(u"unins000.dll"_s)));
    QCOMPARE(failure.cause, PasswordStore::WriteFailure::Cause::File);
    QCOMPARE(failure.file.read.cause, FileStore::ReadFailure::Cause::Link);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[Accesso]\r\nValore=0A1B\r\n"));
}

QTEST_GUILESS_MAIN(TestPasswordStore)
#include "tst_passwordstore.moc"
