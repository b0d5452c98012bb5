/*
 * Tests how a sheet is matched against a list of seats and what the list becomes. Sheet bytes go
 * through SheetFile into a table, ImportPlan is built on that table and the list shown, and plan()
 * must run with guessed columns before outcomes, counts or apply() are looked at. Most cases are
 * rows of a data table; the others look at the details of refusals, at a round trip through the
 * exporters, and at a plan that changes nothing.
 */
#include "MakeZip.h"

#include "core/exchange/Csv.h"
#include "core/exchange/ExportTable.h"
#include "core/exchange/ImportPlan.h"
#include "core/exchange/Ods.h"
#include "core/exchange/SheetFile.h"
#include "core/exchange/Xlsx.h"
#include "core/files/Cp1252.h"
#include "core/rows/Rows.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;
using Kind = ImportPlan::Kind;
using Verdict = ImportPlan::Verdict;

// QTest carries its data columns as QVariant, which needs the type known to Qt's meta-type system.
// The macro has to stay outside any namespace.
Q_DECLARE_METATYPE(ImportPlan::Kind)

namespace {

// A list's row for a booked seat, built by the program's own code so that the expectations don't
// spell out its layout. Without a phone the field is left empty.
QString b(const QString& seat, const QString& person, const QString& phone = {})
{
    return Rows::MakeBookingRow(seat, person, phone);
}

// The row expected when an import adds a free seat. Seats that were in the list already are
// written as plain names in the tests instead, since the import leaves them as they were.
QString s(const QString& seat)
{
    return Rows::MakeSeatRow(seat);
}

QString nameOf(Verdict verdict)
{
    // Indexed by the number of the verdict, so the names must stand in the order of the enum. A
    // new verdict needs its name at the same place, or the lookup gives a wrong name or runs past
    // the end.
    static const char* const names[] = {"Header", "Empty",     "Book",    "Add",   "AddBooked", "Replace",
                                        "Phone",  "Unchanged", "Present", "Taken", "Repeated",  "Refused"};
    return QString::fromLatin1(names[int(verdict)]);
}

QStringList verdictsOf(const ImportPlan& plan)
{
    // One name for each row of the sheet, the header and empty rows included, so a comparison also
    // catches a row lost or added. Names rather than numbers make a failed comparison readable.
    QStringList names;
    for (const ImportPlan::Outcome& outcome : plan.outcomes())
        names.append(nameOf(outcome.verdict));
    return names;
}

QByteArray fixture(const char* name)
{
    // The directory comes from the build as a string literal, which the compiler joins to the
    // slash.
    return ReadFile(QStringLiteral(VELMORA_EXCHANGE_DATA "/") + QLatin1String(name));
}

// Pairs on either side of each limit: a seat may have 50 characters, a person and a phone 30 each.
// The longer string of a pair must be refused and the shorter one taken whole.
const QString Seat51 = QString(51, u's');
const QString Seat50 = QString(50, u's');
const QString Person31 = QString(31, u'p');
const QString Person30 = QString(30, u'p');
const QString Phone31 = QString(31, u'9');
const QString Phone30 = QString(30, u'9');

} // namespace

/// What an import does to a list, row by row of the sheet: the verdicts the
/// preview shows, and the list once applied.
class TestImport : public QObject {
    Q_OBJECT

private slots:
    // QTest doesn't run a slot ending in _data as a test: it calls it to fill the table for the
    // slot of the same name without the ending, so the two names must change together.
    void verdicts_data();
    void verdicts();
    void refusalsSayWhy();
    void exportedListsComeBackUnchanged_data();
    void exportedListsComeBackUnchanged();
    void nothingAppliedWhenNothingChanges();
};

