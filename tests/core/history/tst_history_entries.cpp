/*
 * Saves lists in a temporary folder with the save helper and checks which history entries come of
 * it. The main test takes a table of list pairs and compares the expected changes twice: with the
 * entries derived in memory and with those a new reader finds after a real save. For this, entries
 * are flattened into lists of strings, so that a mismatch shows as text. Two tests look at the
 * stamp of a save and at the merge of two desks; the last turns an entry into bytes and back
 * without a file.
 */
#include "HistorySaves.h"

#include "core/files/Cp1252.h"
#include "core/files/Workstation.h"
#include "core/history/HistoryEntry.h"
#include "core/history/HistoryRecords.h"
#include "core/history/SaveEntries.h"
#include "core/rows/Rows.h"
#include "support/ClockStandIn.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using History::Kind;
using History::Operation;
using RowMerge::Identity;

// Every kind of change a screen makes leaves the entries it must, the rows
// before and after byte for byte, and they read back the same from the
// history files beside the list.
class TestHistoryEntries : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds these slots by name: init and cleanup run around each test function and each
    // of its data rows, and a slot ending in _data fills the table for the test it is named after.
    void init();
    void cleanup();
    void aSaveLeavesItsEntries_data();
    void aSaveLeavesItsEntries();
    void aStampSaysWhenWhereAndWho();
    void aMergedSaveRecordsOnlyItsOwnChanges();
    void recordsReadBackAsWritten_data();
    void recordsReadBackAsWritten();

private:
    // Replaced by init, which destroys the previous folder with its lists, so no row of a table
    // meets the history of an earlier one.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// Marks the side of a seat that has no row, kept apart from a row whose text is empty.
const QString None = u"\u2205"_s;

// A booking row as the screen makes it, padding included; with person and telephone empty it is a
// free seat that differs from the bare name only by trailing blanks.
QString booked(const QString& seat, const QString& person, const QString& phone)
{
    return Rows::MakeBookingRow(seat, person, phone);
}

// A booking row as a load gives it back: without its trailing blanks.
QString loadedBooking(const QString& seat, const QString& person, const QString& phone)
{
    return Rows::Trim(booked(seat, person, phone));
}

const char* kindName(Kind kind)
{
    // Indexed by the numeric value of Kind, so the names must keep the enum's order and a kind
    // must lie in 0 to 9.
    static const char* names[] = {"",      "booked",  "rebooked", "cancelled", "renamed",
                                  "added", "deleted", "cleared",  "imported",  "numbered"};
    return names[int(kind)];
}

// An entry as its kind and, per seat, the row before and after.
QStringList described(const History::Entry& entry)
{
    // The kind comes first, then two strings per seat: an added seat gives three strings, a
    // clearing of three seats seven. A byte mismatch appends one more, which no expected list
    // holds, so the comparison fails.
    QStringList out{QString::fromLatin1(kindName(entry.kind))};
    for (const History::Seat& seat : entry.seats) {
        out << (seat.before ? seat.before->text() : None) << (seat.after ? seat.after->text() : None);
        // The bytes are the rows' own, in the list's code page.
        for (const std::optional<History::Row>* row : {&seat.before, &seat.after})
            if (*row && (*row)->bytes != Cp1252::Encode((*row)->text()))
                out << u"bytes differ"_s;
    }
    return out;
}

// Keeps the order of the entries, so comparing the result checks their order as well.
QList<QStringList> describedAll(const std::vector<History::Entry>& entries)
{
    QList<QStringList> out;
    for (const History::Entry& entry : entries)
        out << described(entry);
    return out;
}

} // namespace

void TestHistoryEntries::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The user name is fixed before the test body runs, because the stamp test expects it from
    // Desk::This.
    History::Seam::SetUser(u"mario"_s);
}

void TestHistoryEntries::cleanup()
{
    History::Seam::SetUser(std::nullopt);
}

