#include "core/files/FileStore.h"
#include "core/rows/Rows.h"
#include "core/sharing/Presence.h"
#include "core/sharing/WorkingCopy.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

using namespace Qt::StringLiterals;
using RowMerge::Identity;

// The file that keeps a screen's unsaved changes: it reads back as the same
// changes, a damaged or hostile one is refused, and each desk finds the
// copies meant for it (its own left by a stopped program; the live ones of
// others, for their holds).
class TestWorkingCopy : public QObject {
    Q_OBJECT
private slots:
    void init();
    void readsBackTheSameChanges_data();
    void readsBackTheSameChanges();
    void aHandMadeCopyReadsBack();
    void damagedCopiesAreRefused_data();
    void damagedCopiesAreRefused();
    void eachDeskFindsTheCopiesMeantForIt();
    void removedWhenNothingIsLeft();
    void versionsAreAppendedAndTheLastIsRead();
    void laterVersionsCarryOnlyWhatChanged();
    void aVersionCutShortLeavesTheOneBefore_data();
    void aVersionCutShortLeavesTheOneBefore();
    void madeAnewWhenItCannotBeAppendedTo_data();
    void madeAnewWhenItCannotBeAppendedTo();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

WorkingCopy::Copy copyOf(const QStringList& base, const QStringList& mine, Identity identity)
{
    WorkingCopy::Copy copy;
    copy.host = u"PC-CASSA"_s;
    copy.pid = 4242;
    copy.written = QDateTime(QDate(2026, 12, 14), QTime(9, 30));
    copy.loadedVersion = "1234 5678 1765704600.0";
    copy.changes = RowMerge::Diff(RowList(base), RowList(mine), identity);
    return copy;
}

// What a copy's changes do to a list: the same as the changes they were made of.
QStringList applied(const RowMerge::Changes& changes, const QStringList& to)
{
    return RowMerge::Apply(changes, RowList(to)).rows.toStrings();
}

// A copy written by a process of this workstation that has ended.
qint64 endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

void writeCopy(const QString& path, const QString& host, qint64 pid, const RowMerge::Changes& changes)
{
    WorkingCopy::Copy copy;
    copy.host = host;
    copy.pid = pid;
    copy.written = QDateTime::currentDateTime();
    copy.changes = changes;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(WorkingCopy::Serialize(copy));
}

// A copy made by hand: one seat "A1" with one row shown, row, and the
// counts it claims.
QByteArray handMade(const QByteArray& row, quint32 rows, quint32 seats = 1)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << quint32(0x564C4D57) << quint32(1) << u"PC"_s << qint64(1) << qint64(0) << QByteArray("v") << quint8(0)
        << qint32(1) << seats << QByteArray("A1") << quint32(0) << rows << row << false << qint32(0) << QByteArray() << qint32(-1)
        << QByteArray() << qint32(-1);
    return bytes;
}

} // namespace

void TestWorkingCopy::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestWorkingCopy::readsBackTheSameChanges_data()
{
    QTest::addColumn<QStringList>("base");
    QTest::addColumn<QStringList>("mine");
    QTest::addColumn<bool>("seatList");
    const QString booked = Rows::MakeBookingRow(u"A2"_s, u"Rossi"_s, u"333"_s);
    QTest::newRow("a booking") << QStringList{u"A1"_s, u"A2"_s} << QStringList{u"A1"_s, booked} << false;
    QTest::newRow("added, deleted, renamed")
        << QStringList{u"A1"_s, u"A2"_s, u"A3"_s}
        << QStringList{u"A1"_s, Rows::MakeBookingRow(u"B3"_s, u"Neri"_s, {}), u"Nuovo"_s} << false;
    QTest::newRow("repeated names") << QStringList{u"A"_s, u"A"_s, u"A"_s}
                                    << QStringList{u"A"_s, Rows::MakeBookingRow(u"A"_s, u"Verdi"_s, {})} << false;
    QTest::newRow("outside the code page and unusual bytes")
        << QStringList{u"Posto ☃"_s, u"P\u0081\u008D2"_s, u"Tab\tqui"_s}
        << QStringList{Rows::MakeBookingRow(u"Posto ☃"_s, u"Ωmega"_s, {}), u"Tab\tqui"_s} << false;
    QTest::newRow("seat list") << QStringList{u"Palco"_s, u"Loggia"_s} << QStringList{u"Loggia"_s, u"Balcone"_s}
                               << true;
    QTest::newRow("everything cleared") << QStringList{u"A1"_s, u"A2"_s} << QStringList{} << false;
}

