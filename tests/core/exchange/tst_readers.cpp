/*
 * Checks what SheetFile makes of raw bytes and of paths, before any import logic. Good input is
 * compared as cells plus a short text on the kind, separator and encoding found; bad input must
 * end in one exact cause and, where a limit stopped it, the value of that limit. Most cases are
 * data rows fed to FromBytes, with small limits so that they are reached quickly. The last tests
 * cover cut cells, the entry count of a zip, and what Load refuses on disk.
 */
#include "MakeZip.h"

#include "core/exchange/CsvReader.h"
#include "core/exchange/SheetFile.h"
#include "core/exchange/ZipParts.h"
#include "core/files/Cp1252.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using Cells = QList<QStringList>;
using Cause = SheetReadFailure::Cause;

// Both types are used as data columns, which QTest stores as QVariant. The macros belong at global
// scope, ahead of the first use.
Q_DECLARE_METATYPE(ReadLimits)
Q_DECLARE_METATYPE(SheetReadFailure::Cause)

namespace {

Cells cellsOf(const SheetTable& table)
{
    // Rows keep their own length, so the comparison also sees missing or extra cells at the end of
    // a row, and a blank row becomes an empty list.
    Cells cells;
    for (int row = 0; row < table.rowCount(); ++row) {
        QStringList line;
        for (int column = 0; column < table.cellCount(row); ++column)
            line.append(table.cell(row, column).toString());
        cells.append(line);
    }
    return cells;
}

// What was read, as facts: the kind and the sheet's name of a workbook
// ("xlsx Iscritti"), the separator and encoding of a CSV ("csv ; utf-8").
QString readAs(const SheetFile::Read& read)
{
    // The two workbook kinds return here; a CSV leaves the switch and is described below by its
    // separator and encoding.
    switch (read.kind) {
    case SheetFile::Kind::Xlsx:
        return u"xlsx "_s + read.sheetName;
    case SheetFile::Kind::Ods:
        return u"ods "_s + read.sheetName;
    case SheetFile::Kind::Csv:
        break;
    }
    const QString separator = read.separator == u'\t' ? u"tab"_s : QString(read.separator);
    // Indexed by the number of the encoding, so the order must be that of the enum.
    const char* const encodings[] = {"windows-1252", "utf-8", "utf-8 bom", "utf-16"};
    return u"csv %1 %2"_s.arg(separator, QLatin1String(encodings[int(read.encoding)]));
}

QByteArray fixture(const char* name)
{
    return ReadFile(QStringLiteral(VELMORA_EXCHANGE_DATA "/") + QLatin1String(name));
}

QByteArray utf16le(const QString& text)
{
    // The mark for little-endian, then the string's 16-bit units as they lie in memory, two bytes
    // each. The two agree on a little-endian machine.
    QByteArray bytes("\xFF\xFE");
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
}

// Limits wide enough not to interfere, so that a test narrows only the one it is about:
// limits(1000) cuts the rows and leaves 64 columns, 1 GiB unpacked, 10,000 entries and 128 MiB of
// file.
ReadLimits limits(int rows = 1'000'001, int columns = 64, qint64 unpacked = qint64(1) << 30,
                  int entries = 10'000, qint64 fileBytes = qint64(128) << 20)
{
    ReadLimits l;
    l.rows = rows;
    l.columns = columns;
    l.unpackedBytes = unpacked;
    l.zipEntries = entries;
    l.fileBytes = fileBytes;
    return l;
}

// A list of registrations as LibreOffice Calc 7.4 saved it, the CSV below
// opened with its usual settings: the phone with a leading zero became a
// number, the formula its value.
const Cells LibreOfficeCells = {
    {u"Posto"_s, u"Nome e cognome"_s, u"Cellulare"_s, u"Note"_s},
    {u"A1"_s, u"Mario Rossi"_s, u"521123456"_s, u"vip"_s},
    {u"A2"_s, u"Anna  Bianchi"_s, u"+39 333 1234567"_s, u"due\nrighe"_s},
    {},
    {u"B7"_s, u"Niccolò Città €"_s, u"3331234567"_s, u"2"_s},
};

} // namespace

/// The readers of the import: each kind of file as programs and people
/// write it, and hostile files that must stop at a limit with its cause,
/// never crash, hang or fill the memory.
class TestReaders : public QObject {
    Q_OBJECT

private slots:
    // The _data slots fill the tables of the tests named like them; QTest runs the others in this
    // order.
    void readsSheets_data();
    void readsSheets();
    void hostileFiles_data();
    void hostileFiles();
    void longCellsAndColumnsAreShownCut();
    void claimedEntriesOfTheEndRecord();
    void linksAndSpecialFilesAreRefused();
};

void TestReaders::readsSheets_data()
{
    // The bytes to read, the cells they must give, and the text readAs makes of the result.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Cells>("cells");
    QTest::addColumn<QString>("about");

    QTest::newRow("CSV ; Windows-1252")
        << Cp1252::Encode(u"Posto;Persona\r\nA1;Niccolò €\r\n")
        << Cells{{u"Posto"_s, u"Persona"_s}, {u"A1"_s, u"Niccolò €"_s}} << u"csv ; windows-1252"_s;
    // The bytes of Ł and € would also pass as other characters in Windows-1252, so UTF-8 has to be
    // recognised without a mark.
    QTest::newRow("CSV , UTF-8") << u"Posto,Persona\nA1,Łukasz €\n"_s.toUtf8()
                                 << Cells{{u"Posto"_s, u"Persona"_s}, {u"A1"_s, u"Łukasz €"_s}}
                                 << u"csv , utf-8"_s;
    // The mark must be reported but must not end up in the first cell, which is A1 and nothing
    // more.
    QTest::newRow("CSV tab UTF-8 with a mark")
        << QByteArray("\xEF\xBB\xBF") + u"A1\tRossi\r\nA2\tVerdi\r\n"_s.toUtf8()
        << Cells{{u"A1"_s, u"Rossi"_s}, {u"A2"_s, u"Verdi"_s}} << u"csv tab utf-8 bom"_s;
    QTest::newRow("Excel's Unicode text")
        << utf16le(u"Posto\tPersona\r\nA1\tZoë\r\n"_s)
        << Cells{{u"Posto"_s, u"Persona"_s}, {u"A1"_s, u"Zoë"_s}} << u"csv tab utf-16"_s;
    // Inside quotes a separator and a line break are text and a doubled quote is one quote; the
    // break stays \r\n. Plain ASCII fits several encodings and is reported as windows-1252, here
    // and in the rows below.
    QTest::newRow("quotes with separators, quotes and lines inside")
        << QByteArray("\"A;1\";\"Rossi \"\"R\"\"\";\"due\r\nrighe\"\r\nB2;x\r\n")
        << Cells{{u"A;1"_s, u"Rossi \"R\""_s, u"due\r\nrighe"_s}, {u"B2"_s, u"x"_s}}
        << u"csv ; windows-1252"_s;
    // A lone LF, a lone CR and the end of the data each close a line, so the last row needs no
    // line break.
    QTest::newRow("LF and CR end lines")
        << QByteArray("A1;x\nA2;y\rA3;z") << Cells{{u"A1"_s, u"x"_s}, {u"A2"_s, u"y"_s}, {u"A3"_s, u"z"_s}}
        << u"csv ; windows-1252"_s;
    // The blank line in the middle stays so that later rows keep their number in the sheet. At the
    // end both the blank line and ;;, which has only empty cells, go: five lines give three rows.
    QTest::newRow("blank line kept, last ones dropped")
        << QByteArray("A1\r\n\r\nA3\r\n\r\n;;\r\n") << Cells{{u"A1"_s}, {}, {u"A3"_s}}
        << u"csv ; windows-1252"_s;
    // The commas number 2, 1 and 1 by line, the semicolons 1, 1 and 1. Counting alone would choose
    // the comma, 4 against 3; the even split is what speaks for the semicolon.
    QTest::newRow("the separator that splits every line alike")
        << QByteArray("Rossi, Mario, jr;A1\r\nBianchi, Anna;A2\r\nVerdi, Luca;A3\r\n")
        << Cells{{u"Rossi, Mario, jr"_s, u"A1"_s}, {u"Bianchi, Anna"_s, u"A2"_s}, {u"Verdi, Luca"_s, u"A3"_s}}
        << u"csv ; windows-1252"_s;
    // Nothing is calculated, and a quote that doesn't open the field is an ordinary character.
    QTest::newRow("formulas are text")
        << QByteArray("=1+1;=HYPERLINK(\"x\")\r\n") << Cells{{u"=1+1"_s, u"=HYPERLINK(\"x\")"_s}}
        << u"csv ; windows-1252"_s;
    QTest::newRow("LibreOffice ODS") << fixture("iscritti.ods") << LibreOfficeCells << u"ods iscritti"_s;
    QTest::newRow("LibreOffice XLSX") << fixture("iscritti.xlsx") << LibreOfficeCells << u"xlsx iscritti"_s;
    // B1, row 2 and A3 are absent from the XML and must come back as gaps, or later cells would
    // shift. String 1 joins its two runs and leaves out the phonetic reading. Formulas give their
    // stored values, Postox and 2, and _x0041_ is the format's escape for A.
    QTest::newRow("XLSX shared strings, numbers, formulas, gaps")
        << MakeZip::Xlsx(
               "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c></row>"
               "<row r=\"3\"><c r=\"B3\"><v>521123456</v></c><c r=\"C3\" t=\"str\"><f>A1&amp;\"x\"</f>"
               "<v>Postox</v></c><c r=\"D3\" t=\"inlineStr\"><is><t>in_x0041_</t></is></c>"
               "<c r=\"E3\"><f>1+1</f><v>2</v></c></row>",
               "<si><t>Posto</t></si><si><r><t>Nic</t></r><r><rPr><b/></rPr><t>colò</t></r>"
               "<rPh><t>ふりがな</t></rPh></si>")
        << Cells{{u"Posto"_s, u""_s, u"Niccolò"_s},
                 {},
                 {u""_s, u"521123456"_s, u"Postox"_s, u"inA"_s, u"2"_s}}
        << u"xlsx Iscritti"_s;
    // The first cell counts twice, text:s stands for two spaces, the covered cell holds its place
    // empty, the note is left out, and two paragraphs are joined by a line break. The 1,048,570
    // repeated empty rows at the end must add nothing. The XML then closes the table and opens a
    // second one, which must not be read; the wrapper's own end tag closes it.
    QTest::newRow("ODS repeats, spaces, notes, covered cells, a second table")
        << MakeZip::Ods(MakeZip::OdsContent(
               "<table:table-row><table:table-cell table:number-columns-repeated=\"2\" "
               "office:value-type=\"string\">"
               "<text:p>ab<text:s text:c=\"2\"/>c</text:p></table:table-cell><table:covered-table-cell/>"
               "<table:table-cell><office:annotation><text:p>nota</text:p></office:annotation>"
               "<text:p><text:span>x</text:span><text:tab/>y</text:p><text:p>z</text:p></table:table-cell>"
               "</table:table-row>"
               "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell "
               "office:value-type=\"float\" "
               "office:value=\"12\"/></table:table-row>"
               "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell "
               "table:number-columns-repeated=\"1024\"/></table:table-row>"
               "</table:table><table:table table:name=\"Altro\"><table:table-row><table:table-cell>"
               "<text:p>no</text:p></table:table-cell></table:table-row>"))
        << Cells{{u"ab  c"_s, u"ab  c"_s, u""_s, u"x\ty\nz"_s}, {u"12"_s}, {u"12"_s}} << u"ods Foglio1"_s;
}

void TestReaders::readsSheets()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Cells, cells);
    QFETCH(QString, about);
    // None of the rows is meant to be empty, so this catches a fixture that gave no data before
    // its cells are compared.
    QVERIFY(!bytes.isEmpty());
    const SheetFile::Read read = SheetFile::FromBytes(bytes);
    // On failure the number of the cause is printed, since the cells alone would not tell why the
    // read stopped.
    QVERIFY2(read.ok(), qPrintable(QString::number(int(read.failure.cause))));
    QCOMPARE(cellsOf(read.table), cells);
    QCOMPARE(readAs(read), about);
}