void TestHistoryEntries::aSaveLeavesItsEntries_data()
{
    // The values of each row below must follow this column order. The operation travels as an int
    // and is cast back in the test.
    QTest::addColumn<QStringList>("base");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("seatList");
    QTest::addColumn<int>("operation");
    QTest::addColumn<QList<QStringList>>("expected");

    // The rows before a change are expected in their loaded, trimmed form, since the test loads
    // the list from disk first; the rows after keep the screen's padding.
    const QString rossi = loadedBooking(u"Posto 2"_s, u"Rossi"_s, u"02 111"_s);
    const int none = int(Operation::None);
    QTest::newRow("booked") << QStringList{u"Posto 1"_s, u"Posto 2"_s}
                            << QStringList{u"Posto 1"_s, booked(u"Posto 2"_s, u"Rossi"_s, u"02 111"_s)}
                            << false << none
                            << QList<QStringList>{{u"booked"_s, u"Posto 2"_s,
                                                   booked(u"Posto 2"_s, u"Rossi"_s, u"02 111"_s)}};
    QTest::newRow("rebooked") << QStringList{u"Posto 1"_s, rossi}
                              << QStringList{u"Posto 1"_s, booked(u"Posto 2"_s, u"Bianchi"_s, QString())}
                              << false << none
                              << QList<QStringList>{
                                     {u"rebooked"_s, rossi, booked(u"Posto 2"_s, u"Bianchi"_s, QString())}};
    // The person stays the same and only the telephone differs, which still counts as a rebooking.
    QTest::newRow("new telephone") << QStringList{rossi}
                                   << QStringList{booked(u"Posto 2"_s, u"Rossi"_s, u"02 222"_s)} << false
                                   << none
                                   << QList<QStringList>{{u"rebooked"_s, rossi,
                                                          booked(u"Posto 2"_s, u"Rossi"_s, u"02 222"_s)}};
    QTest::newRow("cancelled") << QStringList{rossi, u"Posto 3"_s}
                               << QStringList{booked(u"Posto 2"_s, QString(), QString()), u"Posto 3"_s}
                               << false << none
                               << QList<QStringList>{
                                      {u"cancelled"_s, rossi, booked(u"Posto 2"_s, QString(), QString())}};
    // The seat name changes in place, and one entry with both rows is expected, not a deletion and
    // an addition.
    QTest::newRow("renamed by the booking dialog")
        << QStringList{u"Posto 1"_s, u"Posto 2"_s}
        << QStringList{booked(u"Palco 1"_s, QString(), QString()), u"Posto 2"_s} << false << none
        << QList<QStringList>{{u"renamed"_s, u"Posto 1"_s, booked(u"Palco 1"_s, QString(), QString())}};
    QTest::newRow("added") << QStringList{u"Posto 1"_s}
                           << QStringList{u"Posto 1"_s, Rows::MakeSeatRow(u"Posto 9"_s)} << false << none
                           << QList<QStringList>{{u"added"_s, None, Rows::MakeSeatRow(u"Posto 9"_s)}};
    QTest::newRow("deleted") << QStringList{u"Posto 1"_s, rossi, u"Posto 3"_s}
                             << QStringList{u"Posto 1"_s, u"Posto 3"_s} << false << none
                             << QList<QStringList>{{u"deleted"_s, rossi, None}};
    QTest::newRow("padded only: no change")
        << QStringList{u"Posto 1"_s} << QStringList{booked(u"Posto 1"_s, QString(), QString())} << false
        << none << QList<QStringList>{};
    // Posto 3 moves from index 2 to index 1 because Posto 2 goes, and must leave no entry of its
    // own.
    QTest::newRow("booking, addition and deletion at once")
        << QStringList{u"Posto 1"_s, u"Posto 2"_s, u"Posto 3"_s}
        << QStringList{booked(u"Posto 1"_s, u"Verdi"_s, QString()), u"Posto 3"_s,
                       Rows::MakeSeatRow(u"Posto 4"_s)}
        << false << none
        << QList<QStringList>{{u"booked"_s, u"Posto 1"_s, booked(u"Posto 1"_s, u"Verdi"_s, QString())},
                              {u"deleted"_s, u"Posto 2"_s, None},
                              {u"added"_s, None, Rows::MakeSeatRow(u"Posto 4"_s)}};
    // A clearing is one entry with a pair for each row it removed, free seats included.
    QTest::newRow("cleared") << QStringList{u"Posto 1"_s, rossi, u"Posto 3"_s} << QStringList{} << false
                             << int(Operation::Clear)
                             << QList<QStringList>{
                                    {u"cleared"_s, u"Posto 1"_s, None, rossi, None, u"Posto 3"_s, None}};
    // The seat added after the clearing stands in a second entry, apart from the rows cleared.
    QTest::newRow("cleared, then a seat added")
        << QStringList{u"Posto 1"_s, u"Posto 2"_s} << QStringList{Rows::MakeSeatRow(u"Palco"_s)} << false
        << int(Operation::Clear)
        << QList<QStringList>{{u"cleared"_s, u"Posto 1"_s, None, u"Posto 2"_s, None},
                              {u"added"_s, None, Rows::MakeSeatRow(u"Palco"_s)}};
    QTest::newRow("imported") << QStringList{rossi, u"Posto 5"_s} << QStringList{u"Posto 2"_s, u"Posto 7"_s}
                              << false << int(Operation::Import)
                              << QList<QStringList>{
                                     {u"imported"_s, rossi, u"Posto 2"_s, u"Posto 5"_s, u"Posto 7"_s}};
    QTest::newRow("seat list: renamed")
        << QStringList{u"Sala A"_s, u"Sala B"_s} << QStringList{u"Sala A"_s, Rows::MakeSeatRow(u"Sala C"_s)}
        << true << none << QList<QStringList>{{u"renamed"_s, u"Sala B"_s, Rows::MakeSeatRow(u"Sala C"_s)}};
    // The new rows come first, with nothing before them, and the replaced row last, with nothing
    // after it.
    QTest::newRow("seat list: numbered")
        << QStringList{u"Sala A"_s}
        << QStringList{Rows::MakeSeatRow(u"Posto 1"_s), Rows::MakeSeatRow(u"Posto 2"_s)} << true
        << int(Operation::Numbering)
        << QList<QStringList>{{u"numbered"_s, None, Rows::MakeSeatRow(u"Posto 1"_s), None,
                               Rows::MakeSeatRow(u"Posto 2"_s), u"Sala A"_s, None}};
    // U+0141 is not in code page 1252, yet the entry must keep it in its text, while described
    // compares the bytes with the encoded form.
    QTest::newRow("a character the code page lacks")
        << QStringList{u"Posto 1"_s} << QStringList{booked(u"Posto 1"_s, u"\u0141ukasz"_s, QString())}
        << false << none
        << QList<QStringList>{{u"booked"_s, u"Posto 1"_s, booked(u"Posto 1"_s, u"\u0141ukasz"_s, QString())}};
}

