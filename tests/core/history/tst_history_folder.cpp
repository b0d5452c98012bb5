/*
 * Books seats on a real list in a temporary folder, as several desks would, and checks what a
 * FolderReader then lists against the rows on disk. Saves go through book(), which can stop after
 * a given step as a kill would, or through desk processes that are killed or run side by side.
 * Other tests cut, flip, link or remove the history files beside the list and read again. listed()
 * turns entries into short strings to compare, while replayMatchesList() replays them on the first
 * rows. init() starts each test and data row from a fresh folder.
 */
#include "HistorySaves.h"

#include "core/history/HistoryFrames.h"
#include "core/history/HistoryRecords.h"
#include "support/SideFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <set>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using History::FolderReader;
using Outcome = HistorySave::Outcome;

// The history files beside a list: a change is listed if and only if it is
// in the saved list, whenever a desk is killed, however many desks save at
// once, whatever stands in the files' place; the history follows the list.
class TestHistoryFolder : public QObject {
    Q_OBJECT
private slots:
    void init();
    void savesThatNeverLandedAreNeverShown_data();
    void savesThatNeverLandedAreNeverShown();
    void theSameChangeSavedAgainAfterAKillIsListedOnce();
    void killedDesksLeaveEntriesAndListsInStep();
    void desksSavingAtOnceKeepEveryChangeOnce_data();
    void desksSavingAtOnceKeepEveryChangeOnce();
    void hostileFilesCostNothingElse_data();
    void hostileFilesCostNothingElse();
    void aHugeHoleIsPassedOver();
    void readingInStretchesFindsWhatReadingAloneFinds();
    void aWholeListOperationReadsBackWhole();
    void aLostSealIsMadeGoodByTheRows();
    void aCopiedFolderKeepsItsHistory();
    void theListTakesItsHistoryWhenDeleted();
    void aReaderFollowsOtherDesksSaves();
    void aLookFindsSeatsAndPersons_data();
    void aLookFindsSeatsAndPersons();

private:
    QString list() const { return m_dir->filePath(u"Gita.eve"_s); }
    // Books seat to person on the list as it stands, as desk.
    HistorySave::Result book(const QString& host, const QString& seat, const QString& person,
                             int stopAfter = 0);
    // Made anew by init(); the old folder is deleted with its files when the pointer is replaced,
    // so no history passes from one test to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// VELMORA_LONG_RUN=n runs n times as many rounds and kills.
int rounds(int base)
{
    // Unset or not a number reads as 0, and max makes that 1, so the base count is the least that
    // runs. With the variable at 4, rounds(25) gives 100.
    return base * std::max(1, qEnvironmentVariableIntValue("VELMORA_LONG_RUN"));
}

// Free seats from "Posto 1" up, so the row at index i is "Posto i+1"; tests that pick a row by
// index count on this.
QStringList seats(int count)
{
    QStringList rows;
    for (int k = 1; k <= count; ++k)
        rows << u"Posto %1"_s.arg(k);
    return rows;
}

// Each entry as "host seat person-after", newest first.
QStringList listed(FolderReader& reader)
{
    // Only the first seat of an entry is shown, which is enough for the one-seat bookings compared
    // here. A seat with no row after the change shows "-" as its person.
    QStringList out;
    for (const History::Item& item : ListedItems(reader)) {
        const History::Seat& seat = item.entry.seats.front();
        out << u"%1 %2 %3"_s.arg(item.save.host, SeatOf(item.entry),
                                 seat.after ? History::FieldsOf(*seat.after).person : u"-"_s);
    }
    return out;
}

// Where each frame of a history file starts, and its type.
std::vector<std::pair<qint64, History::Frames::Type>> framesOf(const QString& path)
{
    // Steps from frame to frame by the length each head gives, starting after the file's magic. It
    // stops at the first head that yields no length and does not look for a later frame, so the
    // tests take the offsets before they do harm. Each offset is that of the head; the type is the
    // first byte of the body behind it.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<std::pair<qint64, History::Frames::Type>> frames;
    qint64 at = History::Frames::FileMagicSize;
    while (at + History::Frames::FrameHead <= bytes.size()) {
        const std::optional<quint32> length = History::Frames::BodyLength(QByteArrayView(bytes).sliced(at));
        if (!length)
            break;
        frames.emplace_back(at, History::Frames::Type(quint8(bytes[at + History::Frames::FrameHead])));
        at += History::Frames::FrameHead + *length;
    }
    return frames;
}

bool flipByte(const QString& path, qint64 at)
{
    // The file keeps its length and one byte changes for certain, as XOR with a value other than 0
    // never gives the same byte back. Reading moves the position on by one, hence the second seek
    // before writing.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(at))
        return false;
    char byte = 0;
    if (!file.getChar(&byte) || !file.seek(at))
        return false;
    return file.putChar(char(byte ^ 0x5A));
}

// Replays the entries, oldest first, on the rows the list had at first: each
// entry must find its seat as its row before says, and the rows they leave
// must be the list's. Every change saved is then listed, in the order the
// saves landed, and nothing that did not land.
void replayMatchesList(FolderReader& reader, const QStringList& initial, const QString& path)
{
    // The rows as the replay has them so far, by seat name, so the order of rows on disk does not
    // matter to it.
    std::map<QString, QString> rows;
    for (const QString& row : initial)
        rows[Rows::SplitBookingRow(row).seat] = row;
    // Items come newest first, and a replay needs them oldest first: an entry's row before is the
    // row the entry ahead of it left.
    std::vector<History::Item> items = ListedItems(reader);
    QCOMPARE(qsizetype(items.size()), reader.count());
    std::reverse(items.begin(), items.end());
    for (const History::Item& item : items) {
        for (const History::Seat& seat : item.entry.seats) {
            // The name serves the failure message as well, so it is taken from whichever row is
            // there. Only changes to seats that stay in the list can be replayed: both the row
            // before and the row after must exist, which holds for bookings.
            const QString name = History::FieldsOf(seat.before ? *seat.before : *seat.after).seat;
            QVERIFY2(seat.before, qPrintable(name));
            // A lost, doubled or misplaced entry shows here. If Rossi's booking of a seat were
            // missing, the next entry for that seat would say Rossi before while the replay still
            // had the seat free.
            QCOMPARE(Rows::Trim(rows[name]), Rows::Trim(seat.before->text()));
            rows[name] = seat.after->text();
        }
    }
    const RowList onDisk = *Rows::LoadRows(path);
    // The counts must agree first; then each row on disk is looked up by its seat. An entry
    // missing at the very end of the history breaks no later entry and is caught only by this
    // comparison.
    QCOMPARE(onDisk.count(), int(rows.size()));
    for (int i = 0; i < onDisk.count(); ++i)
        QCOMPARE(Rows::Trim(rows[Rows::SplitBookingRow(onDisk.at(i)).seat]), onDisk.at(i));
}

} // namespace