void TestReaders::hostileFiles_data()
{
    // Besides bytes and limits, the exact cause expected and the limit it must name, which is 0
    // where the cause has nothing to do with a limit.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ReadLimits>("limits");
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<qint64>("limit");

    // The first four bytes mark a zip, so this must be reported as a damaged one and not tried as
    // CSV.
    QTest::newRow("broken zip") << QByteArray("PK\x03\x04 nothing of a zip") << limits() << Cause::Damaged
                                << qint64(0);
    const QByteArray xlsx = fixture("iscritti.xlsx");
    // A zip's directory stands at its end, so the first half has lost it.
    QTest::newRow("zip cut in half") << xlsx.left(xlsx.size() / 2) << limits() << Cause::Damaged << qint64(0);
    QByteArray garbled = xlsx;
    // From byte 200 up to the middle, every seventh byte is changed; XOR with a value other than
    // zero can't leave a byte as it was. The end of the file, with the end record, stays intact,
    // so the zip can still be opened and the damage lies further in.
    for (qsizetype i = 200; i < garbled.size() / 2; i += 7)
        garbled[i] = char(garbled[i] ^ 0x5A);
    QTest::newRow("zip with its data garbled") << garbled << limits() << Cause::Damaged << qint64(0);
    // Forty megabytes of one cell, a few kilobytes deflated.
    const QByteArray bomb = MakeZip::Ods(
        MakeZip::OdsContent("<table:table-row><table:table-cell><text:p>" + QByteArray(40 << 20, 'a') +
                            "</text:p></table:table-cell></table:table-row>"),
        9);
    // The cell alone is 41,943,040 bytes against a limit of 4,194,304, ten times over, while the
    // zip itself is small.
    QTest::newRow("zip bomb") << bomb << limits(1000, 64, 4 << 20) << Cause::TooLargeUnpacked
                              << qint64(4 << 20);
    // The directory and the part's own header say it is small; it unpacks
    // to far more. The count of what comes out stops it, not the claim.
    QByteArray lying = bomb;
    // In a directory entry the name starts 46 bytes after the signature and the unpacked size is
    // at 24. The size becomes 16, written little-endian. Checking the name leaves the other part
    // alone, and also a signature that turns up by chance in packed data.
    for (qsizetype at = lying.indexOf("PK\x01\x02"); at >= 0; at = lying.indexOf("PK\x01\x02", at + 4)) {
        if (lying.mid(at + 46, 11) == "content.xml")
            std::memcpy(lying.data() + at + 24, "\x10\x00\x00\x00", 4);
    }
    // The same in the part's own header, where the name is at 30 and the unpacked size at 22. Both
    // places must tell the same lie, or a mismatch between them could be what stops the reader.
    for (qsizetype at = lying.indexOf("PK\x03\x04"); at >= 0; at = lying.indexOf("PK\x03\x04", at + 4)) {
        if (lying.mid(at + 30, 11) == "content.xml")
            std::memcpy(lying.data() + at + 22, "\x10\x00\x00\x00", 4);
    }
    QTest::newRow("zip that lies about its sizes")
        << lying << limits(1000, 64, 4 << 20) << Cause::TooLargeUnpacked << qint64(4 << 20);
    MakeZip::Parts many;
    for (int i = 0; i < 50; ++i)
        many.append({u"part%1.xml"_s.arg(i), "x"});
    // Fifty tiny parts against a limit of 20: neither their size nor what they hold matters, only
    // their number.
    QTest::newRow("zip of too many files")
        << MakeZip::Of(many) << limits(1000, 64, 1 << 20, 20) << Cause::TooManyFiles << qint64(20);
    QTest::newRow("an entity nobody declared")
        << MakeZip::Ods(MakeZip::OdsContent("<table:table-row><table:table-cell><text:p>&e;</text:p>"
                                            "</table:table-cell></table:table-row>"))
        << limits() << Cause::Damaged << qint64(0);
    // Fully expanded, c is only 10 × 10 × 10 = 1,000 characters, far below the limits. The cause
    // must therefore be Damaged, not a size.
    QTest::newRow("a DTD of entities")
        << MakeZip::Ods(
               "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
               "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
               "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\">"
               "&c;</office:document-content>")
        << limits() << Cause::Damaged << qint64(0);
    // One small row that claims a place far down. Filling the gap before it would cost three
    // million rows, so the number itself has to be held against the limit.
    QTest::newRow("XLSX row far down")
        << MakeZip::Xlsx("<row r=\"3000000\"><c r=\"A3000000\" t=\"inlineStr\"><is><t>x</t></is></c></row>")
        << limits(1000) << Cause::TooManyRows << qint64(1000);
    // The repeated row has text in it, unlike the empty ones at the end of a sheet, so it can't be
    // dropped and counts in full. The number still fits a 32-bit int.
    QTest::newRow("ODS row repeated past the limit")
        << MakeZip::Ods(MakeZip::OdsContent(
               "<table:table-row table:number-rows-repeated=\"2000000000\">"
               "<table:table-cell><text:p>x</text:p></table:table-cell></table:table-row>"))
        << limits(1000) << Cause::TooManyRows << qint64(1000);
    // Each of the 5,000 line breaks becomes x and a line break, which gives 5,000 rows that are
    // not empty.
    QTest::newRow("too many rows of CSV")
        << QByteArray(5000, '\n').replace("\n", "x\n") << limits(1000) << Cause::TooManyRows << qint64(1000);
    // 7919 is odd, so each run of 256 steps hits every byte value once: 4,096 bytes hold each
    // value 16 times, NUL among them, and always in the same order from run to run.
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 7919) % 256);
    QTest::newRow("binary") << binary << limits() << Cause::NotText << qint64(0);
    // The signature of the compound files that .xls used; it gets a cause of its own, apart from
    // other binary data.
    QTest::newRow("Excel 97-2003") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest") << limits()
                                   << Cause::OldExcel << qint64(0);
    QTest::newRow("a web page") << QByteArray("<!DOCTYPE html><html><body>x</body></html>") << limits()
                                << Cause::NotASheet << qint64(0);
    // A sound zip, so the cause must tell a missing sheet from damage.
    QTest::newRow("zip that is no spreadsheet")
        << MakeZip::Of({{u"readme.txt"_s, "hello"}}) << limits() << Cause::NoSheetInZip << qint64(0);
}

