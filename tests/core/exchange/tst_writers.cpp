/*
 * Builds tables of seats and bookings, writes them as XLSX, ODS and CSV files into a temporary
 * folder, and compares what the readers in ReadBack find there with the expected cells. Where CSV
 * cannot carry a cell unchanged, small helpers first turn the expected cells into what the file
 * should hold. Page set-up is checked on the XML parts inside the zipped formats, flattened into
 * lists that can be searched by element name. The last tests make the writing itself fail and look
 * at the reported cause and at what is left on disk. The tests share one folder, so a later one
 * may overwrite an earlier one's file.
 */
#include "ReadBack.h"

#include "core/exchange/Csv.h"
#include "core/exchange/ExportTable.h"
#include "core/exchange/Ods.h"
#include "core/exchange/SheetFile.h"
#include "core/exchange/Xlsx.h"
#include "core/files/Cp1252.h"
#include "core/files/FileStore.h"
#include "core/rows/Rows.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;
using ReadBack::Cells;

// RowChoice travels in a QTest data column, which stores its values through Qt's meta-type system.
Q_DECLARE_METATYPE(RowChoice)

namespace {

// The first row expected of a bookings table; a table of seats has "Posto" alone.
const QStringList Header = {u"Posto"_s, u"Persona"_s, u"Telefono"_s};

// Packs the three fields into the single string that a RowList holds for a booked seat. Tests mix
// these with bare seat names such as "A2", which count as free seats.
QString booking(const QString& seat, const QString& person, const QString& phone)
{
    return Rows::MakeBookingRow(seat, person, phone);
}

// What a spreadsheet shows of a CSV field: the guard's apostrophe stays.
Cells guarded(const Cells& cells)
{
    // The header passes through here too, and stays as it is because its words need no guard. A
    // phone "0521123456" becomes "'0521123456", while "0521 123456" is left alone.
    Cells out;
    for (const QStringList& row : cells) {
        QStringList guardedRow;
        for (const QString& cell : row)
            guardedRow.append(Csv::Guard(cell));
        out.append(guardedRow);
    }
    return out;
}

// The cells as Windows-1252 carries them: what it lacks becomes '?'.
Cells inCp1252(const Cells& cells)
{
    Cells out;
    for (const QStringList& row : cells) {
        QStringList encoded;
        for (const QString& cell : row)
            encoded.append(Cp1252::Decode(Cp1252::Encode(cell)));
        out.append(encoded);
    }
    return out;
}

// Works on its own copy and cuts empty cells from the end of a row only: {"A", "", "B", ""}
// becomes {"A", "", "B"}, and a row of nothing but empty cells becomes an empty row.
Cells withoutTrailingEmpty(Cells cells)
{
    for (QStringList& row : cells) {
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
    }
    return cells;
}

// Elements of an XML part, as "name attr=value ..." lines, for looking up
// what a writer set.
struct XmlPart {
    // Reads the whole part once and flattens the tree into document order. Text goes to the
    // element started last, even after that element has closed: in <a>x<b>y</b>z</a>, a gets "x"
    // and b gets "yz". Tests that compare texts depend on this.
    explicit XmlPart(const QByteArray& bytes)
    {
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                // Names keep their prefix, so lookups are spelled as in the file, for example
                // "style:header".
                elements.append(xml.qualifiedName().toString());
                QMap<QString, QString> found;
                for (const QXmlStreamAttribute& a : xml.attributes())
                    found.insert(a.qualifiedName().toString(), a.value().toString());
                attributes.append(found);
                // An empty text is added for each start tag, to keep the three lists the same
                // length even when an element has no text.
                texts.append(QString());
            } else if (xml.isCharacters() && !texts.isEmpty()) {
                texts.last() += xml.text();
            }
        }
        // The loop also ends at a parse error, so a truncated or empty part leaves valid false
        // while the lists hold whatever was read before it.
        valid = !xml.hasError();
    }
    // The attributes of the first element of that name.
    QMap<QString, QString> first(const QString& name) const
    {
        // An absent element gives an empty map, whose values read as empty strings; a comparison
        // then fails with a message instead of indexing at -1.
        const qsizetype at = elements.indexOf(name);
        return at < 0 ? QMap<QString, QString>() : attributes.at(at);
    }
    QString textOf(const QString& name) const
    {
        const qsizetype at = elements.indexOf(name);
        return at < 0 ? QString() : texts.at(at);
    }
    // One index stands for the same start tag in elements, attributes and texts. Tests search one
    // list and read another at the position found.
    QStringList elements;
    QList<QMap<QString, QString>> attributes;
    QStringList texts;
    bool valid = false;
};

} // namespace