void TestWorkingCopy::readsBackTheSameChanges()
{
    QFETCH(QStringList, base);
    QFETCH(QStringList, mine);
    QFETCH(bool, seatList);
    const WorkingCopy::Copy copy = copyOf(base, mine, seatList ? Identity::WholeRow : Identity::SeatField);
    const std::optional<WorkingCopy::Copy> back = WorkingCopy::Parse(WorkingCopy::Serialize(copy));
    QVERIFY(back);
    QCOMPARE(back->host, copy.host);
    QCOMPARE(back->pid, copy.pid);
    QCOMPARE(back->written, copy.written);
    QCOMPARE(back->loadedVersion, copy.loadedVersion);
    QCOMPARE(back->changes.count(), copy.changes.count());
    QCOMPARE(back->changes.identity(), copy.changes.identity());
    QCOMPARE(applied(back->changes, base), applied(copy.changes, base));
    QCOMPARE(applied(back->changes, base), mine);
}

void TestWorkingCopy::damagedCopiesAreRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray whole = WorkingCopy::Serialize(
        copyOf({u"A1"_s, u"A2"_s}, {u"A1"_s, Rows::MakeBookingRow(u"A2"_s, u"Rossi"_s, {}), u"A3"_s},
               Identity::SeatField));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("another kind of file") << QByteArray("A1\r\nA2\r\n");
    for (const int cut : {4, 8, 20, 40, int(whole.size()) - 1})
        QTest::addRow("cut after %d bytes", cut) << whole.left(cut);
    QTest::newRow("something after the end") << whole + 'x';
    QTest::newRow("versions: the file's mark alone") << QByteArray("VLMF");
    QTest::newRow("versions: one whose checksum is wrong")
        << QByteArray("VLMF") + QByteArray("\0\0\0\x05\0\0\0\0\0\0\0\0", 12) + QByteArray("abcde");

    QTest::newRow("a row holding a line end") << handMade("A1\r\nA2", 1);
    QTest::newRow("a row holding a NUL") << handMade(QByteArray("A1\0A2", 5), 1);
    QTest::newRow("more rows than bytes") << handMade("A1", 0x7FFFFFFF);
    QTest::newRow("more seats than bytes") << handMade("A1", 1, 0x7FFFFFFF);
}

void TestWorkingCopy::aHandMadeCopyReadsBack()
{
    // So that the damaged ones below are refused for their damage alone.
    const std::optional<WorkingCopy::Copy> copy = WorkingCopy::Parse(handMade("A1", 1));
    QVERIFY(copy);
    QCOMPARE(copy->changes.seats().size(), size_t(1));
    QCOMPARE(copy->changes.rows().at(copy->changes.seats().front().shown.front().row), u"A1"_s);
}

void TestWorkingCopy::damagedCopiesAreRefused()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!WorkingCopy::Parse(bytes).has_value());
}

