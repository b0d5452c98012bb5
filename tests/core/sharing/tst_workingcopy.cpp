#include "core/files/FileStore.h"
#include "core/files/Workstation.h"
#include "core/rows/Rows.h"
#include "core/sharing/Presence.h"
#include "core/sharing/WorkingCopy.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <sched.h>
#include <signal.h>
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
    void aDamagedWholeVersionCostsOnlyTheVersionsSince_data();
    void aDamagedWholeVersionCostsOnlyTheVersionsSince();
    void aRestartedDeskGetsItsCopyBackWhateverItsProcessId_data();
    void aRestartedDeskGetsItsCopyBackWhateverItsProcessId();
    void anotherDesksCopyIsReadOnlyWhereItChanged();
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
    copy.process = {4242, "boot", 77};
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

void writeCopy(const QString& path, const QString& host, qint64 pid, const RowMerge::Changes& changes)
{
    WorkingCopy::Copy copy;
    copy.host = host;
    copy.process.pid = pid;
    copy.written = QDateTime::currentDateTime();
    copy.changes = changes;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(WorkingCopy::Serialize(copy));
}

// A program of this workstation writes its working copy of list and stops
// without a word, as a crash leaves it; the copy's path.
QString writtenByAProgramThatStopped(const QString& list, const RowMerge::Changes& changes)
{
    int report[2];
    if (::pipe(report) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        const bool written = WorkingCopy::Write(list, changes, "1 2 3");
        const QByteArray own = QFile::encodeName(WorkingCopy::OwnPath(list));
        if (written)
            (void)!::write(report[1], own.constData(), size_t(own.size()));
        ::_exit(written ? 0 : 1);
    }
    ::close(report[1]);
    char name[4096];
    const ssize_t got = ::read(report[0], name, sizeof name);
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    return got > 0 ? QFile::decodeName(QByteArray(name, got)) : QString();
}