/// Each format written from a table of lists and read back by a reader that
/// shares nothing with the writers: the same cells, as text, and the page
/// of the printed list.
class TestWriters : public QObject {
    Q_OBJECT

private slots:
    // QTest runs this before each test function and each of its data rows; a failure here skips
    // that run.
    void init() { QVERIFY(m_dir.isValid()); }
    void eachFormatReadsBack_data();
    void eachFormatReadsBack();
    void seatListIsOneColumn();
    void csvGuard_data();
    void csvGuard();
    void csvLinesQuotesAndMark();
    void xlsxPage();
    void odsPage();
    void sheetNames_data();
    void sheetNames();
    void pageHeader_data();
    void pageHeader();
    void xlsxTextThatLooksLikeAnEscape();
    void odsRunsOfSpaces();
    void controlCharactersBecomeSpaces();
    void failuresNameTheCause_data();
    void failuresNameTheCause();
    // Both failure tests choose the writer by the same format numbers, so they share one data
    // table.
    void aWriteFailingHalfWayLeavesTheOldFile_data() { failuresNameTheCause_data(); }
    void aWriteFailingHalfWayLeavesTheOldFile();

private:
    QString file(const QString& name) const { return m_dir.filePath(name); }
    // Lives as long as the test object and is removed with it, so files stay between tests.
    QTemporaryDir m_dir;
};

void TestWriters::eachFormatReadsBack_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<RowChoice>("choice");
    QTest::addColumn<Cells>("cells"); // after the header

    // The dash, the Euro sign, Œ and ß exist in Windows-1252, but several letters of the second
    // person do not. The row therefore reads back whole from three files and with question marks
    // from the fourth.
    QTest::newRow("accents and the Euro sign")
        << QStringList{booking(u"Sala Verdi – Fila À"_s, u"Niccolò Città"_s, u"€ 5 caparra"_s),
                       booking(u"Œuvre ß"_s, u"Łukasz Żółć"_s, u"0521 123456"_s)}
        << RowChoice::All
        << Cells{{u"Sala Verdi – Fila À"_s, u"Niccolò Città"_s, u"€ 5 caparra"_s},
                 {u"Œuvre ß"_s, u"Łukasz Żółć"_s, u"0521 123456"_s}};
    QTest::newRow("leading-zero phones") << QStringList{booking(u"A1"_s, u"Rossi"_s, u"0521123456"_s),
                                                        booking(u"007"_s, u"Bond"_s, u"00390521"_s),
                                                        booking(u"A3"_s, u"Verdi"_s, u"+39 0521 123456"_s)}
                                         << RowChoice::All
                                         << Cells{{u"A1"_s, u"Rossi"_s, u"0521123456"_s},
                                                  {u"007"_s, u"Bond"_s, u"00390521"_s},
                                                  {u"A3"_s, u"Verdi"_s, u"+39 0521 123456"_s}};
    // The third booking has no phone and is expected with two cells: an empty last field must read
    // back as no cell at all, in every format.
    QTest::newRow("formula-like names")
        << QStringList{booking(u"=1+1 (nome ostile)"_s, u"@SUM(A1:A9)"_s, u"-2"_s),
                       booking(u"B2"_s, u"=HYPERLINK(\"http://x\";\"y\")"_s, u"+1"_s),
                       booking(u"C3"_s, u"Rossi \"il Grande\"; e figli"_s, QString())}
        << RowChoice::All
        << Cells{{u"=1+1 (nome ostile)"_s, u"@SUM(A1:A9)"_s, u"-2"_s},
                 {u"B2"_s, u"=HYPERLINK(\"http://x\";\"y\")"_s, u"+1"_s},
                 {u"C3"_s, u"Rossi \"il Grande\"; e figli"_s}};
    // The three strings have exactly 50, 30 and 30 characters, so a field cut by even one
    // character on its way to the file shows up.
    const QString seat50 = u"Posto della fila centrale del grande anfiteatro 50"_s;
    const QString person30 = u"Maria Teresa Bianchi Ferrari X"_s;
    const QString phone30 = u"+39 0521 123456 interno 789012"_s;
    QTest::newRow("fields of 50, 30 and 30 characters")
        << QStringList{booking(seat50, person30, phone30)} << RowChoice::All
        << Cells{{seat50, person30, phone30}};
    // With no rows the file still has its header, which the test puts in front of these cells.
    QTest::newRow("empty list") << QStringList{} << RowChoice::All << Cells{};
    // A3 has a person but no phone and still counts as booked; the bare A2 is left out.
    QTest::newRow("booked only") << QStringList{booking(u"A1"_s, u"Rossi"_s, u"1"_s), u"A2"_s,
                                                booking(u"A3"_s, u"Bianchi"_s, QString())}
                                 << RowChoice::Booked
                                 << Cells{{u"A1"_s, u"Rossi"_s, u"1"_s}, {u"A3"_s, u"Bianchi"_s}};
    // A bare name and a row from MakeSeatRow both count as free. Each is expected as a single
    // cell, although the table has three columns.
    QTest::newRow("free only") << QStringList{booking(u"A1"_s, u"Rossi"_s, u"1"_s), u"A2"_s,
                                              Rows::MakeSeatRow(u"A4"_s)}
                               << RowChoice::Free << Cells{{u"A2"_s}, {u"A4"_s}};
    QStringList many;
    Cells manyCells;
    // Every fourth seat is free, which gives 25,000 rows of one cell and 75,000 bookings. Phones
    // run from "0521000001" upwards, each with a leading zero that a numeric cell would lose.
    for (int i = 1; i <= 100'000; ++i) {
        const QString seat = u"Posto %1"_s.arg(i);
        if (i % 4 == 0) {
            many.append(seat);
            manyCells.append({seat});
        } else {
            const QString person = u"Persona %1 è"_s.arg(i);
            const QString phone = u"0%1"_s.arg(521000000 + i);
            many.append(booking(seat, person, phone));
            manyCells.append({seat, person, phone});
        }
    }
    QTest::newRow("100,000 rows") << many << RowChoice::All << manyCells;
}