void TestHistoryFolder::init()
{
    // Qt Test calls init() before each test function and before each row of its data, so every row
    // starts with no history at all.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(Rows::SaveRows(list(), seats(5)));
}

HistorySave::Result TestHistoryFolder::book(const QString& host, const QString& seat, const QString& person,
                                            int stopAfter)
{
    // The base is the list as the desk loaded it, and the shown rows are its copy with the change.
    // The save gets both, so it can tell what this desk changed.
    const RowList base = *Rows::LoadRows(list());
    RowList shown = base;
    // A seat that is not in the list leaves the shown rows equal to the base, and the save is made
    // all the same. A person already on the seat is replaced without a question.
    for (int i = 0; i < shown.count(); ++i)
        if (Rows::SplitBookingRow(shown.at(i)).seat == seat) {
            shown.select(i);
            shown.replaceSelected(Rows::MakeBookingRow(seat, person, QString()));
        }
    HistorySave save{list(), {host, u"utente"_s}};
    // 0 lets the save run to its end. 1 stops it once its entries are written, 2 once it is
    // pending in the seal, and 3 after the list's rename.
    save.stopAfter = stopAfter;
    return save.save(base, shown);
}

void TestHistoryFolder::savesThatNeverLandedAreNeverShown_data()
{
    QTest::addColumn<int>("stopAfter");
    QTest::addColumn<bool>("landed");
    // The rename of the list decides: stopped at 1 or 2 the old rows still stand and the save must
    // not show, stopped at 3 the new rows are in place and it must.
    QTest::newRow("killed once its entries were written") << 1 << false;
    QTest::newRow("killed once pending in the seal") << 2 << false;
    QTest::newRow("killed after the list's rename") << 3 << true;
}