// A program of this workstation at work on a list: it takes its steps one at
// a time when told (the first at once), each writing its working copy, and
// runs until it is let go.
class Desk {
public:
    explicit Desk(std::vector<std::function<bool()>> steps)
    {
        int ready[2];
        int go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(go[1]);
            ::close(ready[0]);
            for (size_t k = 0; k < steps.size(); ++k) {
                char any;
                if (k > 0 && ::read(go[0], &any, 1) != 1)
                    ::_exit(1);
                const char done = steps[k]() ? 'y' : 'n';
                (void)!::write(ready[1], &done, 1);
            }
            char any;
            (void)!::read(go[0], &any, 1); // until the other end closes
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        m_ready = ready[0];
        m_go = go[1];
        m_done = answer();
    }
    Desk(const QString& list, const RowMerge::Changes& changes)
        : Desk({[list, changes] { return WorkingCopy::Write(list, changes, "1 2 3"); }})
    {
    }
    ~Desk()
    {
        ::close(m_go);
        ::close(m_ready);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    bool done() const { return m_done; }
    /// The next step; whether it was taken.
    bool next()
    {
        const char go = 'g';
        return ::write(m_go, &go, 1) == 1 && (m_done = answer());
    }

private:
    bool answer()
    {
        char done = 'n';
        return ::read(m_ready, &done, 1) == 1 && done == 'y';
    }

    pid_t m_pid = -1;
    int m_ready = -1;
    int m_go = -1;
    bool m_done = false;
};

// Bytes this process has read so far, whatever it read them with.
qint64 bytesRead()
{
    QFile io(u"/proc/self/io"_s);
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// A copy made by hand: records edits, each of a loaded row "A<n>" named by
// it (at its position n) into after, and the count of records it claims.
struct Edit {
    qint32 position;
    QByteArray before;
    QByteArray after;
    quint32 named = 1;
};
QByteArray handMade(const QList<Edit>& edits, quint32 records)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << quint32(0x564C4D57) << quint32(2) << u"PC"_s << qint64(1) << QByteArray("boot") << qint64(5)
        << qint64(0) << QByteArray("v") << quint8(0) << records;
    for (const Edit& edit : edits) {
        out << quint8(1) << edit.named;
        for (quint32 k = 0; k < edit.named; ++k)
            out << qint32(edit.position + qint32(k)) << edit.before << false;
        out << edit.position << false << edit.after << false;
    }
    return bytes;
}
QByteArray handMade(const QByteArray& after, quint32 records = 1)
{
    return handMade({{0, "A1", after}}, records);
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
                                    << QStringList{u"A"_s, Rows::MakeBookingRow(u"A"_s, u"Verdi"_s, {})}
                                    << false;
    QTest::newRow("outside the code page and unusual bytes")
        << QStringList{u"Posto ☃"_s, u"P\u0081\u008D2"_s, u"Tab\tqui"_s}
        << QStringList{Rows::MakeBookingRow(u"Posto ☃"_s, u"Ωmega"_s, {}), u"Tab\tqui"_s} << false;
    QTest::newRow("seat list") << QStringList{u"Palco"_s, u"Loggia"_s}
                               << QStringList{u"Loggia"_s, u"Balcone"_s} << true;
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
    QCOMPARE(back->process.pid, copy.process.pid);
    QCOMPARE(back->process.boot, copy.process.boot);
    QCOMPARE(back->process.started, copy.process.started);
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

    QTest::newRow("a row holding a line end") << handMade("A1\r\nA2");
    QTest::newRow("a row holding a NUL") << handMade(QByteArray("A1\0A2", 5));
    QTest::newRow("more records than bytes") << handMade("A1", 0x7FFFFFFF);
    QTest::newRow("a record naming more rows than it may") << handMade({{0, "A1", "B1", 4}}, 1);
    QTest::newRow("an edit of a row it does not name") << handMade({{0, "A1", "B1", 0}}, 1);
    QTest::newRow("one loaded row named as two rows") << handMade({{0, "A1", "B1"}, {0, "A2", "B2"}}, 2);
    QTest::newRow("one loaded row edited twice") << handMade({{0, "A1", "B1"}, {0, "A1", "B2"}}, 2);
}

void TestWorkingCopy::aHandMadeCopyReadsBack()
{
    // So that the damaged ones below are refused for their damage alone.
    const std::optional<WorkingCopy::Copy> copy = WorkingCopy::Parse(handMade("B1"));
    QVERIFY(copy);
    QCOMPARE(copy->changes.edits().size(), size_t(1));
    QCOMPARE(copy->changes.rows().at(copy->changes.edits().front().after), u"B1"_s);
    QCOMPARE(copy->changes.rows().at(copy->changes.loadedRow(0)), u"A1"_s);
    QVERIFY(WorkingCopy::Parse(handMade({{0, "A1", "B1"}, {1, "A2", "B2"}}, 2)));
}

void TestWorkingCopy::damagedCopiesAreRefused()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!WorkingCopy::Parse(bytes).has_value());
}