void TestWriters::eachFormatReadsBack()
{
    QFETCH(QStringList, rows);
    QFETCH(RowChoice, choice);
    QFETCH(Cells, cells);
    // Rows as a screen holds them: a character the code page lacks kept
    // beside the row's bytes, which are the whole truth for the others.
    const RowList list(rows);
    const ExportTable table =
        ExportTables::Bookings(list, choice, u"Elenco posti prenotati per Prova"_s, u"Prova"_s);
    Cells expected = Cells{Header} + cells;

    // The two workbook formats mark cells as text, so they are compared with the plain cells; only
    // CSV, which has no cell types, is expected with the guard's apostrophes.
    QVERIFY(Xlsx::Write(table, file(u"l.xlsx"_s)));
    QCOMPARE(ReadBack::Xlsx(file(u"l.xlsx"_s)), expected);
    QVERIFY(Ods::Write(table, file(u"l.ods"_s)));
    QCOMPARE(ReadBack::Ods(file(u"l.ods"_s)), expected);
    QVERIFY(Csv::Write(table, file(u"u.csv"_s), Csv::Encoding::Utf8WithMark));
    // The "utf-8-sig" codec drops the byte order mark; read as plain UTF-8, the first header cell
    // would begin with it.
    QCOMPARE(ReadBack::Csv(file(u"u.csv"_s), u"utf-8-sig"_s), guarded(expected));
    QVERIFY(Csv::Write(table, file(u"w.csv"_s), Csv::Encoding::Windows1252));
    QCOMPARE(ReadBack::Csv(file(u"w.csv"_s), u"cp1252"_s), inCp1252(guarded(expected)));
}

void TestWriters::seatListIsOneColumn()
{
    // The empty third row must remain a row of its own. If it were dropped, "0012" would move up
    // and no longer match its place in the list.
    const RowList rows(QStringList{u"Posto 1"_s, Rows::MakeSeatRow(u"Palco à"_s), u""_s, u"0012"_s});
    const ExportTable table = ExportTables::Seats(rows, u"Elenco posti a sedere"_s, u"Elenco posti"_s);
    const Cells expected{{u"Posto"_s}, {u"Posto 1"_s}, {u"Palco à"_s}, {}, {u"0012"_s}};
    QVERIFY(Xlsx::Write(table, file(u"s.xlsx"_s)));
    QCOMPARE(ReadBack::Xlsx(file(u"s.xlsx"_s)), expected);
    QVERIFY(Ods::Write(table, file(u"s.ods"_s)));
    QCOMPARE(ReadBack::Ods(file(u"s.ods"_s)), expected);
    QVERIFY(Csv::Write(table, file(u"s.csv"_s), Csv::Encoding::Windows1252));
    QCOMPARE(ReadBack::Csv(file(u"s.csv"_s), u"cp1252"_s),
             (Cells{{u"Posto"_s}, {u"Posto 1"_s}, {u"Palco à"_s}, {}, {u"'0012"_s}}));
}

