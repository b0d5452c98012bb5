/*
 * Runs one FolderList on a real file and plays the other desks by writing that file, or a working
 * copy beside it, behind its back. The screen's rows live in the tests: open() supplies them,
 * edited() changes them, and they are handed back to changed(), takeInChanges() and save(), so
 * each call must get the rows shown at that moment. When an update comes back, its rows replace
 * them. The helpers turn short notation into rows and back, which lets the tables state whole
 * lists as text.
 */
#include "core/files/FileStore.h"
#include "core/rows/Rows.h"
#include "core/sharing/Presence.h"
#include "core/sharing/WorkingCopy.h"
#include "core/store/FolderList.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// A list of the program folder as a screen holds it while other desks share
// the folder: other desks' saves taken in while it is open, its unsaved
// changes kept beside it and offered back after a crash, other desks'
// unsaved changes told as holds.
//
// Lists are written as rows separated by '|'; "A1=Rossi" is A1 booked to
// Rossi, as the booking dialog builds it.
class TestFolderList : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and before each row of a table, so every run
    // starts in an empty folder.
    void init();
    void takesInOtherDesksSaves_data();
    void takesInOtherDesksSaves();
    void afterTakingInASaveWritesWithoutMerging();
    void workingCopyFollowsTheScreen();
    void workingCopyOfALargeListHoldsEveryChange_data();
    void workingCopyOfALargeListHoldsEveryChange();
    void recoversChangesAStoppedProgramLeft_data();
    void recoversChangesAStoppedProgramLeft();
    void tellsOtherDesksHolds();

private:
    // The list, the saves of the other desks and the working copies all start from this path. The
    // file doesn't exist until a test writes it.
    QString file() const { return m_dir->filePath(u"Congresso.eve"_s); }
    void write(const QString& notation) const;
    // Replacing the pointer destroys the previous folder object, which removes that folder from
    // the disk.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// Splits at the first '=' of each part: in "A1=Rossi|A2" it stands at 2, so left(2) gives "A1" and
// mid(3) gives "Rossi", while "A2" has none and goes in as it is. Empty text returns early because
// split() would make one empty row of it.
QStringList rows(const QString& text)
{
    QStringList built;
    if (text.isEmpty())
        return built;
    for (const QString& part : text.split(u'|')) {
        const qsizetype eq = part.indexOf(u'=');
        built.append(eq < 0 ? part : Rows::MakeBookingRow(part.left(eq), part.mid(eq + 1), QString()));
    }
    return built;
}

// The way back from rows(), used to compare lists. Only seat and person come through for a booked
// row, and a row without a person is trimmed, so differences in spacing there don't count.
QString notation(const RowList& list)
{
    QStringList parts;
    for (const QString& row : list.toStrings()) {
        const Rows::BookingFields fields = Rows::SplitBookingRow(row);
        parts.append(fields.person.isEmpty() ? Rows::Trim(row) : fields.seat + u'=' + fields.person);
    }
    return parts.join(u'|');
}

// Edits as a screen makes them, on the rows it shows: "+X" appends X, "-n"
// removes row n, "n=P" books row n to P.
RowList edited(RowList shown, const QString& edits)
{
    if (edits.isEmpty())
        return shown;
    // Edits are split at spaces, so a name in them can't contain one. They apply in order, each to
    // the rows the previous one left, and rows count from 0: "1=Bianchi -2" on A1|A2|A3 gives
    // A1|A2=Bianchi.
    for (const QString& edit : edits.split(u' ')) {
        if (edit.startsWith(u'+')) {
            shown.append(Rows::MakeSeatRow(edit.mid(1)));
        } else if (edit.startsWith(u'-')) {
            shown.removeAt(edit.mid(1).toInt());
        } else {
            // The seat is read from the row itself, so a booking changes the person and keeps the
            // seat. "5000=" passes an empty person, which is how a booking is cancelled. The row
            // has to be selected first because replaceSelected() works on the selection.
            const int row = edit.section(u'=', 0, 0).toInt();
            shown.select(row);
            shown.replaceSelected(Rows::MakeBookingRow(Rows::SplitBookingRow(shown.at(row)).seat,
                                                       edit.section(u'=', 1), QString()));
        }
    }
    return shown;
}