void TestWorkingCopy::eachDeskFindsTheCopiesMeantForIt()
{
    const QString list = path(u"Congresso.eve"_s);
    const RowMerge::Changes changes = RowMerge::Diff(
        RowList(QStringList{u"A1"_s, u"A2"_s}),
        RowList(QStringList{Rows::MakeBookingRow(u"A1"_s, u"Rossi"_s, {}), u"A2"_s}), Identity::SeatField);
    const auto side = [&](const char* tag) {
        return FileStore::SideFilePath(list, QStringLiteral("-%1.w").arg(QLatin1String(tag)));
    };
    QVERIFY(WorkingCopy::Write(list, changes, "1 2 3")); // this program's own
    const QString stopped = writtenByAProgramThatStopped(list, changes);
    QVERIFY(!stopped.isEmpty());
    const Desk live(list, changes);
    QVERIFY(live.done());
    // Nobody holds it, though a program runs under the process id it names.
    writeCopy(side("aaaaa2"), Workstation::HostName(), qint64(::getppid()), changes);
    writeCopy(side("aaaaa3"), u"PC-LONTANO"_s, 4242, changes);
    writeCopy(side("aaaaa4"), u"PC-VECCHIO"_s, 4242, changes);
    // Two days old by the file system's clock, whatever the writer's said.
    const qint64 now = *FileStore::FileSystemNow(m_dir->path());
    const struct utimbuf old {
        time_t(now / 1000 - 2 * 24 * 3600), time_t(now / 1000 - 2 * 24 * 3600)
    };
    QCOMPARE(::utime(QFile::encodeName(side("aaaaa4")).constData(), &old), 0);
    QFile(side("aaaaa5")).open(QIODevice::WriteOnly); // not a working copy at all

    QStringList abandoned;
    for (const WorkingCopy::Copy& copy : WorkingCopy::Abandoned(list)) {
        abandoned.append(copy.path);
        QCOMPARE(copy.changes.count(), 1);
    }
    abandoned.sort();
    QStringList expected{stopped, side("aaaaa2")};
    expected.sort();
    QCOMPARE(abandoned, expected);

    QStringList holders;
    for (const WorkingCopy::Held& held : WorkingCopy::HeldOf(list, "A1", Identity::SeatField)) {
        holders.append(held.thisWorkstation ? u"here"_s : held.host);
        QCOMPARE(held.before, QByteArray("A1"));
        QCOMPARE(held.after, Rows::MakeBookingRow(u"A1"_s, u"Rossi"_s, {}));
    }
    holders.sort();
    QCOMPARE(holders, (QStringList{u"PC-LONTANO"_s, u"here"_s}));
    QVERIFY(WorkingCopy::HeldOf(list, "A2", Identity::SeatField).isEmpty());

    for (const WorkingCopy::Copy& copy : WorkingCopy::Abandoned(list))
        WorkingCopy::Discard(copy);
    QVERIFY(WorkingCopy::Abandoned(list).isEmpty());
    WorkingCopy::Remove(list);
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
    return copy ? copy->changes.count() : -1;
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
    const auto recordsOf = [](const RowMerge::Changes& changes) { return WorkingCopy::Records(changes); };
    const QList<QByteArray> booked = recordsOf(version(40));
    // The same seats booked to someone else.
    QStringList base;
    QStringList mine;
    for (int seat = 1; seat <= 40; ++seat) {
        base.append(u"P%1"_s.arg(seat));
        mine.append(Rows::MakeBookingRow(base.last(), u"Altra %1"_s.arg(seat), {}));
    }
    const QList<QByteArray> rebooked =
        recordsOf(RowMerge::Diff(RowList(base), RowList(mine), Identity::SeatField));
    QList<QByteArray> records = booked;
    QVERIFY(WorkingCopy::WriteRecords(list, Identity::SeatField, records, "v"));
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
        QVERIFY(WorkingCopy::WriteRecords(list, Identity::SeatField, records, "v"));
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
        row("a length running past the end")
            << 0 << QByteArray("\x7f\xff\xff\xff\0\0\0\0\0\0\0\0", 12) << 0 << first + 2;
        // Damage to the first version, which later ones are written against
        // when they carry only changes: none of them is read then.
        row("a byte of the first version changed")
            << 0 << QByteArray() << 30 << (first == 1 ? first + 2 : -1);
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
    QCOMPARE(bytes.size() - lastStarts<(firstEnds - 4) / 2, first> 1);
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

void TestWorkingCopy::aDamagedWholeVersionCostsOnlyTheVersionsSince_data()
{
    QTest::addColumn<int>("damaged"); // which whole version: 1 the first, 2 the second
    QTest::addColumn<int>("expected");
    // Versions 20 to 39: 20 written whole, 16 against it, 37 whole again, then 38 and 39.
    QTest::newRow("nothing damaged") << 0 << 39;
    QTest::newRow("the first whole version damaged") << 1 << 39;
    QTest::newRow("the second whole version damaged") << 2 << 36;
}

// A version of many changes is written against the last one written whole,
// and a whole one is written again after so many: a damaged one costs the
// versions written against it, and no more.
void TestWorkingCopy::aDamagedWholeVersionCostsOnlyTheVersionsSince()
{
    QFETCH(int, damaged);
    QFETCH(int, expected);
    const QString list = path(u"Congresso.eve"_s);
    for (int n = 20; n <= 39; ++n)
        QVERIFY(WorkingCopy::Write(list, version(n), "v"));
    QByteArray bytes = readOwn(list);
    WorkingCopy::Remove(list);
    QCOMPARE(versionIn(bytes), 39);
    // The frames by their lengths; a whole version starts with the copy's mark.
    QList<qsizetype> wholes;
    for (qsizetype at = 4; at + 16 <= bytes.size();) {
        if (bytes.mid(at + 12, 4) == "VLMW")
            wholes.append(at);
        at += 12 + qFromBigEndian<quint32>(bytes.constData() + at);
    }
    QCOMPARE(wholes.size(), 2);
    if (damaged > 0) {
        const qsizetype at = wholes[damaged - 1] + 40;
        bytes[at] = char(bytes[at] ^ 0x20);
    }
    QCOMPARE(versionIn(bytes), expected);
}

namespace {

RowMerge::Changes bookingOf(const QString& seat)
{
    return RowMerge::Diff(RowList(QStringList{seat}),
                          RowList(QStringList{Rows::MakeBookingRow(seat, u"Rossi"_s, {})}),
                          Identity::SeatField);
}

// Runs what in a forked process, as the first process of a process id
// namespace of its own when asked; its exit status (77: could not be made so).
int inAnotherProcess(bool ownNamespace, const std::function<int()>& what)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (!ownNamespace)
            ::_exit(what());
        if (::unshare(CLONE_NEWPID) != 0)
            ::_exit(77);
        const pid_t first = ::fork();
        if (first == 0)
            ::_exit(::getpid() == 1 ? what() : 78);
        int status = 0;
        ::waitpid(first, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 79);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Has the next process made take this process id: the kernel's own setting,
// which only root may change.
bool nextProcessIdIs(pid_t pid)
{
    QFile next(u"/proc/sys/kernel/ns_last_pid"_s);
    return next.open(QIODevice::WriteOnly) && next.write(QByteArray::number(pid - 1)) > 0;
}

} // namespace

void TestWorkingCopy::aRestartedDeskGetsItsCopyBackWhateverItsProcessId_data()
{
    QTest::addColumn<bool>("sameProcessId");
    QTest::newRow("restarted with the process id of the desk that stopped") << true;
    QTest::newRow("stopped while first of a process id namespace") << false;
}

// A copy is known as left behind by whether its program still holds it,
// never by its process id: the next program may get the same id (a kiosk
// restarted after a power cut), and a desk in a container is process 1.
void TestWorkingCopy::aRestartedDeskGetsItsCopyBackWhateverItsProcessId()
{
    QFETCH(bool, sameProcessId);
    const QString list = path(u"Congresso.eve"_s);
    const RowMerge::Changes changes = bookingOf(u"A1"_s);
    int pipeEnds[2];
    QVERIFY(::pipe(pipeEnds) == 0);
    // The desk that stops, leaving its copy: it tells its process id.
    const int stopped = inAnotherProcess(!sameProcessId, [&] {
        const qint64 pid = ::getpid();
        (void)!::write(pipeEnds[1], &pid, sizeof pid);
        return WorkingCopy::Write(list, changes, "1 2 3") ? 0 : 1;
    });
    qint64 deadPid = 0;
    QCOMPARE(::read(pipeEnds[0], &deadPid, sizeof deadPid), qint64(sizeof deadPid));
    if (stopped == 77)
        QSKIP("a process id namespace cannot be made here");
    QCOMPARE(stopped, 0);
    if (!sameProcessId) {
        // Whoever looks from outside the namespace sees process 1 running.
        QCOMPARE(deadPid, 1);
        const QList<WorkingCopy::Copy> left = WorkingCopy::Abandoned(list);
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().process.pid, 1);
        QCOMPARE(left.first().changes.count(), 1);
    } else {
        if (::geteuid() != 0)
            QSKIP("only root may choose the next process id");
        // The restarted desk gets the same process id, finds the copy, and
        // keeps its own beside it.
        int restarted = -1;
        // Other programs starting meanwhile (a busy test run) may take the id first.
        for (int attempt = 0; attempt < 200 && (restarted == -1 || restarted == 3); ++attempt) {
            if (!nextProcessIdIs(pid_t(deadPid)))
                QSKIP("the next process id cannot be chosen here");
            restarted = inAnotherProcess(false, [&] {
                if (::getpid() != deadPid)
                    return 3; // another program took it first
                const QList<WorkingCopy::Copy> left = WorkingCopy::Abandoned(list);
                if (left.size() != 1 || left.first().process.pid != deadPid ||
                    left.first().changes.count() != 1)
                    return 1;
                if (!WorkingCopy::Write(list, bookingOf(u"A2"_s), "1 2 3") ||
                    !QFile::exists(left.first().path) || WorkingCopy::OwnPath(list) == left.first().path)
                    return 2;
                return 0;
            });
        }
        if (restarted == 3)
            QSKIP("other programs took the process id each time");
        QCOMPARE(restarted, 0);
    }
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    // A desk at work in a namespace of its own is never taken for one gone.
    if (!sameProcessId) {
        for (const WorkingCopy::Copy& copy : WorkingCopy::Abandoned(list))
            WorkingCopy::Discard(copy);
        int ready[2];
        int stop[2];
        QVERIFY(::pipe(ready) == 0 && ::pipe(stop) == 0);
        const pid_t runner = ::fork();
        if (runner == 0) {
            ::close(stop[1]);
            ::_exit(inAnotherProcess(true, [&] {
                const char done = WorkingCopy::Write(list, changes, "1 2 3") ? 'y' : 'n';
                (void)!::write(ready[1], &done, 1);
                char any;
                (void)!::read(stop[0], &any, 1);
                return 0;
            }));
        }
        ::close(stop[0]);
        char done = 'n';
        QCOMPARE(::read(ready[0], &done, 1), qint64(1));
        QCOMPARE(done, 'y');
        QVERIFY(WorkingCopy::Abandoned(list).isEmpty());
        QCOMPARE(WorkingCopy::HeldOf(list, "A1", Identity::SeatField).size(), 1);
        ::close(stop[1]);
        ::waitpid(runner, nullptr, 0);
        QCOMPARE(WorkingCopy::Abandoned(list).size(), 1);
        ::close(ready[0]);
        ::close(ready[1]);
    }
}