void TestHistoryEntries::aSaveLeavesItsEntries()
{
    QFETCH(QStringList, base);
    QFETCH(QStringList, shown);
    QFETCH(bool, seatList);
    QFETCH(int, operation);
    QFETCH(QList<QStringList>, expected);
    const Identity identity = seatList ? Identity::WholeRow : Identity::SeatField;

    const QString path = m_dir->filePath(seatList ? u"Elenco_Posti.lst"_s : u"Gita.eve"_s);
    QVERIFY(Rows::SaveRows(path, base));
    const RowList loaded = *Rows::LoadRows(path);
    RowList screen = loaded;
    screen.setRows(RowList(shown));
    const std::vector<History::Entry> derived =
        History::Derive(loaded, screen, identity, Operation(operation));
    // Checked before anything is saved, so a failure here lies in the derivation and not in the
    // files.
    QCOMPARE(describedAll(derived), expected);

    HistorySave save{path, {u"CASSA-1"_s, u"mario"_s}, identity, Operation(operation)};
    // The file still equals the loaded base, so the helper writes the screen's rows without a
    // merge.
    QCOMPARE(save.save(loaded, screen).outcome, HistorySave::Outcome::Saved);
    // What was written loads back as the rows whose fingerprint the save gave.
    QCOMPARE(History::Records::Fingerprint(*Rows::LoadRows(path)),
             History::Records::Fingerprint(RowList(shown)));

    // Opened after the save has landed. Newest first orders the saves; the entries of one save are
    // expected in the order they were derived.
    History::FolderReader reader(path, seatList);
    const std::vector<History::Item> items = ListedItems(reader);
    QCOMPARE(qsizetype(items.size()), expected.size());
    std::vector<History::Entry> read;
    for (const History::Item& item : items) {
        QCOMPARE(item.save.host, u"CASSA-1"_s);
        QCOMPARE(item.save.list, QFileInfo(path).fileName());
        read.push_back(item.entry);
    }
    QCOMPARE(describedAll(read), expected);
    QVERIFY(read == derived); // positions and neighbours too
    QVERIFY(reader.damage().isEmpty());
}