void TestHistoryFolder::savesThatNeverLandedAreNeverShown()
{
    QFETCH(int, stopAfter);
    QFETCH(bool, landed);
    // Kept as the parent the third save must name when the second one did not land.
    const quint64 a = book(u"A"_s, u"Posto 1"_s, u"Rossi"_s).pending.stamp.id;
    const HistorySave::Result stopped = book(u"B"_s, u"Posto 2"_s, u"Bianchi"_s, stopAfter);
    QCOMPARE(stopped.outcome, Outcome::Stopped);
    const QStringList before = landed ? QStringList{u"B Posto 2 Bianchi"_s, u"A Posto 1 Rossi"_s}
                                      : QStringList{u"A Posto 1 Rossi"_s};
    {
        // False says this is not a seat list; the reader must judge the stopped save with no help
        // from a later one.
        FolderReader reader(list(), false);
        QCOMPARE(listed(reader), before);
        // The row at index 1 is Posto 2, the one B tried to book, so the list itself confirms what
        // the history says.
        QCOMPARE(Rows::IsBooked(Rows::LoadRows(list())->at(1)), landed);
    }
    // The next save, by a third desk, follows the one that landed last.
    const HistorySave::Result next = book(u"C"_s, u"Posto 3"_s, u"Verdi"_s);
    QCOMPARE(next.outcome, Outcome::Saved);
    // Saves form a chain by their parents. Had C followed a save that never landed, the chain
    // would run through a change the list does not hold.
    QCOMPARE(next.pending.stamp.parent, landed ? stopped.pending.stamp.id : a);
    FolderReader reader(list(), false);
    QCOMPARE(listed(reader), QStringList{u"C Posto 3 Verdi"_s} + before);
    replayMatchesList(reader, seats(5), list());
    // What a stopped save leaves in the files is an ordinary state and does not count as damage.
    QVERIFY(reader.damage().isEmpty());
}

void TestHistoryFolder::theSameChangeSavedAgainAfterAKillIsListedOnce()
{
    // Stopped while pending, so the list still has Posto 1 free and the second booking makes the
    // very same change from the same rows.
    QCOMPARE(book(u"A"_s, u"Posto 1"_s, u"Rossi"_s, 2).outcome, Outcome::Stopped);
    // Taken back from the working copy after the restart, and saved again.
    QCOMPARE(book(u"A"_s, u"Posto 1"_s, u"Rossi"_s).outcome, Outcome::Saved);
    FolderReader reader(list(), false);
    QCOMPARE(listed(reader), QStringList{u"A Posto 1 Rossi"_s});
}

void TestHistoryFolder::killedDesksLeaveEntriesAndListsInStep()
{
    const int kills = rounds(25);
    QVERIFY(Rows::SaveRows(list(), seats(20)));
    for (int round = 0; round < kills; ++round) {
        QProcess desk;
        // The arguments are the list, the desk's host, how many saves to make and how many seats
        // to use. A million saves keep it busy until it is killed. Only three hosts take turns, K0
        // to K2, so from the fourth round on a desk goes on with the file a killed one left.
        desk.start(QStringLiteral(HISTORY_DESK), {list(), u"K%1"_s.arg(round % 3), u"1000000"_s, u"20"_s});
        QVERIFY(desk.waitForStarted());
        // Waits 5 to 64 ms, so that the kills fall at different steps of a save, or before the
        // first one. SIGKILL cannot be caught, so the desk has no chance to tidy up.
        QTest::qWait(5 + int(QRandomGenerator::global()->bounded(60)));
        ::kill(pid_t(desk.processId()), SIGKILL);
        QVERIFY(desk.waitForFinished());
        FolderReader reader(list(), false);
        // The history grows over the rounds, so the replay starts from the twenty free seats each
        // time and not from the rows of the last round.
        replayMatchesList(reader, seats(20), list());
        // A failed check inside the helper returns from the helper only; without this test the
        // loop would go on killing desks after a failure.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(u"after kill %1"_s.arg(round)));
    }
    // A desk of this process saves after them all: it follows the last that landed.
    QCOMPARE(book(u"Z"_s, u"Posto 20"_s, u"Ultimo"_s).outcome, Outcome::Saved);
    FolderReader reader(list(), false);
    replayMatchesList(reader, seats(20), list());
    QCOMPARE(listed(reader).front(), u"Z Posto 20 Ultimo"_s);
}

void TestHistoryFolder::desksSavingAtOnceKeepEveryChangeOnce_data()
{
    QTest::addColumn<int>("desks");
    QTest::newRow("two desks") << 2;
    QTest::newRow("three desks") << 3;
}