// What a spreadsheet would run as a formula, or turn into a number that
// loses characters, starts with an apostrophe; nothing else changes.
void TestWriters::csvGuard_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("written");
    // Pairs of a field and its written form, several of them on either side of a limit: 12 digits
    // are guarded and 11 are not, "0521123456" is guarded but a lone "0" is not, and a space
    // inside the number, as in "0521 123456", already keeps it text.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"=1+1 (nome ostile)", u"'=1+1 (nome ostile)"},
        {u"+39 0521 123456", u"'+39 0521 123456"},
        {u"-2", u"'-2"},
        {u"@SUM(A1)", u"'@SUM(A1)"},
        {u"\tA", u"'\tA"},
        {u"\rA", u"'\rA"},
        {u"0521123456", u"'0521123456"},
        {u"0521/123456", u"'0521/123456"},
        {u"12/3", u"'12/3"},
        {u"3,5", u"'3,5"},
        {u"12:30", u"'12:30"},
        {u"123456789012", u"'123456789012"},
        {u"12345678901", u"12345678901"},
        {u"12", u"12"},
        {u"0", u"0"},
        {u"0521 123456", u"0521 123456"},
        {u"Posto 7", u"Posto 7"},
        {u"Rossi = Verdi", u"Rossi = Verdi"},
        {u"", u""},
    };
    for (const auto& [field, written] : cases)
        QTest::newRow(QString::fromUtf16(field).toUtf8().constData())
            << QString::fromUtf16(field) << QString::fromUtf16(written);
}

void TestWriters::csvGuard()
{
    QFETCH(QString, field);
    QFETCH(QString, written);
    // Checked in both directions, so a field read from an exported file gets its original text
    // back. Fields written without a guard must also pass through Unguard unchanged.
    QCOMPARE(Csv::Guard(field), written);
    QCOMPARE(Csv::Unguard(written), field);
}

void TestWriters::csvLinesQuotesAndMark()
{
    const RowList rows(QStringList{booking(u"A;1"_s, u"Rossi \"R\""_s, u"x"_s), u"B2"_s});
    const ExportTable table = ExportTables::Bookings(rows, RowChoice::All, u"T"_s, u"T"_s);
    QVERIFY(Csv::Write(table, file(u"u.csv"_s), Csv::Encoding::Utf8WithMark));
    // Compared byte for byte: the three mark bytes, semicolons between fields, CRLF after the last
    // line too. Fields holding a semicolon or a quote are quoted, with inner quotes doubled. The
    // free seat is written "B2;;", so each line has the same number of separators.
    QCOMPARE(ReadFile(file(u"u.csv"_s)),
             QByteArray("\xEF\xBB\xBFPosto;Persona;Telefono\r\n\"A;1\";\"Rossi \"\"R\"\"\";x\r\nB2;;\r\n"));
    QVERIFY(Csv::Write(table, file(u"w.csv"_s), Csv::Encoding::Windows1252));
    QVERIFY(ReadFile(file(u"w.csv"_s)).startsWith("Posto;"));
}