void TestImport::verdicts_data()
{
    // Each row below gives its values in this order and with these types: the sheet's bytes, the
    // list before, whether bookings may be replaced, one verdict per row of the sheet, and the
    // list after.
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QStringList>("verdicts");
    QTest::addColumn<QStringList>("after");

    const Kind bookings = Kind::Bookings;
    // A1 is free in the list and gets booked; A9 is not in the list, so it is added at the end,
    // already booked. A2, which the sheet doesn't name, stays.
    QTest::newRow("header, ';' and Windows-1252")
        << bookings << Cp1252::Encode(u"Posto;Persona;Telefono\r\nA1;Niccolò;0521123456\r\nA9;Bianchi;\r\n")
        << QStringList{u"A1"_s, u"A2"_s} << false << QStringList{u"Header"_s, u"Book"_s, u"AddBooked"_s}
        << QStringList{b(u"A1"_s, u"Niccolò"_s, u"0521123456"_s), u"A2"_s, b(u"A9"_s, u"Bianchi"_s)};
    // The first row must not be taken for a header, or A2 would stay free. Ł has no place in
    // Windows-1252, so a wrong guess of the encoding would show in the name.
    QTest::newRow("no header, ',' and UTF-8")
        << bookings << u"A2,Łukasz,333\n"_s.toUtf8() << QStringList{u"A1"_s, u"A2"_s} << false
        << QStringList{u"Book"_s} << QStringList{u"A1"_s, b(u"A2"_s, u"Łukasz"_s, u"333"_s)};
    // The columns follow the header's words, not their position: the phone comes first here and
    // the seat last.
    QTest::newRow("tab, a mark, and columns in another order")
        << bookings << QByteArray("\xEF\xBB\xBFTelefono\tNome\tPosto\r\n0521\tRossi\tA1\r\n")
        << QStringList{u"A1"_s} << false << QStringList{u"Header"_s, u"Book"_s}
        << QStringList{b(u"A1"_s, u"Rossi"_s, u"0521"_s)};
    QTest::newRow("a seat booked to someone else is skipped")
        << bookings << QByteArray("A1;Rossi;2\r\n") << QStringList{b(u"A1"_s, u"Verdi"_s, u"1"_s)} << false
        << QStringList{u"Taken"_s} << QStringList{b(u"A1"_s, u"Verdi"_s, u"1"_s)};
    // The same sheet and list as the row before, with only the permission to replace changed. The
    // phone goes with the person: both 1 and Verdi are gone.
    QTest::newRow("unless the operator replaces it")
        << bookings << QByteArray("A1;Rossi;2\r\n") << QStringList{b(u"A1"_s, u"Verdi"_s, u"1"_s)} << true
        << QStringList{u"Replace"_s} << QStringList{b(u"A1"_s, u"Rossi"_s, u"2"_s)};
    // The person is compared without regard to case, and the list's spelling stays. A2's new phone
    // is taken even though replacing is off, since the person is the same. A3 has no phone in the
    // sheet, which must not erase the one in the list.
    QTest::newRow("booked to the same person already")
        << bookings << QByteArray("A1;rossi;1\r\nA2;Rossi;2\r\nA3;Rossi\r\n")
        << QStringList{b(u"A1"_s, u"Rossi"_s, u"1"_s), b(u"A2"_s, u"Rossi"_s, u"1"_s),
                       b(u"A3"_s, u"Rossi"_s, u"1"_s)}
        << false << QStringList{u"Unchanged"_s, u"Phone"_s, u"Unchanged"_s}
        << QStringList{b(u"A1"_s, u"Rossi"_s, u"1"_s), b(u"A2"_s, u"Rossi"_s, u"2"_s),
                       b(u"A3"_s, u"Rossi"_s, u"1"_s)};
    // The first three rows are each one character over in a single field; a refused row changes
    // nothing, so A1 and A2 stay free. The fourth has exactly 50, 30 and 30 characters and is
    // taken.
    QTest::newRow("fields over 50, 30, 30 refused, at the widths taken")
        << bookings
        << (Seat51 + u";x\r\nA1;"_s + Person31 + u"\r\nA2;x;"_s + Phone31 + u"\r\n"_s + Seat50 + u";"_s +
            Person30 + u";"_s + Phone30 + u"\r\n"_s)
               .toLatin1()
        << QStringList{u"A1"_s, u"A2"_s} << false
        << QStringList{u"Refused"_s, u"Refused"_s, u"Refused"_s, u"AddBooked"_s}
        << QStringList{u"A1"_s, u"A2"_s, b(Seat50, Person30, Phone30)};
    QTest::newRow("unknown seats, and seats alone")
        << bookings << QByteArray("A1\r\nB1\r\nB2;Rossi\r\n") << QStringList{u"A1"_s} << false
        << QStringList{u"Present"_s, u"Add"_s, u"AddBooked"_s}
        << QStringList{u"A1"_s, s(u"B1"_s), b(u"B2"_s, u"Rossi"_s)};
    // a1 counts as A1 again. The first row wins, and Verdi is not booked anywhere.
    QTest::newRow("a seat twice in the sheet")
        << bookings << QByteArray("A1;Rossi\r\na1;Verdi\r\n") << QStringList{u"A1"_s} << false
        << QStringList{u"Book"_s, u"Repeated"_s} << QStringList{b(u"A1"_s, u"Rossi"_s)};
    // The match ignores case, and the list's own spelling is the one that stays.
    QTest::newRow("letter case of a seat's name")
        << bookings << QByteArray("posto 7;Rossi\r\n") << QStringList{u"Posto 7"_s} << false
        << QStringList{u"Book"_s} << QStringList{b(u"Posto 7"_s, u"Rossi"_s)};
    // The first A1 of the list belongs to Verdi. The booking must go on to the second, free one
    // instead of ending as Taken.
    QTest::newRow("a seat twice in the list, the free one booked")
        << bookings << QByteArray("A1;Rossi\r\n") << QStringList{b(u"A1"_s, u"Verdi"_s), u"A1"_s} << false
        << QStringList{u"Book"_s} << QStringList{b(u"A1"_s, u"Verdi"_s), b(u"A1"_s, u"Rossi"_s)};
    // A blank row is Empty, but a person without a seat is Refused, since there is nothing to
    // book. Separators with nothing after them, as in A1;;, count as a seat alone.
    QTest::newRow("empty rows and a row without a seat")
        << bookings << QByteArray("\r\n;Rossi;1\r\nA1;;\r\nB1\r\n") << QStringList{u"A1"_s} << false
        << QStringList{u"Empty"_s, u"Refused"_s, u"Present"_s, u"Add"_s} << QStringList{u"A1"_s, s(u"B1"_s)};
    // The literal is split after \x01 because the B would otherwise be read as one more hex digit.
    // The line break inside quotes belongs to the person, so four lines of text make three rows.
    QTest::newRow("control characters refused")
        << bookings
        << QByteArray("\"A\x01"
                      "B\";Rossi\r\nA1;\"Ros\r\nsi\"\r\nA2;Verdi\r\n")
        << QStringList{u"A1"_s, u"A2"_s} << false << QStringList{u"Refused"_s, u"Refused"_s, u"Book"_s}
        << QStringList{u"A1"_s, b(u"A2"_s, u"Verdi"_s)};
    // The apostrophe in front of a formula or a number is dropped; the rest, leading zero
    // included, is kept.
    QTest::newRow("the guards of an exported CSV taken off")
        << bookings << QByteArray("A1;'=1+1 (nome ostile);'0521123456\r\n") << QStringList{u"A1"_s} << false
        << QStringList{u"Book"_s} << QStringList{b(u"A1"_s, u"=1+1 (nome ostile)"_s, u"0521123456"_s)};
    // What both LibreOffice files must give. Their fourth row is empty, hence A3 stays free, and
    // the phone of A1 has no leading zero because the files hold it as a number.
    const QStringList registered{b(u"A1"_s, u"Mario Rossi"_s, u"521123456"_s),
                                 b(u"A2"_s, u"Anna  Bianchi"_s, u"+39 333 1234567"_s), u"A3"_s,
                                 b(u"B7"_s, u"Niccolò Città €"_s, u"3331234567"_s)};
    QTest::newRow("XLSX of LibreOffice")
        << bookings << fixture("iscritti.xlsx") << QStringList{u"A1"_s, u"A2"_s, u"A3"_s, u"B7"_s} << false
        << QStringList{u"Header"_s, u"Book"_s, u"Book"_s, u"Empty"_s, u"Book"_s} << registered;
    QTest::newRow("ODS of LibreOffice")
        << bookings << fixture("iscritti.ods") << QStringList{u"A1"_s, u"A2"_s, u"A3"_s, u"B7"_s} << false
        << QStringList{u"Header"_s, u"Book"_s, u"Book"_s, u"Empty"_s, u"Book"_s} << registered;
    // A row is checked against the earlier rows of the sheet before the list: a1 is Repeated, not
    // Present, although A1 is in the list. The refused seat and the empty row don't stop C3 from
    // being added.
    QTest::newRow("seat names")
        << Kind::SeatNames
        << (u"Posto\r\nA1\r\na1\r\nB2\r\nB2\r\n"_s + Seat51 + u"\r\n\r\nC3\r\n"_s).toLatin1()
        << QStringList{u"A1"_s} << false << QStringList{u"Header"_s,   u"Present"_s, u"Repeated"_s, u"Add"_s,
                                                        u"Repeated"_s, u"Refused"_s, u"Empty"_s,    u"Add"_s}
        << QStringList{u"A1"_s, s(u"B2"_s), s(u"C3"_s)};
    // The seat is in the second column, so taking the first by position would add x instead of D4.
    // The cells carry no reference and are placed by their order.
    QTest::newRow("seat names from the column named so")
        << Kind::SeatNames
        << MakeZip::Xlsx("<row><c t=\"inlineStr\"><is><t>Nome</t></is></c><c t=\"inlineStr\"><is>"
                         "<t>Posto</t></is></c></row><row><c t=\"inlineStr\"><is><t>x</t></is>"
                         "</c><c t=\"inlineStr\"><is><t>D4</t></is></c></row>")
        << QStringList{} << false << QStringList{u"Header"_s, u"Add"_s} << QStringList{s(u"D4"_s)};
}