// Gives the id of a process that has ended, to stand for a program that stopped.
qint64 endedProcess()
{
    // The child leaves through _exit(), which skips the exit handlers and output buffers it shares
    // by copy with the test. Waiting for it matters: until then the ended child stays in the
    // process table and its id could still pass for a live one.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace

void TestFolderList::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Saves past the FolderList under test, which is how another desk's save looks to it.
void TestFolderList::write(const QString& notation) const
{
    QVERIFY(Rows::SaveRows(file(), rows(notation)));
}

void TestFolderList::takesInOtherDesksSaves_data()
{
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("edits"); // this screen's, not saved
    QTest::addColumn<QString>("savedElsewhere");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("contested");

    QTest::newRow("bookings, nothing changed here") << "A1|A2|A3"
                                                    << ""
                                                    << "A1=Bianchi|A2|A3=Neri"
                                                    << "A1=Bianchi|A2|A3=Neri" << 0;
    // Different seats were touched on the two sides, so both bookings stand and nothing is
    // contested.
    QTest::newRow("bookings beside a booking here") << "A1|A2|A3"
                                                    << "1=Rossi"
                                                    << "A1=Bianchi|A2|A3"
                                                    << "A1=Bianchi|A2=Rossi|A3" << 0;
    // Both sides added at the end: the seats already saved come first, and this screen's M1
    // follows them.
    QTest::newRow("seats added there, one added here") << "A1|A2"
                                                       << "+M1"
                                                       << "A1|A2|T1|T2"
                                                       << "A1|A2|T1|T2|M1" << 0;
    // Changes follow the seat, not the row number. A3 is row 2 when booked here, but row 1 once A2
    // is gone; going by number would lose the booking or give it to another row.
    QTest::newRow("a seat deleted there, its neighbour booked here") << "A1|A2|A3"
                                                                     << "2=Rossi"
                                                                     << "A1|A3"
                                                                     << "A1|A3=Rossi" << 0;
    QTest::newRow("a seat deleted here, another booked there") << "A1|A2|A3"
                                                               << "-0"
                                                               << "A1|A2|A3=Neri"
                                                               << "A2|A3=Neri" << 0;
    // Only the seat that both sides booked is contested, and the saved Bianchi is shown. Verdi's
    // booking of A1 stays, since nobody else touched that seat.
    QTest::newRow("the same seat booked on both: theirs is shown") << "A1|A2|A3"
                                                                   << "1=Rossi 0=Verdi"
                                                                   << "A1|A2=Bianchi|A3"
                                                                   << "A1=Verdi|A2=Bianchi|A3" << 1;
    // The deletion wins over the unsaved booking. The lost booking counts as contested, so it
    // doesn't vanish unannounced.
    QTest::newRow("booked here, deleted there") << "A1|A2"
                                                << "1=Rossi"
                                                << "A1"
                                                << "A1" << 1;
}

void TestFolderList::takesInOtherDesksSaves()
{
    QFETCH(QString, opened);
    QFETCH(QString, edits);
    QFETCH(QString, savedElsewhere);
    QFETCH(QString, shown);
    QFETCH(int, contested);
    write(opened);
    FolderList list(SharedList::Kind::Event, file());
    const SharedList::Opened open = list.open();
    QCOMPARE(open.status, SharedList::Opened::Status::Loaded);
    const RowList mine = edited(open.rows, edits);
    list.changed(mine);
    // This screen's own unsaved edits are no reason for an update; only a save by someone else is.
    QVERIFY(!list.takeInChanges(mine)); // nothing saved elsewhere yet

    write(savedElsewhere);
    const std::optional<SharedList::Update> update = list.takeInChanges(mine);
    QVERIFY(update);
    QCOMPARE(notation(update->rows), shown);
    QCOMPARE(update->contested.size(), contested);
    // The base becomes what the other desk saved, not the merged rows. In the row with a booking
    // on both sides, A2=Rossi is therefore still an unsaved change against A1=Bianchi|A2|A3.
    QCOMPARE(notation(list.loaded()), notation(RowList(rows(savedElsewhere))));
    QVERIFY(!list.takeInChanges(update->rows)); // taken in once
}

// The other desk's booking is already in the rows and in the base, so the save ends as a plain
// Saved, and the file holds both bookings.
void TestFolderList::afterTakingInASaveWritesWithoutMerging()
{
    write(u"A1|A2"_s);
    FolderList list(SharedList::Kind::Event, file());
    const RowList mine = edited(list.open().rows, u"0=Rossi"_s);
    write(u"A1|A2=Bianchi"_s);
    const std::optional<SharedList::Update> update = list.takeInChanges(mine);
    QVERIFY(update);
    QCOMPARE(int(list.save(update->rows, {}).outcome), int(SharedSave::Outcome::Saved));
    QCOMPARE(notation(*Rows::LoadRows(file())), u"A1=Rossi|A2=Bianchi"_s);
}

void TestFolderList::workingCopyFollowsTheScreen()
{
    write(u"A1|A2"_s);
    // Asked for by path, so that the test can watch the copy appear and vanish without going
    // through the list.
    const QString copy = WorkingCopy::OwnPath(file());
    {
        // The inner block ends the list's life before the file is read for the last time.
        FolderList list(SharedList::Kind::Event, file());
        const RowList loaded = list.open().rows;
        QVERIFY(!QFile::exists(copy));
        const RowList booked = edited(loaded, u"0=Rossi"_s);
        list.changed(booked);
        QVERIFY(QFile::exists(copy));
        list.changed(loaded); // the booking undone: nothing left to keep
        QVERIFY(!QFile::exists(copy));
        list.changed(booked);
        // Once saved, the booking is in the file itself and the copy has nothing left to protect.
        QCOMPARE(int(list.save(booked, {}).outcome), int(SharedSave::Outcome::Saved));
        QVERIFY(!QFile::exists(copy));
        list.changed(edited(booked, u"+A3"_s));
        QVERIFY(QFile::exists(copy));
        list.close(); // the changes given up
        QVERIFY(!QFile::exists(copy));
    }
    // Closing gave up A3 without writing it, so the file still holds what the save put there.
    QCOMPARE(notation(*Rows::LoadRows(file())), u"A1=Rossi|A2"_s);
}

void TestFolderList::workingCopyOfALargeListHoldsEveryChange_data()
{
    // The rename comes either before the first booking or only at the end, so the kept changes are
    // tried from both starting points.
    QTest::addColumn<bool>("renamedFirst");
    QTest::newRow("booked seats first") << false;
    QTest::newRow("a seat renamed first") << true;
}

// A large list keeps the change of each booked seat from one booking to the
// next: what the copy holds must still be exactly the screen's changes as
// seats are booked, rebooked, cancelled back, and one of two rows of a name
// or a renamed seat comes in between.
void TestFolderList::workingCopyOfALargeListHoldsEveryChange()
{
    QFETCH(bool, renamedFirst);
    QStringList seats;
    for (int i = 1; i <= 10000; ++i)
        seats.append(u"Posto %1"_s.arg(i));
    // Row 7000 would be "Posto 7001"; now it has the same name as row 0. The steps below book and
    // cancel both rows, so a change found by name alone could land on the wrong one.
    seats[7000] = u"Posto 1"_s; // a name that stands twice
    QVERIFY(Rows::SaveRows(file(), seats));
    FolderList list(SharedList::Kind::Event, file());
    const RowList loaded = list.open().rows;
    // Reads the copy back from disk and applies its changes to the rows as loaded, which must give
    // the screen's rows. The loaded rows stay the right base because this test never saves. A copy
    // that is missing or can't be parsed counts as a mismatch.
    const auto copyMatches = [&](const RowList& shown) {
        const std::optional<QByteArray> bytes = FileStore::ReadAll(WorkingCopy::OwnPath(file()), 1 << 26);
        if (!bytes)
            return false;
        const std::optional<WorkingCopy::Copy> copy = WorkingCopy::Parse(*bytes);
        return copy && SharedSave::SameRows(RowMerge::Apply(copy->changes, loaded).rows, shown);
    };
    RowList shown = loaded;
    if (renamedFirst) {
        shown.select(30);
        shown.replaceSelected(Rows::MakeBookingRow(u"Loggia"_s, u"Viola"_s, {}));
        list.changed(shown);
        QVERIFY(copyMatches(shown));
    }
    const QStringList steps{u"10=Rossi"_s, u"5000=Bianchi"_s, u"10=Verdi"_s, u"9999=Neri"_s, u"5000="_s,
                            u"0=Gialli"_s, u"7000=Blu"_s,     u"7000="_s,    u"0="_s};
    // Edits pile up from step to step, and the copy is checked after each one, so a failure names
    // the step where it first went wrong. Row 10 goes from Rossi to Verdi, which must replace the
    // earlier change rather than add to it.
    for (const QString& step : steps) {
        shown = edited(shown, step);
        list.changed(shown);
        QVERIFY2(copyMatches(shown), qPrintable(step));
    }
    // Row 20 gets a new seat name as well as a person, while the bookings of rows 10 and 9999 are
    // still being kept.
    shown.select(20);
    shown.replaceSelected(Rows::MakeBookingRow(u"Palco"_s, u"Rossi"_s, {})); // renamed
    list.changed(shown);
    QVERIFY(copyMatches(shown));
}

void TestFolderList::recoversChangesAStoppedProgramLeft_data()
{
    QTest::addColumn<QString>("savedMeanwhile"); // by another desk, after the crash
    QTest::addColumn<QString>("recovered");
    QTest::addColumn<int>("contested");
    QTest::newRow("nothing saved since") << "A1|A2|A3"
                                         << "A1=Rossi|A2|A3|Nuovo" << 0;
    QTest::newRow("another seat booked since") << "A1|A2|A3=Neri"
                                               << "A1=Rossi|A2|A3=Neri|Nuovo" << 0;
    // The saved Neri wins A1 and Rossi's booking is reported as contested, but the added seat
    // doesn't depend on it and is still recovered.
    QTest::newRow("the same seat booked since") << "A1=Neri|A2|A3"
                                                << "A1=Neri|A2|A3|Nuovo" << 1;
}

// A program booked A1 and added a seat, then stopped without saving.
void TestFolderList::recoversChangesAStoppedProgramLeft()
{
    QFETCH(QString, savedMeanwhile);
    QFETCH(QString, recovered);
    QFETCH(int, contested);
    write(u"A1|A2|A3"_s);
    WorkingCopy::Copy left;
    // A process id means something only on the machine that gave it out, so the copy carries this
    // host's name together with an id that has ended.
    left.host = Presence::HostName();
    left.process.pid = endedProcess();
    left.written = QDateTime::currentDateTime();
    // Rows are matched by seat, so A1 becoming A1=Rossi is one change and the new seat another:
    // the 2 expected of changedRows below.
    left.changes = RowMerge::Diff(RowList(rows(u"A1|A2|A3"_s)), RowList(rows(u"A1=Rossi|A2|A3|Nuovo"_s)),
                                  RowMerge::Identity::SeatField);
    // A name different from this program's own copy, since the test later expects this file gone
    // and the own copy present.
    const QString leftPath = FileStore::SideFilePath(file(), u"-0dead0.w");
    {
        // The block closes the file, so its bytes are on disk before the list looks for it.
        QFile copy(leftPath);
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(WorkingCopy::Serialize(left));
    }
    write(savedMeanwhile);

    FolderList list(SharedList::Kind::Event, file());
    const SharedList::Opened opened = list.open();
    const QList<SharedList::Recovery> found = list.recoverable();
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().changedRows, 2);
    const SharedList::Update update = list.recover(found.first(), opened.rows);
    QCOMPARE(notation(update.rows), recovered);
    QCOMPARE(update.contested.size(), contested);
    // Taken over as this program's own unsaved changes.
    QVERIFY(!QFile::exists(leftPath));
    QVERIFY(QFile::exists(WorkingCopy::OwnPath(file())));
    // Recovering merges into the rows but doesn't save them; the file changes with the save that
    // follows.
    QVERIFY(list.hasUnsavedChanges(update.rows));
    QCOMPARE(int(list.save(update.rows, {}).outcome), int(SharedSave::Outcome::Saved));
    QCOMPARE(notation(*Rows::LoadRows(file())), recovered);
}