void TestWriters::xlsxPage()
{
    // 40 bookings and the header make 41 rows, hence the filter range A1:C41 below. The ampersand
    // in the title and sheet name has to survive both XML escaping and the header's own codes.
    QStringList rows;
    for (int i = 1; i <= 40; ++i)
        rows.append(booking(u"Posto %1"_s.arg(i), u"Persona %1"_s.arg(i), u"0521 %1"_s.arg(i)));
    const ExportTable table = ExportTables::Bookings(
        RowList(rows), RowChoice::All, u"Elenco posti prenotati per Gita & Co"_s, u"Gita & Co"_s);
    QVERIFY(Xlsx::Write(table, file(u"p.xlsx"_s)));
    const XmlPart sheet(ReadBack::ZipPart(file(u"p.xlsx"_s), u"xl/worksheets/sheet1.xml"_s));
    QVERIFY(sheet.valid);
    // Paper size 9 is A4 in the spreadsheet format's numbering.
    QCOMPARE(sheet.first(u"pageSetup"_s).value(u"paperSize"_s), u"9"_s);
    QCOMPARE(sheet.first(u"pageSetup"_s).value(u"orientation"_s), u"landscape"_s);
    QCOMPARE(sheet.first(u"pageSetUpPr"_s).value(u"fitToPage"_s), u"1"_s);
    // One row above a frozen split keeps the header in view while the list scrolls.
    QCOMPARE(sheet.first(u"pane"_s).value(u"ySplit"_s), u"1"_s);
    QCOMPARE(sheet.first(u"pane"_s).value(u"state"_s), u"frozen"_s);
    QCOMPARE(sheet.first(u"autoFilter"_s).value(u"ref"_s), u"A1:C41"_s);
    // In these strings &C centres, the quoted part sets the font and &D prints the current date. A
    // literal ampersand must be doubled, so "Gita & Co" appears as "Gita && Co".
    QCOMPARE(sheet.textOf(u"oddHeader"_s), u"&C&\"Verdana,Bold\"Elenco posti prenotati per Gita && Co"_s);
    QCOMPARE(sheet.textOf(u"oddFooter"_s), u"&C&\"Verdana,Bold\"Stampa eseguita in data &D"_s);
    // Every cell is text, and so is every cell typed later into the columns.
    for (qsizetype i = 0; i < sheet.elements.size(); ++i) {
        if (sheet.elements.at(i) == u"c")
            QCOMPARE(sheet.attributes.at(i).value(u"t"_s), u"inlineStr"_s);
    }
    QCOMPARE(sheet.elements.count(u"col"_s), 3);
    QVERIFY(sheet.first(u"col"_s).value(u"width"_s).toDouble() >= 10);
    const XmlPart workbook(ReadBack::ZipPart(file(u"p.xlsx"_s), u"xl/workbook.xml"_s));
    QCOMPARE(workbook.first(u"sheet"_s).value(u"name"_s), u"Gita & Co"_s);
    // Whole attribute maps are compared, so the entry must have exactly these two attributes. The
    // sheet id counts from 0, and $1:$1 names the header row as the one repeated on each printed
    // page.
    const qsizetype titles = workbook.attributes.indexOf(
        QMap<QString, QString>{{u"name"_s, u"_xlnm.Print_Titles"_s}, {u"localSheetId"_s, u"0"_s}});
    QVERIFY(titles >= 0);
    QCOMPARE(workbook.texts.at(titles), u"'Gita & Co'!$1:$1"_s);
    const XmlPart styles(ReadBack::ZipPart(file(u"p.xlsx"_s), u"xl/styles.xml"_s));
    // One matching format anywhere in the styles is enough here; which cells or columns use it is
    // not checked.
    bool textFormat = false;
    for (qsizetype i = 0; i < styles.elements.size(); ++i)
        textFormat = textFormat || (styles.elements.at(i) == u"xf" &&
                                    styles.attributes.at(i).value(u"numFmtId"_s) == u"49");
    QVERIFY(textFormat); // "@", Excel's text format
}