void TestHistoryFolder::desksSavingAtOnceKeepEveryChangeOnce()
{
    QFETCH(int, desks);
    const int saves = rounds(20);
    // Few seats: the desks book the same ones, contest them and save again.
    std::vector<std::unique_ptr<QProcess>> running;
    // Started one after the other without waiting, so that their saves overlap. The hosts are A, B
    // and, with three desks, C.
    for (int d = 0; d < desks; ++d) {
        running.push_back(std::make_unique<QProcess>());
        running.back()->start(QStringLiteral(HISTORY_DESK),
                              {list(), QString(QChar(u'A' + d)), QString::number(saves), u"5"_s});
    }
    for (auto& desk : running) {
        // Up to four minutes for each desk, as they hold one another up on the same five seats. An
        // exit code other than 0 fails the test before the history is read.
        QVERIFY(desk->waitForFinished(240000));
        QCOMPARE(desk->exitCode(), 0);
    }
    FolderReader reader(list(), false);
    replayMatchesList(reader, seats(5), list());
    // Every desk's every save is there once; each desk's in the order it made them.
    std::map<QString, int> lastRound;
    std::set<QString> seen;
    std::vector<History::Item> items = ListedItems(reader);
    std::reverse(items.begin(), items.end());
    for (const History::Item& item : items) {
        // A desk gives each of its saves a person of its own with the round after the first dash,
        // so "x-7" is round 7. The name alone then tells a change listed twice.
        const QString person = History::FieldsOf(*item.entry.seats.front().after).person;
        QVERIFY2(seen.insert(person).second, qPrintable(person));
        const int round = person.section(u'-', 1).toInt();
        // Within one host the rounds must rise strictly. Between hosts no order is asked, since
        // that depends on which save landed first.
        QVERIFY(!lastRound.count(item.save.host) || lastRound[item.save.host] < round);
        lastRound[item.save.host] = round;
    }
    // No name came twice, so the size of the set is the number of entries: three desks with 20
    // saves each must give 60.
    QCOMPARE(int(seen.size()), desks * saves);
    // One history file for each desk, however often it saved.
    QCOMPARE(History::Folder::Files(list()).size(), desks);
    QVERIFY(reader.damage().isEmpty());
}

void TestHistoryFolder::hostileFilesCostNothingElse_data()
{
    QTest::addColumn<QString>("harm");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("damaged");
    const QStringList all{u"A Posto 4 Neri"_s, u"A Posto 3 Verdi"_s, u"B Posto 2 Bianchi"_s,
                          u"A Posto 1 Rossi"_s};
    // The lists run newest first: all[3] is the first save, Posto 1, and all[0] the last, Posto 4.
    // Harm to one save must cost that one and leave the others, both before and after it.
    const QStringList butTheFirst{all[0], all[1], all[2]};
    const QStringList butTheLast{all[1], all[2], all[3]};
    QTest::newRow("cut short in its last stamp") << u"cut stamp"_s << butTheLast << true;
    QTest::newRow("cut short in its last entry") << u"cut entry"_s << butTheLast << true;
    QTest::newRow("a bit flipped in an entry") << u"flip entry"_s << butTheFirst << true;
    QTest::newRow("a bit flipped in a save's stamp") << u"flip stamp"_s << butTheFirst << true;
    QTest::newRow("a bit flipped in the last save's stamp") << u"flip last stamp"_s << butTheLast << true;
    QTest::newRow("a frame head damaged") << u"flip head"_s << butTheFirst << true;
    QTest::newRow("garbage appended") << u"garbage"_s << all << true;
    // Only B's entry is left, since A's three were in the file that was replaced. The link leads
    // to that very file with its contents whole, so the row also shows that links are not
    // followed.
    QTest::newRow("a link in place of a desk's file") << u"link"_s << QStringList{all[2]} << true;
    QTest::newRow("a FIFO in place of a desk's file") << u"fifo"_s << QStringList{all[2]} << true;
    // Without a usable seal the entries are still in the desks' files, so all four are listed, but
    // the reader reports damage.
    QTest::newRow("a FIFO in place of the seal") << u"fifo seal"_s << all << true;
    QTest::newRow("a link in place of the seal") << u"link seal"_s << all << true;
}