void TestImport::verdicts()
{
    QFETCH(Kind, kind);
    QFETCH(QByteArray, sheet);
    QFETCH(QStringList, before);
    QFETCH(bool, replace);
    QFETCH(QStringList, verdicts);
    QFETCH(QStringList, after);
    const SheetFile::Read read = SheetFile::FromBytes(sheet);
    QVERIFY(read.ok());
    // The plan is made against this list; apply() gives back a new one, compared below with the
    // expected rows.
    const RowList shown(before);
    ImportPlan plan(read.table, shown, kind);
    plan.plan(ImportPlan::GuessColumns(read.table, kind), replace);
    QCOMPARE(verdictsOf(plan), verdicts);
    const RowList applied = plan.apply();
    QCOMPARE(applied.toStrings(), after);
    // An applied list comes with no row selected.
    QCOMPARE(applied.selectedIndex(), -1);
    // Ties hasChanges() to the real difference between the lists, so a sheet whose rows are all
    // skipped, as with Taken, must report none.
    QCOMPARE(plan.hasChanges(), after != before);
}

void TestImport::refusalsSayWhy()
{
    // Rows 1, 5 and 6 all name A1. Row 1 is refused for its person and so doesn't count as an
    // earlier use of the seat: row 5 is still Taken, by Neri, and row 6 is Repeated with 5, not 1,
    // as the earlier row. Rows count from 0.
    const QByteArray sheet =
        (Seat51 + u";x\r\nA1;"_s + Person31 + u"\r\nA2;x;"_s + Phone31 + u"\r\n;Rossi\r\n"_s +
         u"\"A\x01"
         "B\";x\r\nA1;Verdi\r\nA1;Bianchi\r\n"_s)
            .toLatin1();
    const SheetFile::Read read = SheetFile::FromBytes(sheet);
    const RowList shown(QStringList{b(u"A1"_s, u"Neri"_s)});
    ImportPlan plan(read.table, shown, Kind::Bookings);
    plan.plan(ImportPlan::GuessColumns(read.table, Kind::Bookings), false);
    using Refusal = ImportPlan::Refusal;
    // The verdict, why a row was refused, the length refused or the earlier
    // row, and the list's row met.
    const std::vector<std::tuple<Verdict, Refusal, qsizetype, int>> expected{
        {Verdict::Refused, Refusal::SeatTooLong, 51, -1},
        {Verdict::Refused, Refusal::PersonTooLong, 31, -1},
        {Verdict::Refused, Refusal::PhoneTooLong, 31, -1},
        {Verdict::Refused, Refusal::NoSeat, 0, -1},
        {Verdict::Refused, Refusal::ControlCharacter, 0, -1},
        {Verdict::Taken, Refusal::None, 0, 0},
        {Verdict::Repeated, Refusal::None, 5, -1},
    };
    for (int row = 0; row < int(expected.size()); ++row) {
        const ImportPlan::Outcome& o = plan.outcome(row);
        QCOMPARE(std::tuple(o.verdict, o.refusal, o.detail, o.position), expected[size_t(row)]);
    }
    // The one a seat taken is booked to, whom the preview names.
    QCOMPARE(plan.personAt(plan.outcome(5).position), u"Neri"_s);
    // Taken and Repeated are the two skipped; refused rows are counted apart.
    const ImportPlan::Counts counts = plan.counts();
    QCOMPARE(counts.refused, 5);
    QCOMPARE(counts.skipped, 2);
    // The field refused is shown whole, never cut.
    QCOMPARE(plan.fields(0).seat, Seat51);
}