void TestReaders::hostileFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(ReadLimits, limits);
    QFETCH(Cause, cause);
    QFETCH(qint64, limit);
    // Only the failure is compared, together with ok() being false; what may have been read before
    // the stop is left open.
    const SheetFile::Read read = SheetFile::FromBytes(bytes, limits);
    QCOMPARE(read.failure.cause, cause);
    QCOMPARE(read.failure.limit, limit);
    QVERIFY(!read.ok());
}

// A cell far longer than any field, and columns far to the right: kept
// cut and left out, and said so, so a verdict can name the whole length.
void TestReaders::longCellsAndColumnsAreShownCut()
{
    // The first row has 103 cells: A1, the long one, y and a hundred c. Of these 64 are kept. The
    // second row has a quoted long cell, which is read by another rule than a bare one.
    QByteArray csv = "A1;" + QByteArray(5'000'000, 'x') + ";y";
    for (int i = 0; i < 100; ++i)
        csv += ";c";
    csv += "\r\nA2;\"" + QByteArray(3000, 'q') + "\"\r\n";
    const SheetFile::Read read = SheetFile::FromBytes(csv);
    QVERIFY(read.ok());
    QCOMPARE(read.table.cellCount(0), 64);
    QVERIFY(read.table.hasDroppedColumns());
    QVERIFY(read.table.hasCutCells());
    // A cut cell keeps 1,000 characters, while fullLength still gives the length in the file. For
    // a cell that was not cut, such as A2, it is simply its size.
    QCOMPARE(read.table.cell(0, 1).size(), 1000);
    QCOMPARE(read.table.fullLength(0, 1), 5'000'000);
    QCOMPARE(read.table.cell(0, 2), u"y");
    QCOMPARE(read.table.fullLength(1, 1), 3000);
    QCOMPARE(read.table.fullLength(1, 0), 2);
}