void TestHistoryFolder::hostileFilesCostNothingElse()
{
    QFETCH(QString, harm);
    QFETCH(QStringList, expected);
    QFETCH(bool, damaged);
    QCOMPARE(book(u"A"_s, u"Posto 1"_s, u"Rossi"_s).outcome, Outcome::Saved);
    QCOMPARE(book(u"B"_s, u"Posto 2"_s, u"Bianchi"_s).outcome, Outcome::Saved);
    QCOMPARE(book(u"A"_s, u"Posto 3"_s, u"Verdi"_s).outcome, Outcome::Saved);
    QCOMPARE(book(u"A"_s, u"Posto 4"_s, u"Neri"_s).outcome, Outcome::Saved);
    const QString fileA = History::Folder::FilePath(list(), u"A"_s);
    const QString seal = History::Folder::SealPath(list());
    // Taken while the file is whole. Frames 0 and 1 are the stamp and entry of Posto 1, 2 and 3
    // those of Posto 3, 4 and 5 those of Posto 4; B's save is in its own file.
    const auto frames = framesOf(fileA);
    // A's saves: a stamp and an entry each; the first is Posto 1's.
    QCOMPARE(frames.size(), size_t(6));
    const QByteArray name = QFile::encodeName(fileA);
    if (harm == u"cut stamp") {
        // Ten bytes into the last stamp, which takes the entry behind it away too. The next case
        // keeps that stamp whole and cuts its entry.
        QVERIFY(::truncate(name.constData(), frames[4].first + 10) == 0);
    } else if (harm == u"cut entry") {
        QVERIFY(::truncate(name.constData(), frames[5].first + 30) == 0);
    } else if (harm == u"flip entry") {
        QVERIFY(flipByte(fileA, frames[1].first + 30));
    } else if (harm == u"flip stamp") {
        // The entry behind this stamp is untouched, yet it must go: without its stamp nothing
        // tells which save it belongs to.
        QVERIFY(flipByte(fileA, frames[0].first + 30));
    } else if (harm == u"flip last stamp") {
        QVERIFY(flipByte(fileA, frames[4].first + 30));
    } else if (harm == u"flip head") {
        // With the head of the first entry damaged its length cannot be relied on, and the reader
        // has to find the frames of Posto 3 and Posto 4 behind it all the same.
        QVERIFY(flipByte(fileA, frames[1].first + 5));
    } else if (harm == u"garbage") {
        QFile file(fileA);
        QVERIFY(file.open(QIODevice::Append));
        // 5304 bytes behind the last frame that belong to no save. The four saves before them are
        // whole, so nothing is lost.
        file.write(QByteArray(5000, '\xF1') + QByteArray("\xF1\xC5H\x1A", 4) + QByteArray(300, 'x'));
    } else if (harm == u"link" || harm == u"fifo") {
        // Moved away and not deleted, as its name must be free for the link or FIFO and the link
        // needs something to lead to. A plain open of a FIFO for reading waits for a writer, and
        // none ever comes here.
        QVERIFY(QFile::rename(fileA, m_dir->filePath(u"elsewhere"_s)));
        if (harm == u"link")
            QVERIFY(QFile::link(m_dir->filePath(u"elsewhere"_s), fileA));
        else
            QVERIFY(::mkfifo(name.constData(), 0600) == 0);
    } else if (harm == u"fifo seal" || harm == u"link seal") {
        QVERIFY(QFile::rename(seal, m_dir->filePath(u"elsewhere"_s)));
        if (harm == u"link seal")
            QVERIFY(QFile::link(m_dir->filePath(u"elsewhere"_s), seal));
        else
            QVERIFY(::mkfifo(QFile::encodeName(seal).constData(), 0600) == 0);
    }
    // Times both readings and the save between them, so that a long wait on what stands in a
    // file's place fails the test.
    QElapsedTimer timer;
    timer.start();
    {
        FolderReader reader(list(), false);
        QCOMPARE(listed(reader), expected);
        QCOMPARE(!reader.damage().isEmpty(), damaged);
    }
    // A desk saves on: its entries are listed after whatever harm stands.
    const HistorySave::Result next = book(u"C"_s, u"Posto 5"_s, u"Gialli"_s);
    QCOMPARE(next.outcome, Outcome::Saved);
    // Harm to A's file does not touch C, which writes a file of its own. Only the two seal cases
    // keep C's entries from being recorded.
    const bool sealBlocked = harm.endsWith(u"seal"_s);
    // With no seal to be written, the save goes on without its entries, and says so.
    QCOMPARE(next.pending.recorded, !sealBlocked);
    using Cause = History::WriteFailure::Cause;
    const Cause cause = harm == u"link seal"   ? Cause::Link
                        : harm == u"fifo seal" ? Cause::NotAFile
                                               : Cause::None;
    QCOMPARE(int(next.pending.failure.cause), int(cause));
    FolderReader reader(list(), false);
    // With the seal blocked the booking is in the list, as the outcome Saved says, but not in the
    // history; the older entries are listed in either case.
    QCOMPARE(listed(reader), (sealBlocked ? QStringList{} : QStringList{u"C Posto 5 Gialli"_s}) + expected);
    QVERIFY(timer.elapsed() < 20000);
}

void TestHistoryFolder::aHugeHoleIsPassedOver()
{
    QCOMPARE(book(u"A"_s, u"Posto 1"_s, u"Rossi"_s).outcome, Outcome::Saved);
    const QString fileA = History::Folder::FilePath(list(), u"A"_s);
    // Gigabytes of nothing after the first save, as a broken copy may leave.
    QFile file(fileA);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // 3 GiB, or 3221225472 bytes, which does not fit an int, hence the LL. On a file system with
    // sparse files the hole takes next to no space, but a reader going through it byte by byte
    // would take long.
    QVERIFY(file.resize(file.size() + 3LL * 1024 * 1024 * 1024));
    file.close();
    // The same desk, so this save goes into the same file behind the hole and can only be found by
    // getting past it.
    QCOMPARE(book(u"A"_s, u"Posto 2"_s, u"Bianchi"_s).outcome, Outcome::Saved);
    QElapsedTimer timer;
    timer.start();
    FolderReader reader(list(), false);
    QCOMPARE(listed(reader), (QStringList{u"A Posto 2 Bianchi"_s, u"A Posto 1 Rossi"_s}));
    QVERIFY(timer.elapsed() < 10000);
    QVERIFY(!reader.damage().isEmpty());
}