void TestWorkingCopy::eachDeskFindsTheCopiesMeantForIt()
{
    const QString list = path(u"Congresso.eve"_s);
    const RowMerge::Changes changes =
        RowMerge::Diff(RowList(QStringList{u"A1"_s}), RowList(QStringList{u"A1"_s, u"A2"_s}), Identity::SeatField);
    const auto side = [&](const char* tag) {
        return FileStore::SideFilePath(list, QStringLiteral("-%1.w").arg(QLatin1String(tag)));
    };
    QVERIFY(WorkingCopy::Write(list, changes, "1 2 3")); // this process's own
    writeCopy(side("aaaaa1"), Presence::HostName(), endedProcess(), changes);
    writeCopy(side("aaaaa2"), Presence::HostName(), qint64(::getppid()), changes); // a live window here
    writeCopy(side("aaaaa3"), u"PC-LONTANO"_s, 4242, changes);
    writeCopy(side("aaaaa4"), u"PC-VECCHIO"_s, 4242, changes);
    // Two days old by the file system's clock, whatever the writer's said.
    const qint64 now = *FileStore::FileSystemNow(m_dir->path());
    const struct utimbuf old{time_t(now / 1000 - 2 * 24 * 3600), time_t(now / 1000 - 2 * 24 * 3600)};
    QCOMPARE(::utime(QFile::encodeName(side("aaaaa4")).constData(), &old), 0);
    QFile(side("aaaaa5")).open(QIODevice::WriteOnly); // not a working copy at all

    const QList<WorkingCopy::Copy> abandoned = WorkingCopy::Abandoned(list);
    QCOMPARE(abandoned.size(), 1);
    QCOMPARE(abandoned.first().path, side("aaaaa1"));
    QCOMPARE(abandoned.first().changes.count(), 1);

    QStringList others;
    for (const WorkingCopy::Copy& copy : WorkingCopy::Others(list))
        others.append(copy.path);
    QCOMPARE(others, (QStringList{side("aaaaa2"), side("aaaaa3")}));

    WorkingCopy::Discard(abandoned.first());
    QVERIFY(WorkingCopy::Abandoned(list).isEmpty());
}

void TestWorkingCopy::removedWhenNothingIsLeft()
{
    const QString list = path(u"Congresso.eve"_s);
    const RowMerge::Changes changes =
        RowMerge::Diff(RowList(QStringList{u"A1"_s}), RowList(QStringList{u"A2"_s}), Identity::SeatField);
    QVERIFY(WorkingCopy::Write(list, changes, "1 2 3"));
    QVERIFY(QFile::exists(WorkingCopy::OwnPath(list)));
    WorkingCopy::Remove(list);
    QVERIFY(!QFile::exists(WorkingCopy::OwnPath(list)));
}

