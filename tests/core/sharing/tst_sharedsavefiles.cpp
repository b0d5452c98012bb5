#include "core/files/FileStore.h"
#include "core/files/SaveLock.h"
#include "core/rows/Rows.h"
#include "core/sharing/SharedSave.h"
#include "support/SideFiles.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace Qt::StringLiterals;

/// The shared save of lists loaded from their files, as the screens load
/// them: what a save finds on disk is judged against the loaded file's own
/// bytes, and every outcome leaves the file whole.
class TestSharedSaveFiles : public QObject {
    Q_OBJECT

private slots:
    void init();
    void outcomes_data();
    void outcomes();
    void busyWhileAnotherThreadHoldsTheLock();
    void everyFailedOperationFails();
    void leftoverTemporariesAreClearedUnderTheLock();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    QString eventPath() const { return path(u"Evento.eve"_s); }
    RowList load() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_outside;
};

namespace {

QString booked(const QString& seat, const QString& person)
{
    return Rows::MakeBookingRow(seat, person, u"06 1"_s);
}

QString free(const QString& seat)
{
    return Rows::MakeBookingRow(seat, QString(), QString());
}

} // namespace

void TestSharedSaveFiles::init()
{
    FileStore::Faults::FailAt(0);
    m_dir = std::make_unique<QTemporaryDir>();
    m_outside = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid() && m_outside->isValid());
}

RowList TestSharedSaveFiles::load() const
{
    std::optional<RowList> rows = Rows::LoadRows(eventPath());
    if (!rows)
        qFatal("cannot load the test list");
    return std::move(*rows);
}

// The screen loaded three free seats from the file and books A1. Meanwhile
// the file stayed, or another workstation saved or deleted it.
void TestSharedSaveFiles::outcomes_data()
{
    QTest::addColumn<QByteArray>("meanwhile"); // the file at the save; "<gone>" when deleted
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("after"); // the rows of the file after the save
    const QByteArray loaded = ListFile({free(u"A1"_s), free(u"A2"_s), free(u"A3"_s)});
    const QByteArray mine = ListFile({booked(u"A1"_s, u"Rossi"_s), free(u"A2"_s), free(u"A3"_s)});
    const QByteArray theirs = ListFile({free(u"A1"_s), booked(u"A2"_s, u"Bianchi"_s), free(u"A3"_s)});
    const QByteArray both =
        ListFile({booked(u"A1"_s, u"Rossi"_s), booked(u"A2"_s, u"Bianchi"_s), free(u"A3"_s)});
    const QByteArray clash = ListFile({booked(u"A1"_s, u"Verdi"_s), free(u"A2"_s), free(u"A3"_s)});
    // The same rows in other bytes: a row's trailing blanks, lone LF ends.
    QByteArray alike = loaded;
    alike.replace("\r\n", "\n");

    // Rows load back trimmed.
    const auto rows = [](const QByteArray& bytes) {
        QStringList trimmed;
        for (const QByteArray& line : bytes.split('\n'))
            if (!line.isEmpty())
                trimmed.append(Rows::Trim(QString::fromLatin1(line)));
        return trimmed;
    };
    QTest::newRow("unchanged: saved") << loaded << int(SharedSave::Outcome::Saved) << rows(mine);
    QTest::newRow("rewritten alike: saved") << alike << int(SharedSave::Outcome::Saved) << rows(mine);
    QTest::newRow("another seat booked: merged") << theirs << int(SharedSave::Outcome::Merged) << rows(both);
    QTest::newRow("same seat booked to another: contested")
        << clash << int(SharedSave::Outcome::Contested) << rows(clash);
    QTest::newRow("deleted: gone") << QByteArray("<gone>") << int(SharedSave::Outcome::Gone) << QStringList();
}

void TestSharedSaveFiles::outcomes()
{
    QFETCH(QByteArray, meanwhile);
    QFETCH(int, outcome);
    QFETCH(QStringList, after);
    WriteFile(eventPath(), ListFile({free(u"A1"_s), free(u"A2"_s), free(u"A3"_s)}));
    const RowList loaded = load();
    QVERIFY(loaded.isSource());
    RowList shown = loaded;
    shown.select(0);
    shown.replaceSelected(booked(u"A1"_s, u"Rossi"_s));
    if (meanwhile == "<gone>")
        QVERIFY(QFile::remove(eventPath()));
    else
        WriteFile(eventPath(), meanwhile);

    const SharedSave::Result result = SharedSave::Save({eventPath(), loaded, true, shown});
    QCOMPARE(int(result.outcome), outcome);
    if (outcome == int(SharedSave::Outcome::Contested))
        QCOMPARE(ReadFile(eventPath()), meanwhile); // nothing written
    QCOMPARE(Rows::LoadRows(eventPath()).value_or(RowList()).toStrings(), after);
    QCOMPARE(result.contested.size(), outcome == int(SharedSave::Outcome::Contested) ? 1 : 0);
    QCOMPARE(FolderEntries(m_dir->path()),
             meanwhile == "<gone>" ? QStringList() : QStringList{u"Evento.eve"_s});
}