// Threads reading stretches of a file from sync marks of their own find the
// very frames, damage and all, a reading from the start finds.
void TestHistoryFolder::readingInStretchesFindsWhatReadingAloneFinds()
{
    // The 120 bookings go to A, B and C in turn, 40 each, and each takes a seat of its own, Posto
    // 1 to Posto 120.
    QVERIFY(Rows::SaveRows(list(), seats(300)));
    for (int k = 0; k < 120; ++k)
        QCOMPARE(book(QString(QChar(u'A' + k % 3)), u"Posto %1"_s.arg(k % 300 + 1), u"P%1"_s.arg(k)).outcome,
                 Outcome::Saved);
    const QString fileA = History::Folder::FilePath(list(), u"A"_s);
    const auto frames = framesOf(fileA);
    // With a stamp and an entry for each save, frame 10 is the stamp of A's sixth save and frame
    // 31 the entry of its sixteenth. Two entries are lost, and the booking after the garbage adds
    // one: 120 - 2 + 1 = 119.
    QVERIFY(flipByte(fileA, frames[10].first + 3));
    QVERIFY(flipByte(fileA, frames[31].first + 40));
    QFile file(fileA);
    QVERIFY(file.open(QIODevice::Append));
    file.write(QByteArray(700, '\xF1'));
    file.close();
    QCOMPARE(book(u"A"_s, u"Posto 299"_s, u"Ultimo"_s).outcome, Outcome::Saved);
    // The stretch is set for the class, not for one reader, so it goes back to 0 as soon as the
    // reader is built, or later readers would get it too. The pair holds copies, as the reader is
    // gone when the lambda returns.
    const auto read = [this](qint64 stretch) {
        FolderReader::SetStretchForTesting(stretch);
        FolderReader reader(list(), false);
        FolderReader::SetStretchForTesting(0);
        return std::make_pair(listed(reader), reader.damage());
    };
    const auto alone = read(0);
    QCOMPARE(alone.first.size(), 119);
    QVERIFY(!alone.second.isEmpty());
    // Sizes that are far apart and no multiples of 97, so that the borders fall at different
    // places in the frames and in the damage. The damage must be counted alike, with none counted
    // twice where two stretches meet.
    for (const qint64 stretch : {97, 256, 1000, 4096}) {
        const auto inStretches = read(stretch);
        QCOMPARE(inStretches.first, alone.first);
        QCOMPARE(inStretches.second.stretches, alone.second.stretches);
        QCOMPARE(inStretches.second.bytes, alone.second.bytes);
        QCOMPARE(inStretches.second.entriesMissing, alone.second.entriesMissing);
    }
}

void TestHistoryFolder::aWholeListOperationReadsBackWhole()
{
    QVERIFY(Rows::SaveRows(list(), seats(20000)));
    QCOMPARE(book(u"A"_s, u"Posto 7"_s, u"Rossi"_s).outcome, Outcome::Saved);
    const RowList base = *Rows::LoadRows(list());
    HistorySave clear{list(), {u"A"_s, u"utente"_s}};
    // The operation and the empty list make this one change of the whole list: one entry with
    // 20000 seats instead of 20000 entries.
    clear.operation = History::Operation::Clear;
    QCOMPARE(clear.save(base, RowList()).outcome, Outcome::Saved);
    QCOMPARE(book(u"B"_s, u"Posto 1"_s, u"Nessuno"_s).outcome, Outcome::Saved); // nothing left to book
    QVERIFY(Rows::SaveRows(list(), QStringList{}));
    {
        FolderReader reader(list(), false);
        // A's booking of Posto 7 and the clear. B's save found no row to change, so it adds no
        // entry.
        QCOMPARE(reader.count(), 2);
        const std::optional<History::Item> cleared = reader.at(0);
        QVERIFY(cleared);
        QCOMPARE(cleared->entry.kind, History::Kind::Cleared);
        QCOMPARE(cleared->entry.seats.size(), size_t(20000));
        // Index 6 is Posto 7, and its row before holds the booking made just ahead of the clear.
        // Positions count from 0, so the last of the 20000 seats is at 19999.
        QCOMPARE(cleared->entry.seats[6].before->text(),
                 Rows::Trim(Rows::MakeBookingRow(u"Posto 7"_s, u"Rossi"_s, {})));
        QCOMPARE(cleared->entry.seats[19999].position, 19999);
    }
    // A bit flipped in one of its parts: that entry goes, and nothing else.
    const auto frames = framesOf(History::Folder::FilePath(list(), u"A"_s));
    // An entry this large is spread over frames of type Part. Any one of them is enough to spoil
    // it, as it can no longer be put together whole.
    const auto part = std::find_if(frames.begin(), frames.end(),
                                   [](const auto& f) { return f.second == History::Frames::Type::Part; });
    QVERIFY(part != frames.end());
    QVERIFY(flipByte(History::Folder::FilePath(list(), u"A"_s), part->first + 100));
    FolderReader reader(list(), false);
    QCOMPARE(reader.count(), 1);
    QCOMPARE(reader.at(0)->entry.kind, History::Kind::Booked);
    // Counted by entries and not by parts or seats: one, though it held 20000 seats.
    QCOMPARE(reader.damage().entriesMissing, 1);
}