namespace {

// The changes of one booking more at each version: version n has n seats booked.
RowMerge::Changes version(int n)
{
    QStringList base;
    QStringList mine;
    for (int seat = 1; seat <= 40; ++seat) {
        const QString name = u"P%1"_s.arg(seat);
        base.append(name);
        mine.append(seat <= n ? Rows::MakeBookingRow(name, u"Persona %1"_s.arg(seat), {}) : name);
    }
    return RowMerge::Diff(RowList(base), RowList(mine), Identity::SeatField);
}

// The version a file holds, by the seats booked in it; -1 when none is read.
int versionIn(const QByteArray& bytes)
{
    const std::optional<WorkingCopy::Copy> copy = WorkingCopy::Parse(bytes);
    return copy ? int(copy->changes.seats().size()) : -1;
}

QByteArray readOwn(const QString& list)
{
    return FileStore::ReadAll(WorkingCopy::OwnPath(list), 1 << 24).value_or(QByteArray());
}

ino_t inodeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

// Each change on screen adds a version to the same file rather than making a
// new one; what is read is always the newest.
void TestWorkingCopy::versionsAreAppendedAndTheLastIsRead()
{
    const QString list = path(u"Congresso.eve"_s);
    QVERIFY(WorkingCopy::Write(list, version(1), "v"));
    const ino_t first = inodeOf(WorkingCopy::OwnPath(list));
    qint64 size = readOwn(list).size();
    for (int n = 2; n <= 4; ++n) {
        QVERIFY(WorkingCopy::Write(list, version(n), "v"));
        QCOMPARE(inodeOf(WorkingCopy::OwnPath(list)), first);
        QVERIFY(readOwn(list).size() > size);
        size = readOwn(list).size();
        QCOMPARE(versionIn(readOwn(list)), n);
    }
    WorkingCopy::Remove(list);
    QVERIFY(!QFile::exists(WorkingCopy::OwnPath(list)));
    // After a save the next change starts a file of its own.
    QVERIFY(WorkingCopy::Write(list, version(1), "v"));
    QCOMPARE(versionIn(readOwn(list)), 1);
    WorkingCopy::Remove(list);
}

// A screen with many seats changed rewrites its copy at every change: a
// version then carries the seats that changed, and reads back whole.
void TestWorkingCopy::laterVersionsCarryOnlyWhatChanged()
{
    const QString list = path(u"Congresso.eve"_s);
    const auto recordsOf = [](const RowMerge::Changes& changes) {
        QList<QByteArray> records;
        for (size_t seat = 0; seat < changes.seats().size(); ++seat)
            records.append(WorkingCopy::SeatRecord(changes, seat));
        return records;
    };
    const QList<QByteArray> booked = recordsOf(version(40));
    // The same seats booked to someone else.
    QStringList base;
    QStringList mine;
    for (int seat = 1; seat <= 40; ++seat) {
        base.append(u"P%1"_s.arg(seat));
        mine.append(Rows::MakeBookingRow(base.last(), u"Altra %1"_s.arg(seat), {}));
    }
    const QList<QByteArray> rebooked = recordsOf(RowMerge::Diff(RowList(base), RowList(mine), Identity::SeatField));
    QList<QByteArray> records = booked;
    QVERIFY(WorkingCopy::WriteRecords(list, Identity::SeatField, 40, records, "v"));
    const qsizetype whole = readOwn(list).size();
    qsizetype size = whole;
    // Seats changed one after another, then some back as they were, one
    // taken out and put back in.
    const QList<int> changedSeats = {0, 17, 39, 17, 5, 0};
    for (int step = 0; step < changedSeats.size() + 2; ++step) {
        if (step < changedSeats.size()) {
            const int seat = changedSeats[step];
            records[seat] = records[seat] == booked[seat] ? rebooked[seat] : booked[seat];
        } else if (step == changedSeats.size()) {
            records.removeAt(20);
        } else {
            records.insert(20, booked[20]);
        }
        QVERIFY(WorkingCopy::WriteRecords(list, Identity::SeatField, int(records.size()), records, "v"));
        const QByteArray bytes = readOwn(list);
        QVERIFY2(bytes.size() - size < whole / 4, qPrintable(QString::number(bytes.size() - size)));
        size = bytes.size();
        const std::optional<WorkingCopy::Copy> copy = WorkingCopy::Parse(bytes);
        QVERIFY(copy);
        QCOMPARE(recordsOf(copy->changes), records);
        QCOMPARE(copy->changes.count(), int(records.size()));
    }
    WorkingCopy::Remove(list);
}

void TestWorkingCopy::aVersionCutShortLeavesTheOneBefore_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("cutFromEnd");
    QTest::addColumn<QByteArray>("appended");
    QTest::addColumn<int>("flippedAt");
    QTest::addColumn<int>("expected");
    // Small versions are written whole; versions of many seats after the
    // first carry only what changed, against the first.
    for (const int first : {1, 37}) {
        const QByteArray kind = first == 1 ? "whole versions: " : "changes only: ";
        const auto row = [&](const char* name) -> QTestData& { return QTest::newRow(kind + name) << first; };
        row("whole") << 0 << QByteArray() << 0 << first + 2;
        row("last version's last byte missing") << 1 << QByteArray() << 0 << first + 1;
        row("only the head of the last version") << -12 << QByteArray() << 0 << first + 1;
        row("half the head of the last version") << -3 << QByteArray() << 0 << first + 1;
        row("a byte of the last version changed") << 0 << QByteArray() << -5 << first + 1;
        row("zeros after the last version (a power cut)") << 0 << QByteArray(4096, '\0') << 0 << first + 2;
        row("a length running past the end") << 0 << QByteArray("\x7f\xff\xff\xff\0\0\0\0\0\0\0\0", 12) << 0
                                             << first + 2;
        // Damage to the first version, which later ones are written against
        // when they carry only changes: none of them is read then.
        row("a byte of the first version changed") << 0 << QByteArray() << 30 << (first == 1 ? first + 2 : -1);
    }
}