void TestWriters::odsPage()
{
    // Two seats and the header give the range A1 to C3. The apostrophe in the sheet name is there
    // for the quoting of that range, where it must be doubled.
    const RowList rows(QStringList{booking(u"A1"_s, u"Rossi"_s, u"0521"_s), u"A2"_s});
    const ExportTable table =
        ExportTables::Bookings(rows, RowChoice::All, u"Elenco posti prenotati per L'evento"_s, u"L'evento"_s);
    QVERIFY(Ods::Write(table, file(u"p.ods"_s)));
    const QStringList names = ReadBack::ZipNames(file(u"p.ods"_s));
    QVERIFY(!names.isEmpty());
    // Each listed name is followed by how the entry is packed. OpenDocument wants mimetype first
    // and uncompressed, so that a program can tell the file type from its opening bytes.
    QCOMPARE(names.first(), u"mimetype stored"_s);
    QCOMPARE(ReadBack::ZipPart(file(u"p.ods"_s), u"mimetype"_s),
             QByteArray("application/vnd.oasis.opendocument.spreadsheet"));
    const XmlPart styles(ReadBack::ZipPart(file(u"p.ods"_s), u"styles.xml"_s));
    QVERIFY(styles.valid);
    const QMap<QString, QString> page = styles.first(u"style:page-layout-properties"_s);
    QCOMPARE(page.value(u"style:print-orientation"_s), u"landscape"_s);
    QCOMPARE(page.value(u"fo:page-width"_s), u"297mm"_s);
    QCOMPARE(page.value(u"fo:page-height"_s), u"210mm"_s);
    QCOMPARE(page.value(u"fo:margin-left"_s), u"10mm"_s);
    // One page across: the columns are scaled to fit the paper's width.
    QCOMPARE(page.value(u"style:scale-to-X"_s), u"1"_s);
    const qsizetype header = styles.elements.indexOf(u"style:header"_s);
    const qsizetype footer = styles.elements.indexOf(u"style:footer"_s);
    // Must hold before the searches below, which start from these positions; a missing element
    // would give -1, not a usable starting point.
    QVERIFY(header >= 0 && footer > header);
    QCOMPARE(styles.texts.at(styles.elements.indexOf(u"text:span"_s, header)),
             u"Elenco posti prenotati per L'evento"_s);
    // The text ends in a space because the date follows as an element of its own, with its text
    // recorded separately.
    QCOMPARE(styles.texts.at(styles.elements.indexOf(u"text:span"_s, footer)), u"Stampa eseguita in data "_s);
    QVERIFY(styles.elements.indexOf(u"text:date"_s, footer) > footer);

    const XmlPart content(ReadBack::ZipPart(file(u"p.ods"_s), u"content.xml"_s));
    QVERIFY(content.valid);
    QCOMPARE(content.first(u"table:table"_s).value(u"table:name"_s), u"L'evento"_s);
    // The header row is the one a printout repeats on every page.
    const qsizetype headerRows = content.elements.indexOf(u"table:table-header-rows"_s);
    QVERIFY(headerRows >= 0);
    QCOMPARE(content.texts.at(content.elements.indexOf(u"text:p"_s, headerRows)), u"Posto"_s);
    const QMap<QString, QString> range = content.first(u"table:database-range"_s);
    QCOMPARE(range.value(u"table:display-filter-buttons"_s), u"true"_s);
    // A quoted sheet name doubles the apostrophe inside it, so L'evento is written 'L''evento' at
    // both ends of the range.
    QCOMPARE(range.value(u"table:target-range-address"_s), u"'L''evento'.A1:'L''evento'.C3"_s);
    // Cells without a value type, such as the empty ones beside a free seat, are passed over; any
    // type that is present must be string.
    for (qsizetype i = 0; i < content.elements.size(); ++i) {
        if (content.elements.at(i) == u"table:table-cell" &&
            content.attributes.at(i).contains(u"office:value-type"_s))
            QCOMPARE(content.attributes.at(i).value(u"office:value-type"_s), u"string"_s);
    }
    const XmlPart settings(ReadBack::ZipPart(file(u"p.ods"_s), u"settings.xml"_s));
    // The sheet's own entry is the one whose single attribute is its name. Its settings are the
    // config items directly after it in document order, so the walk stops at the first element of
    // another kind.
    const qsizetype entry =
        settings.attributes.indexOf(QMap<QString, QString>{{u"config:name"_s, u"L'evento"_s}});
    QVERIFY(entry >= 0);
    QMap<QString, QString> frozen;
    for (qsizetype i = entry + 1;
         i < settings.elements.size() && settings.elements.at(i) == u"config:config-item"; ++i)
        frozen.insert(settings.attributes.at(i).value(u"config:name"_s), settings.texts.at(i));
    // Mode 2 is a frozen split, as opposed to a movable one, and position 1 puts it below the
    // header row.
    QCOMPARE(frozen.value(u"VerticalSplitMode"_s), u"2"_s);
    QCOMPARE(frozen.value(u"VerticalSplitPosition"_s), u"1"_s);
}