void TestHistoryFolder::aLostSealIsMadeGoodByTheRows()
{
    QCOMPARE(book(u"A"_s, u"Posto 1"_s, u"Rossi"_s).outcome, Outcome::Saved);
    QCOMPARE(book(u"B"_s, u"Posto 2"_s, u"Bianchi"_s).outcome, Outcome::Saved);
    // A save that never landed, for the rows to tell from those that did.
    QCOMPARE(book(u"B"_s, u"Posto 3"_s, u"Mai"_s, 1).outcome, Outcome::Stopped);
    QVERIFY(QFile::remove(History::Folder::SealPath(list())));
    const QStringList both{u"B Posto 2 Bianchi"_s, u"A Posto 1 Rossi"_s};
    {
        FolderReader reader(list(), false);
        QCOMPARE(listed(reader), both);
        QVERIFY(reader.damage().unsealed);
    }
    // The next save makes the seal anew: the reading after it reports no damage, and "Mai" stays
    // out.
    QCOMPARE(book(u"C"_s, u"Posto 4"_s, u"Verdi"_s).outcome, Outcome::Saved);
    FolderReader reader(list(), false);
    QCOMPARE(listed(reader), QStringList{u"C Posto 4 Verdi"_s} + both);
    QVERIFY(reader.damage().isEmpty());
}

void TestHistoryFolder::aCopiedFolderKeepsItsHistory()
{
    QCOMPARE(book(u"A"_s, u"Posto 1"_s, u"Rossi"_s).outcome, Outcome::Saved);
    QCOMPARE(book(u"B"_s, u"Posto 2"_s, u"Bianchi"_s).outcome, Outcome::Saved);
    // Copied to a stick whose file system gave the names in capitals.
    QTemporaryDir stick;
    // Copies whatever is in the folder, the list along with its history files and the seal, so the
    // names are changed alike.
    for (const QString& name : FolderEntries(m_dir->path())) {
        const QString copied = name == u"Gita.eve"_s ? u"GITA.EVE"_s : name.toUpper();
        QVERIFY(QFile::copy(m_dir->filePath(name), stick.filePath(copied)));
    }
    const QString copy = stick.filePath(u"GITA.EVE"_s);
    FolderReader reader(copy, false);
    QCOMPARE(listed(reader), (QStringList{u"B Posto 2 Bianchi"_s, u"A Posto 1 Rossi"_s}));
    QVERIFY(reader.damage().isEmpty());
    // Saved there, it goes on from the copy's history.
    const RowList base = *Rows::LoadRows(copy);
    RowList shown = base;
    // Index 2 is Posto 3, still free in the copy.
    shown.select(2);
    shown.replaceSelected(Rows::MakeBookingRow(u"Posto 3"_s, u"Verdi"_s, QString()));
    // The outer parentheses keep the commas inside the braces from being taken for the macro's
    // own.
    QCOMPARE((HistorySave{copy, {u"A"_s, u"utente"_s}}.save(base, shown).outcome), Outcome::Saved);
    FolderReader again(copy, false);
    QCOMPARE(listed(again).size(), 3);
    // One file for A and one for B. Had A's file in capitals been missed, a new one beside it
    // would make three.
    QCOMPARE(History::Folder::Files(copy).size(), 2); // A's file found whatever its letter case
}

void TestHistoryFolder::theListTakesItsHistoryWhenDeleted()
{
    QCOMPARE(book(u"A"_s, u"Posto 1"_s, u"Rossi"_s).outcome, Outcome::Saved);
    QCOMPARE(book(u"B"_s, u"Posto 2"_s, u"Bianchi"_s).outcome, Outcome::Saved);
    QVERIFY(QFile::remove(list()));
    // Works from the path alone, the list itself being gone already. The folder must then be
    // empty, the seal included.
    QVERIFY(History::Folder::RemoveBeside(list()));
    QCOMPARE(FolderEntries(m_dir->path()), QStringList());
    // A new list under the old name must start without the history of the one deleted.
    QVERIFY(Rows::SaveRows(list(), seats(5)));
    FolderReader reader(list(), false);
    QCOMPARE(reader.count(), 0);
}