void TestReaders::claimedEntriesOfTheEndRecord()
{
    // The number is read from the zip's end record. Where there is none the answer is -1 rather
    // than 0, since an empty zip may rightly claim 0.
    QCOMPARE(ZipParts::ClaimedEntries(MakeZip::Of({{u"a"_s, "1"}, {u"b"_s, "2"}})), 2);
    QCOMPARE(ZipParts::ClaimedEntries("PK\x03\x04 no end record"), -1);
    QCOMPARE(ZipParts::ClaimedEntries(QByteArray()), -1);
}

void TestReaders::linksAndSpecialFilesAreRefused()
{
    QTemporaryDir dir;
    WriteFile(dir.filePath(u"real.csv"_s), "A1;x\r\n");
    QVERIFY(QFile::link(dir.filePath(u"real.csv"_s), dir.filePath(u"link.csv"_s)));
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here: Load has
    // to refuse it without waiting, or the test would hang.
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(u"fifo.csv"_s)).constData(), 0644) == 0);
    // The target itself reads well, so the refusal of the link below can only be about the link.
    QVERIFY(SheetFile::Load(dir.filePath(u"real.csv"_s)).ok());
    // Gives the cause from the file layer, or None when the read worked or failed for a reason of
    // another kind, so either of these fails the comparison.
    const auto refusal = [&dir](const QString& name) {
        const SheetReadFailure failure = SheetFile::Load(dir.filePath(name)).failure;
        return failure.cause == Cause::File ? failure.file.cause : FileStore::ReadFailure::Cause::None;
    };
    QCOMPARE(refusal(u"link.csv"_s), FileStore::ReadFailure::Cause::Link);
    QCOMPARE(refusal(u"fifo.csv"_s), FileStore::ReadFailure::Cause::Special);
    QCOMPARE(refusal(u"missing.csv"_s), FileStore::ReadFailure::Cause::Missing);
    // Past the import's own limit, which the refusal names.
    const SheetReadFailure large =
        SheetFile::Load(dir.filePath(u"real.csv"_s), limits(10, 64, 1 << 20, 10, 3)).failure;
    // The file has 6 bytes and the last argument allows 3. This is a cause of the import itself,
    // not one passed on from the file layer.
    QCOMPARE(large.cause, Cause::TooLarge);
    QCOMPARE(large.limit, 3);
}

// Runs without a GUI application; the moc file follows because the test class is defined in this
// source file.
QTEST_GUILESS_MAIN(TestReaders)
#include "tst_readers.moc"