// Another desk with a large copy books one more seat: a look at its holds
// reads what its copy gained, not the copy again.
void TestWorkingCopy::anotherDesksCopyIsReadOnlyWhereItChanged()
{
    if (bytesRead() < 0)
        QSKIP("this system does not count the bytes a process reads");
    const QString list = path(u"Congresso.eve"_s);
    QStringList seats;
    QStringList booked;
    for (int k = 1; k <= 40000; ++k) {
        seats.append(u"Posto %1"_s.arg(k));
        booked.append(Rows::MakeBookingRow(seats.last(), u"Persona %1"_s.arg(k), u"333"_s));
    }
    QList<QByteArray> records =
        WorkingCopy::Records(RowMerge::Diff(RowList(seats), RowList(booked), Identity::SeatField));
    QCOMPARE(records.size(), 40000);
    QStringList rebooked = booked;
    rebooked[6] = Rows::MakeBookingRow(seats[6], u"Bianchi"_s, u"444"_s);
    QList<QByteArray> next = records;
    next[6] = WorkingCopy::Records(RowMerge::Diff(RowList(seats), RowList(rebooked), Identity::SeatField))[6];
    Desk desk({[&] { return WorkingCopy::WriteRecords(list, Identity::SeatField, records, "v"); },
               [&] { return WorkingCopy::WriteRecords(list, Identity::SeatField, next, "v"); }});
    QVERIFY(desk.done());
    const auto heldRow = [&list](const QString& seat) {
        const QList<WorkingCopy::Held> held = WorkingCopy::HeldOf(list, seat.toLatin1(), Identity::SeatField);
        return held.size() == 1 && held.first().after ? Rows::SplitBookingRow(*held.first().after).person
                                                      : QString();
    };
    qint64 before = bytesRead();
    QCOMPARE(heldRow(u"Posto 7"_s), u"Persona 7"_s);
    const qint64 whole = bytesRead() - before;
    QVERIFY2(whole > 5 * 1024 * 1024, qPrintable(QString::number(whole)));
    before = bytesRead();
    QCOMPARE(heldRow(u"Posto 8"_s), u"Persona 8"_s);
    QVERIFY2(bytesRead() - before < 64 * 1024, qPrintable(QString::number(bytesRead() - before)));
    QVERIFY(desk.next());
    before = bytesRead();
    QCOMPARE(heldRow(u"Posto 7"_s), u"Bianchi"_s);
    QVERIFY2(bytesRead() - before < whole / 20, qPrintable(QString::number(bytesRead() - before)));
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
        QVERIFY(::rename(QFile::encodeName(other.fileName()).constData(),
                         QFile::encodeName(own).constData()) == 0);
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
            WorkingCopy::Serialize({QString(), Workstation::HostName(), Workstation::Self(), {}, "v", version(40)})
                .size();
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