void TestHistoryFolder::aReaderFollowsOtherDesksSaves()
{
    // Built before there is any history, so what it lists later can only come from refresh().
    FolderReader reader(list(), false);
    QCOMPARE(reader.count(), 0);
    QCOMPARE(book(u"A"_s, u"Posto 1"_s, u"Rossi"_s).outcome, Outcome::Saved);
    FolderReader::Change change = reader.refresh();
    QVERIFY(change.changed);
    QCOMPARE(reader.count(), 1);
    QCOMPARE(book(u"B"_s, u"Posto 2"_s, u"Bianchi"_s).outcome, Outcome::Saved);
    change = reader.refresh();
    QVERIFY(change.onlyAdded);
    QCOMPARE(change.added, 1);
    // A save that has not landed does not show; one whose list is in place does.
    QCOMPARE(book(u"C"_s, u"Posto 3"_s, u"Verdi"_s, 2).outcome, Outcome::Stopped);
    QVERIFY(!reader.refresh().changed);
    QCOMPARE(book(u"C"_s, u"Posto 3"_s, u"Verdi"_s, 3).outcome, Outcome::Stopped);
    change = reader.refresh();
    QVERIFY(change.onlyAdded);
    QCOMPARE(listed(reader),
             (QStringList{u"C Posto 3 Verdi"_s, u"B Posto 2 Bianchi"_s, u"A Posto 1 Rossi"_s}));
    // With nothing saved in between, a second look finds no change, so the entry is not reported
    // again.
    QVERIFY(!reader.refresh().changed);
}

void TestHistoryFolder::aLookFindsSeatsAndPersons_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    // Results are newest first. The clear is found by each seat that was in it, and 12 must not
    // find the booking of Posto 120.
    QTest::newRow("a seat's number finds that seat, not a longer one")
        << u"12"_s << QStringList{u"cleared"_s, u"A Posto 12 Verdi"_s, u"A Posto 12 Rossi"_s};
    QTest::newRow("a seat's whole name")
        << u"posto 120"_s << QStringList{u"cleared"_s, u"B Posto 120 Bianchi"_s};
    // Verdi's booking is found because Rossi was on the seat before it. The clear is not, as Posto
    // 12 was Verdi's by then.
    QTest::newRow("a person, in part, before or after")
        << u"ross"_s << QStringList{u"A Posto 12 Verdi"_s, u"A Posto 12 Rossi"_s};
    QTest::newRow("nothing") << u"Gialli"_s << QStringList{};
    // Spaces alone count as an empty text.
    QTest::newRow("empty finds all") << u"  "_s
                                     << QStringList{u"cleared"_s, u"A Posto 12 Verdi"_s,
                                                    u"B Posto 120 Bianchi"_s, u"A Posto 12 Rossi"_s};
}

void TestHistoryFolder::aLookFindsSeatsAndPersons()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    QVERIFY(Rows::SaveRows(list(), QStringList{u"Posto 12"_s, u"Posto 120"_s}));
    QCOMPARE(book(u"A"_s, u"Posto 12"_s, u"Rossi"_s).outcome, Outcome::Saved);
    QCOMPARE(book(u"B"_s, u"Posto 120"_s, u"Bianchi"_s).outcome, Outcome::Saved);
    QCOMPARE(book(u"A"_s, u"Posto 12"_s, u"Verdi"_s).outcome, Outcome::Saved);
    const RowList base = *Rows::LoadRows(list());
    HistorySave clear{list(), {u"A"_s, u"utente"_s}};
    clear.operation = History::Operation::Clear;
    QCOMPARE(clear.save(base, RowList()).outcome, Outcome::Saved);
    FolderReader reader(list(), false);
    QStringList seen;
    // The indexes are those at() takes, so each can be used as it comes.
    for (const qsizetype index : reader.matching(text)) {
        const History::Item item = *reader.at(index);
        // A clear leaves no row to name a person from, so it is told by its kind before any row
        // after is read.
        seen << (item.entry.kind == History::Kind::Cleared
                     ? u"cleared"_s
                     : u"%1 %2 %3"_s.arg(item.save.host, SeatOf(item.entry),
                                         History::FieldsOf(*item.entry.seats.front().after).person));
    }
    QCOMPARE(seen, found);
}

// Runs without a GUI, so the test needs no display.
QTEST_GUILESS_MAIN(TestHistoryFolder)
#include "tst_history_folder.moc"