// A live lock, held by another thread of this process for as long as the
// save waits: nothing is written and the file stays as it was.
void TestSharedSaveFiles::busyWhileAnotherThreadHoldsTheLock()
{
    const QByteArray before = ListFile({free(u"A1"_s), free(u"A2"_s)});
    WriteFile(eventPath(), before);
    const RowList loaded = load();
    RowList shown = loaded;
    shown.select(0);
    shown.replaceSelected(booked(u"A1"_s, u"Rossi"_s));
    QSemaphore held;
    QSemaphore release;
    bool locked = false;
    std::thread holder([&] {
        SaveLock lock(SharedSave::LockPath(eventPath()), SharedSave::StaleLockMilliseconds);
        locked = lock.tryLock();
        held.release();
        release.acquire();
        lock.unlock();
    });
    const bool started = held.tryAcquire(1, 10000);
    SharedSave::Request request{eventPath(), loaded, true, shown};
    request.waitMilliseconds = 200;
    const SharedSave::Result result = SharedSave::Save(request);
    release.release();
    holder.join();
    QVERIFY(started && locked);
    QCOMPARE(int(result.outcome), int(SharedSave::Outcome::Busy));
    QVERIFY(!result.holder.isEmpty());
    QCOMPARE(ReadFile(eventPath()), before);
    // Once the lock is free the same save goes through.
    QCOMPARE(int(SharedSave::Save({eventPath(), loaded, true, shown}).outcome),
             int(SharedSave::Outcome::Saved));
}

// Whichever operation of the save fails (lock, read, write, sync, rename),
// the save says Failed and the file is as it was.
void TestSharedSaveFiles::everyFailedOperationFails()
{
    const QByteArray before = ListFile({free(u"A1"_s), booked(u"A2"_s, u"Bianchi"_s)});
    WriteFile(eventPath(), before);
    const RowList loaded = load();
    RowList shown = loaded;
    shown.select(0);
    shown.replaceSelected(booked(u"A1"_s, u"Rossi"_s));
    FileStore::Faults::FailAt(0);
    QCOMPARE(int(SharedSave::Save({eventPath(), loaded, true, shown}).outcome),
             int(SharedSave::Outcome::Saved));
    const int operations = FileStore::Faults::Count();
    QVERIFY(operations >= 3);
    for (int n = 1; n <= operations; ++n) {
        WriteFile(eventPath(), before);
        FileStore::Faults::FailAt(n);
        const SharedSave::Result result = SharedSave::Save({eventPath(), loaded, true, shown});
        FileStore::Faults::FailAt(0);
        QVERIFY2(result.outcome == SharedSave::Outcome::Failed, qPrintable(QString::number(n)));
        // A fault injected into the lock fails the lock; any other, the write.
        QVERIFY2(result.failedAt == SharedSave::Result::Step::Lock ||
                     (result.failedAt == SharedSave::Result::Step::Write && result.write.failed()),
                 qPrintable(QString::number(n)));
        QCOMPARE(ReadFile(eventPath()), before);
        QCOMPARE(FolderEntries(m_dir->path()), QStringList{u"Evento.eve"_s});
    }
}

// The shared save holds the file's save lock, so it clears the temporary
// files that killed writers left beside it.
void TestSharedSaveFiles::leftoverTemporariesAreClearedUnderTheLock()
{
    CheckLeftoverTemporaries(m_dir->path(), m_outside->path(), u"a.eve"_s, "A1\r\n",
                             SharedSave::StaleLockMilliseconds, true, [&](QString* error) {
                                 const SharedSave::Result result = SharedSave::Save(
                                     {path(u"a.eve"_s), RowList({u"A1"_s}), true, RowList({u"B1"_s})});
                                 if (error)
                                     *error = QString::number(int(result.failedAt));
                                 return result.outcome == SharedSave::Outcome::Saved;
                             });
}

QTEST_GUILESS_MAIN(TestSharedSaveFiles)
#include "tst_sharedsavefiles.moc"