void TestWriters::sheetNames_data()
{
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << u"Convegno 2026"_s << u"Convegno 2026"_s;
    // Each forbidden character becomes one space and the ends are then trimmed: the space and the
    // bracket leave two spaces before A, while "]: " leaves three before Roma.
    QTest::newRow("forbidden characters") << u"Gita [A/B]: Roma?*"_s << u"Gita  A B   Roma"_s;
    QTest::newRow("apostrophes at the ends") << u"'Festa'"_s << u"Festa"_s;
    // The first 31 characters end exactly after "del", so the year is lost.
    QTest::newRow("31 characters at most")
        << u"Assemblea generale dei soci del 2026"_s << u"Assemblea generale dei soci del"_s;
    QTest::newRow("empty") << u"  "_s << u"Elenco posti"_s;
    // Excel reserves the name History for itself. The lower-case spelling must be caught too, and
    // falls back to the same default as a blank name.
    QTest::newRow("Excel's own name") << u"history"_s << u"Elenco posti"_s;
}

void TestWriters::sheetNames()
{
    QFETCH(QString, wanted);
    QFETCH(QString, name);
    QCOMPARE(ExportTables::SheetName(wanted), name);
}

void TestWriters::pageHeader_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("header");
    const QString lead = u"&C&\"Verdana,Bold\""_s;
    QTest::newRow("ampersand doubled") << u"A & B"_s << lead + u"A && B"_s;
    const QString longTitle = u"Elenco posti prenotati per "_s + QString(300, u'x');
    // The lead has 17 characters and the title 327, 344 together. The first 254 are kept and an
    // ellipsis makes 255, Excel's limit for a header; the codes at the front count towards it.
    QTest::newRow("cut to 255") << longTitle << (lead + longTitle).left(254) + QChar(0x2026);
}

void TestWriters::pageHeader()
{
    QFETCH(QString, title);
    QFETCH(QString, header);
    QCOMPARE(Xlsx::PageHeader(title), header);
    QVERIFY(Xlsx::PageHeader(title).size() <= 255);
}

// "_x0041_" stands for "A" in the format; a seat so named must not turn into one.
void TestWriters::xlsxTextThatLooksLikeAnEscape()
{
    // Only the underscore that opens an escape is itself escaped, as _x005F_, and lower-case hex
    // digits count as well.
    QCOMPARE(Xlsx::EscapeText(u"_x0041_ e _x00e0_"_s), u"_x005F_x0041_ e _x005F_x00e0_"_s);
    // Three digits, or letters that are not hexadecimal, form no escape, so these stay as they
    // are.
    QCOMPARE(Xlsx::EscapeText(u"_x004_ e _xZZZZ_"_s), u"_x004_ e _xZZZZ_"_s);
    const RowList rows(QStringList{booking(u"_x0041_"_s, u"a_b"_s, QString())});
    QVERIFY(Xlsx::Write(ExportTables::Bookings(rows, RowChoice::All, u"T"_s, u"T"_s), file(u"e.xlsx"_s)));
    QVERIFY(ReadBack::ZipPart(file(u"e.xlsx"_s), u"xl/worksheets/sheet1.xml"_s).contains("_x005F_x0041_"));
    // Loading must undo the escape. Row 0 is the header, so the seat stands in row 1.
    const SheetFile::Read read = SheetFile::Load(file(u"e.xlsx"_s));
    QVERIFY(read.ok());
    QCOMPARE(read.table.cell(1, 0).toString(), u"_x0041_"_s);
}

// ODF folds runs of spaces: they are counted out, and read back whole.
void TestWriters::odsRunsOfSpaces()
{
    const RowList rows(QStringList{booking(u"A  1"_s, u"Rossi    Mario"_s, QString())});
    QVERIFY(Ods::Write(ExportTables::Bookings(rows, RowChoice::All, u"T"_s, u"T"_s), file(u"s.ods"_s)));
    const QByteArray content = ReadBack::ZipPart(file(u"s.ods"_s), u"content.xml"_s);
    // The first space of a run stays a plain character and the element stands for the rest: two
    // spaces need one element without a count, four need a count of 3.
    QVERIFY(content.contains("<text:p>A <text:s/>1</text:p>"));
    QVERIFY(content.contains("<text:p>Rossi <text:s text:c=\"3\"/>Mario</text:p>"));
    const SheetFile::Read read = SheetFile::Load(file(u"s.ods"_s));
    QCOMPARE(read.table.cell(1, 0).toString(), u"A  1"_s);
    QCOMPARE(read.table.cell(1, 1).toString(), u"Rossi    Mario"_s);
}