void TestFolderList::tellsOtherDesksHolds()
{
    write(u"A1|A2|A3"_s);
    FolderList list(SharedList::Kind::Event, file());
    const RowList shown = list.open().rows;
    WorkingCopy::Copy other;
    // Another host's name, so the id beside it can't be looked up among the processes here.
    other.host = u"PC-LONTANO"_s;
    other.process.pid = 4242;
    other.written = QDateTime::currentDateTime();
    // The other desk has booked row 1, A2, and removed row 2, A3, without saving either change.
    other.changes = RowMerge::Diff(shown, edited(shown, u"1=Bianchi -2"_s), RowMerge::Identity::SeatField);
    QFile copy(FileStore::SideFilePath(file(), u"-beef01.w"));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(WorkingCopy::Serialize(other));
    // The file object lives until the end of the test, so it has to be closed by hand to get its
    // bytes to disk before the questions below. The list was opened earlier and must notice the
    // copy without being opened again.
    copy.close();

    // The row asked about is a number in the rows shown here. A1 was not touched by the other
    // desk, so there is no hold on it.
    QVERIFY(!list.heldElsewhere(shown, 0));
    const std::optional<SharedList::Hold> booked = list.heldElsewhere(shown, 1);
    QVERIFY(booked);
    QCOMPARE(booked->host, u"PC-LONTANO"_s);
    QVERIFY(!booked->thisWorkstation && !booked->deleted);
    QCOMPARE(Rows::SplitBookingRow(booked->row).person, u"Bianchi"_s);
    // The row is still in the file and on this screen; the hold tells that the other desk is about
    // to remove it.
    const std::optional<SharedList::Hold> deleted = list.heldElsewhere(shown, 2);
    QVERIFY(deleted && deleted->deleted);
}

QTEST_GUILESS_MAIN(TestFolderList)
#include "tst_folderlist.moc"