// A crash or a power cut in the middle of appending leaves a version cut
// short at the end of the file: it is not read, the one before it is.
void TestWorkingCopy::aVersionCutShortLeavesTheOneBefore()
{
    QFETCH(int, first);
    QFETCH(int, cutFromEnd);
    QFETCH(QByteArray, appended);
    QFETCH(int, flippedAt); // from the end when below zero
    QFETCH(int, expected);
    const QString list = path(u"Congresso.eve"_s);
    QVERIFY(WorkingCopy::Write(list, version(first), "v"));
    const qsizetype firstEnds = readOwn(list).size();
    QVERIFY(WorkingCopy::Write(list, version(first + 1), "v"));
    const qsizetype lastStarts = readOwn(list).size();
    QVERIFY(WorkingCopy::Write(list, version(first + 2), "v"));
    QByteArray bytes = readOwn(list);
    WorkingCopy::Remove(list);
    // Whole versions each take the size of the first, or more.
    QCOMPARE(bytes.size() - lastStarts < (firstEnds - 4) / 2, first > 1);
    if (cutFromEnd > 0)
        bytes.chop(cutFromEnd);
    else if (cutFromEnd < 0) // keep that many bytes of the last version's head
        bytes.truncate(lastStarts - cutFromEnd);
    if (flippedAt != 0) {
        const qsizetype at = flippedAt < 0 ? bytes.size() + flippedAt : flippedAt;
        bytes[at] = char(bytes[at] ^ 0x20);
    }
    bytes += appended;
    QCOMPARE(versionIn(bytes), expected);
}

void TestWorkingCopy::madeAnewWhenItCannotBeAppendedTo_data()
{
    QTest::addColumn<QString>("behindItsBack");
    QTest::newRow("removed") << u"remove"_s;
    QTest::newRow("replaced by another file") << u"replace"_s;
    QTest::newRow("grown to many versions") << u"grow"_s;
}

// The file kept open to append to is checked to be the one the name leads
// to: removed or replaced behind the program's back, the next version makes
// a new file there, and one grown long is made anew with the newest alone.
void TestWorkingCopy::madeAnewWhenItCannotBeAppendedTo()
{
    QFETCH(QString, behindItsBack);
    const QString list = path(u"Congresso.eve"_s);
    const QString own = WorkingCopy::OwnPath(list);
    QVERIFY(WorkingCopy::Write(list, version(1), "v"));
    if (behindItsBack == u"remove"_s) {
        QVERIFY(QFile::remove(own));
    } else if (behindItsBack == u"replace"_s) {
        QFile other(path(u"other"_s));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("not a working copy");
        other.close();
        QVERIFY(::rename(QFile::encodeName(other.fileName()).constData(), QFile::encodeName(own).constData()) == 0);
    } else {
        FileStore::Faults::StartRecording();
        // Made anew over earlier versions: synced before the rename, so a
        // power cut leaves the old file or the new one.
        std::vector<FileStore::Faults::Operation> done;
        auto sync = done.end();
        for (int k = 0; k < 20000 && sync == done.end(); ++k) {
            QVERIFY(WorkingCopy::Write(list, version(1 + k % 40), "v"));
            if (k % 100 == 99) {
                done = FileStore::Faults::Recorded();
                sync = std::find(done.begin(), done.end(), FileStore::Faults::Operation::Flush);
                FileStore::Faults::StartRecording();
            }
        }
        (void)FileStore::Faults::Recorded();
        QVERIFY2(sync != done.end(), "never made anew, or made anew unsynced");
        QVERIFY(std::find(sync, done.end(), FileStore::Faults::Operation::Rename) != done.end());
        // At most 1 MB, or two versions of the largest kind.
        const qsizetype largest =
            WorkingCopy::Serialize({QString(), Presence::HostName(), 1, {}, "v", version(40)}).size();
        QVERIFY2(readOwn(list).size() <= std::max<qsizetype>(1024 * 1024, 2 * (largest + 12)),
                 qPrintable(QString::number(readOwn(list).size())));
    }
    QVERIFY(WorkingCopy::Write(list, version(2), "v"));
    QCOMPARE(versionIn(readOwn(list)), 2);
    QVERIFY(WorkingCopy::Write(list, version(3), "v"));
    QCOMPARE(versionIn(readOwn(list)), 3);
    WorkingCopy::Remove(list);
    QVERIFY(!QFile::exists(own));
}

QTEST_GUILESS_MAIN(TestWorkingCopy)
#include "tst_workingcopy.moc"