void TestHistoryEntries::aStampSaysWhenWhereAndWho()
{
    // An offset of 3600 seconds is one hour, so 14:05:09 here is 13:05:09 UTC.
    const QDateTime at(QDate(2025, 3, 12), QTime(14, 5, 9), Qt::OffsetFromUTC, 3600);
    const ClockStandIn clock(at);
    const QString path = m_dir->filePath(u"Gita.eve"_s);
    QVERIFY(Rows::SaveRows(path, QStringList{u"Posto 1"_s}));
    const RowList loaded = *Rows::LoadRows(path);
    const History::Desk desk = History::Desk::This();
    QCOMPARE(desk.user, u"mario"_s);
    HistorySave save{path, desk};
    QCOMPARE(save.save(loaded, RowList(QStringList{booked(u"Posto 1"_s, u"Rossi"_s, QString())})).outcome,
             HistorySave::Outcome::Saved);
    History::FolderReader reader(path, false);
    QCOMPARE(reader.count(), 1);
    const History::SaveStamp stamp = reader.at(0)->save;
    // QDateTime compares instants whatever their offset, so the offset needs its own check on the
    // next line.
    QCOMPARE(stamp.when(), at);
    QCOMPARE(stamp.utcOffsetSeconds, 3600);
    QCOMPARE(stamp.host, Workstation::HostName());
    QCOMPARE(stamp.user, u"mario"_s);
    QVERIFY(stamp.id != 0);
}

void TestHistoryEntries::aMergedSaveRecordsOnlyItsOwnChanges()
{
    const QString path = m_dir->filePath(u"Gita.eve"_s);
    QVERIFY(Rows::SaveRows(path, QStringList{u"Posto 1"_s, u"Posto 2"_s, u"Posto 3"_s}));
    const RowList loaded = *Rows::LoadRows(path);
    const QString rossi = booked(u"Posto 1"_s, u"Rossi"_s, QString());
    const QString verdi = booked(u"Posto 3"_s, u"Verdi"_s, QString());
    // Both desks loaded the list; A books seats 1 and 3, B seat 3 alike and seat 2.
    HistorySave a{path, {u"A"_s, u"anna"_s}};
    HistorySave b{path, {u"B"_s, u"bruno"_s}};
    // B saves first, on an unchanged file, and leaves two entries, for seats 2 and 3.
    QCOMPARE(
        b.save(loaded, RowList(QStringList{u"Posto 1"_s, booked(u"Posto 2"_s, u"Neri"_s, QString()), verdi}))
            .outcome,
        HistorySave::Outcome::Saved);
    // A's base is now out of date, so this save merges: seat 2 comes from the disk, and seat 3 is
    // no contest because both desks wrote the same row. A changed two seats against its base, but
    // Derive is also given the rows on disk, and only seat 1 is left to record.
    QCOMPARE(a.save(loaded, RowList(QStringList{rossi, u"Posto 2"_s, verdi})).outcome,
             HistorySave::Outcome::Saved);

    History::FolderReader reader(path, false);
    QStringList seen;
    for (const History::Item& item : ListedItems(reader))
        seen << item.save.host + u' ' + SeatOf(item.entry);
    // Newest first; the booking of seat 3 both made is B's, which saved it first.
    QCOMPARE(seen, (QStringList{u"A Posto 1"_s, u"B Posto 2"_s, u"B Posto 3"_s}));
}

void TestHistoryEntries::recordsReadBackAsWritten_data()
{
    QTest::addColumn<QString>("row");
    QTest::newRow("empty") << QString();
    QTest::newRow("short") << u"Posto 1"_s;
    QTest::newRow("padded") << booked(u"Posto 1"_s, u"Rossi"_s, u"02"_s);
    // Runs of one to five blanks, then one of 300, more than a single byte can count; the closing
    // x keeps that run from being trailing blanks.
    QTest::newRow("spaces of every run") << u" a  b   c    d     e"_s + QString(300, u' ') + u'x';
    QTest::newRow("control characters") << u"a\u0001b\u001F\u007F"_s;
    // The first letter lies outside code page 1252 and the euro sign inside it.
    QTest::newRow("exact text") << u"\u0141ukasz \u20AC"_s;
}

void TestHistoryEntries::recordsReadBackAsWritten()
{
    QFETCH(QString, row);
    RowList rows;
    rows.append(row);
    History::Entry entry{Kind::Added, {}};
    History::Seat seat;
    seat.after = History::Row::Of(rows, 0);
    // Differs from the row's index 0 in the list above, so the position must come back from the
    // record itself.
    seat.afterPosition = 4;
    entry.seats.push_back(seat);
    const QByteArray bytes = History::Records::EntryBytes(entry);
    const std::optional<History::Entry> back = History::Records::ReadEntry(bytes);
    QVERIFY(back);
    QVERIFY(*back == entry);
    // Cut anywhere, it is refused, never read wrong.
    for (qsizetype cut = 0; cut < bytes.size(); ++cut)
        QVERIFY(!History::Records::ReadEntry(QByteArrayView(bytes).first(cut)));
}

// Runs the tests under a QCoreApplication, without a display. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestHistoryEntries)
#include "tst_history_entries.moc"