// Every format out and back in: the same seats, people and phones, every
// character and leading zero, with the guards of the CSV taken off.
void TestImport::exportedListsComeBackUnchanged_data()
{
    QTest::addColumn<QString>("format");
    for (const char* format : {"xlsx", "ods", "csv-1252", "csv-utf8"})
        QTest::newRow(format) << QString::fromLatin1(format);
}

void TestImport::exportedListsComeBackUnchanged()
{
    QFETCH(QString, format);
    // Values that a format or a spreadsheet could alter: a formula, an @ and a minus in front,
    // something like a date, leading zeros, a double space, quotes with a separator inside, € and
    // fields of full length. A3 is free, to cover a row with no person.
    const QStringList rows{b(u"A1"_s, u"=1+1 (nome ostile)"_s, u"0521123456"_s),
                           b(u"A2"_s, u"Niccolò Città €"_s, u"+39 0521 123456"_s),
                           u"A3"_s,
                           b(u"007"_s, u"Rossi \"il Grande\"; e figli"_s, u"-5"_s),
                           b(Seat50, Person30, Phone30),
                           b(u"A  6"_s, u"@Verdi"_s, u"12/3"_s)};
    const RowList list(rows);
    const ExportTable table = ExportTables::Bookings(list, RowChoice::All, u"T"_s, u"T"_s);
    QTemporaryDir dir;
    // Four characters of the format give l.xlsx and l.ods, and l.csv- for both CSV formats, so the
    // reader can't lean on a .csv ending.
    const QString path = dir.filePath(u"l."_s + format.left(4));
    QVERIFY(format == u"xlsx"  ? Xlsx::Write(table, path)
            : format == u"ods" ? Ods::Write(table, path)
                               : Csv::Write(table, path,
                                            format == u"csv-1252" ? Csv::Encoding::Windows1252
                                                                  : Csv::Encoding::Utf8WithMark));
    const SheetFile::Read read = SheetFile::Load(path);
    QVERIFY(read.ok());

    // First against the same list: a booked seat must come back Unchanged, person and phone alike,
    // and the free one Present.
    ImportPlan same(read.table, list, Kind::Bookings);
    same.plan(ImportPlan::GuessColumns(read.table, Kind::Bookings), false);
    QCOMPARE(verdictsOf(same), (QStringList{u"Header"_s, u"Unchanged"_s, u"Unchanged"_s, u"Present"_s,
                                            u"Unchanged"_s, u"Unchanged"_s, u"Unchanged"_s}));
    QVERIFY(!same.hasChanges());

    // Then against the same seats with no bookings, so that people and phones in the result can
    // only come from the file.
    QStringList freed;
    for (const QString& row : rows)
        freed.append(Rows::SplitBookingRow(row).seat);
    const RowList empty(freed);
    ImportPlan back(read.table, empty, Kind::Bookings);
    back.plan(ImportPlan::GuessColumns(read.table, Kind::Bookings), false);
    QCOMPARE(back.apply().toStrings(), (QStringList{rows[0], rows[1], u"A3"_s, rows[3], rows[4], rows[5]}));
}

void TestImport::nothingAppliedWhenNothingChanges()
{
    // One seat is there already and the other is taken with replacing off, so the two rows are
    // read but neither may touch the list.
    const SheetFile::Read read = SheetFile::FromBytes("A1\r\nA2;Verdi\r\n");
    const RowList shown(QStringList{u"A1"_s, b(u"A2"_s, u"Rossi"_s)});
    ImportPlan plan(read.table, shown, Kind::Bookings);
    plan.plan(ImportPlan::GuessColumns(read.table, Kind::Bookings), false);
    QVERIFY(!plan.hasChanges());
    QCOMPARE(plan.apply().toStrings(), shown.toStrings());
}

// A main without a GUI application, so the test runs with no display. The moc file is included
// because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