// A list file may hold control characters; no cell carries one.
void TestWriters::controlCharactersBecomeSpaces()
{
    // The literal is split because a hex escape swallows all the hex digits after it: joined up,
    // the digit 1 would become part of the \x01 escape. The byte 0x81 has no character in
    // Windows-1252 and also counts as a control character.
    const std::optional<RowList> rows = Rows::LoadRowsFromBytes("A\x01"
                                                                "1\r\nB\x7F"
                                                                "2\x81\r\n");
    QVERIFY(rows);
    const ExportTable table = ExportTables::Seats(*rows, u"T"_s, u"T"_s);
    const Cells expected{{u"Posto"_s}, {u"A 1"_s}, {u"B 2 "_s.trimmed()}};
    QVERIFY(Xlsx::Write(table, file(u"c.xlsx"_s)));
    QCOMPARE(withoutTrailingEmpty(ReadBack::Xlsx(file(u"c.xlsx"_s))).at(1), expected.at(1));
    QVERIFY(Ods::Write(table, file(u"c.ods"_s)));
    QCOMPARE(ReadBack::Ods(file(u"c.ods"_s)).at(2).at(0), u"B 2 "_s);
    QVERIFY(Csv::Write(table, file(u"c.csv"_s), Csv::Encoding::Windows1252));
    // The space that replaces the last byte stays at the end of the line; it is not trimmed.
    QCOMPARE(ReadFile(file(u"c.csv"_s)), QByteArray("Posto\r\nA 1\r\nB 2 \r\n"));
}

void TestWriters::failuresNameTheCause_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("xlsx") << 0;
    QTest::newRow("ods") << 1;
    QTest::newRow("csv") << 2;
}

void TestWriters::failuresNameTheCause()
{
    QFETCH(int, format);
    const ExportTable table = ExportTables::Seats(RowList(QStringList{u"A1"_s}), u"T"_s, u"T"_s);
    // The folder "manca" is never created, so the write cannot even start.
    const QString path = file(u"manca/elenco.x"_s);
    SheetWriteFailure failure;
    const bool written = format == 0   ? Xlsx::Write(table, path, &failure)
                         : format == 1 ? Ods::Write(table, path, &failure)
                                       : Csv::Write(table, path, Csv::Encoding::Windows1252, &failure);
    QVERIFY(!written);
    // The failure has two levels: the outer cause says that the file layer refused, and the nested
    // one says why.
    QCOMPARE(failure.cause, SheetWriteFailure::Cause::File);
    QCOMPARE(failure.file.cause, FileStore::WriteFailure::Cause::NoFolder);
}

// A disk that fills up while the rows go out: the file the user had stays
// whole, and no temporary file is left beside it.
void TestWriters::aWriteFailingHalfWayLeavesTheOldFile()
{
    QFETCH(int, format);
    // The list has to be long enough for every format, the zipped ones included, to reach a third
    // write; a short one could be finished before the fault strikes.
    QStringList rows;
    for (int i = 0; i < 60'000; ++i)
        rows.append(
            booking(u"Posto %1"_s.arg(i), u"Persona %1 con un nome lungo"_s.arg(i), u"0521 %1"_s.arg(i)));
    const ExportTable table = ExportTables::Bookings(RowList(rows), RowChoice::All, u"T"_s, u"T"_s);
    const QString path = file(u"old.x"_s);
    WriteFile(path, "the user's own file");
    FileStore::Faults::FailAt(4); // the open, two writes, then the third fails
    SheetWriteFailure failure;
    const bool written = format == 0   ? Xlsx::Write(table, path, &failure)
                         : format == 1 ? Ods::Write(table, path, &failure)
                                       : Csv::Write(table, path, Csv::Encoding::Windows1252, &failure);
    // Disarmed before the checks, because a failing check returns at once and would leave the
    // fault armed for the next run.
    FileStore::Faults::FailAt(0);
    QVERIFY(!written);
    QCOMPARE(failure.cause, SheetWriteFailure::Cause::File);
    QVERIFY(failure.file.failed());
    QCOMPARE(ReadFile(path), QByteArray("the user's own file"));
    // Side files start with a dot, so without the Hidden flag the listing would miss them.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).filter(u".~vlm-"_s), QStringList());
}

// The tests need no display, so a plain core application is enough. The class is declared in a
// .cpp file, which is why its moc output is included after it.
QTEST_GUILESS_MAIN(TestWriters)
#include "tst_writers.moc"
