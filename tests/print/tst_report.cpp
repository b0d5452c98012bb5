/*
 * Prints lists through PrintList() and reads the resulting PDF files back as text, words and
 * document details. PrintSeam stands in for the print dialog in most tests, configuring the
 * printer or cancelling; the last two dialog tests leave it out and meet the real dialog through
 * Modal::Seam. Messages::Seam is in place for the whole run, and cleanup() fails a test that
 * leaves a message behind, so a test that expects one clears it. Page texts pass through Lines(),
 * so they are compared with rows whose spacing is simplified as well.
 */
#include "core/content/ReportLayout.h"
#include "core/rows/Rows.h"
#include "kit/MessageBox.h"
#include "kit/ModalDialog.h"
#include "print/ListReport.h"
#include "print/PrintList.h"
#include "print/PrintSeam.h"
#include "support/GuiFixture.h"
#include "support/PdfText.h"

#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString SeatReport = QStringLiteral("Elenco posti a sedere");

QStringList SeatRows(int count, const QString& prefix = QStringLiteral("Posto "))
{
    QStringList rows;
    for (int i = 1; i <= count; ++i)
        rows.append(Rows::MakeSeatRow(prefix + QString::number(i)));
    return rows;
}

// Printed lines that hold something, without the layout's indent.
QStringList Lines(const QString& page)
{
    QStringList lines;
    for (const QString& line : page.split(QLatin1Char('\n'))) {
        // Runs of spaces inside a line shrink to one, as column gaps in a PDF come back as an
        // unpredictable number of spaces; expected rows need simplified() too.
        if (!line.trimmed().isEmpty())
            lines.append(line.simplified());
    }
    return lines;
}

QString Today()
{
    return ListReport::DateLine(QDate::currentDate());
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT
private slots:
    void dateLineWritesTheYearInFull();
    // The test framework calls this before the first test, wherever it is declared.
    void initTestCase();
    void cleanup();
    void oneRowOnePage();
    void longListRunsOverPages();
    void bookingRowOnOneLineComplete();
    void shorterPrintHoldsNothingOfLonger();
    void textPrintedAsGiven_data();
    void textPrintedAsGiven();
    void cancelPrintsNothing();
    void unusablePrinterIsReported();
    void landscapeA4NamedAfterReport_data();
    void landscapeA4NamedAfterReport();
    void pageSelection_data();
    void pageSelection();
    void realDialogOffersPdf();
    void pdfProposedWhereItCanBeWritten_data();
    void pdfProposedWhereItCanBeWritten();

private:
    QString print(const QString& title, const QStringList& rows, const QString& reportName = SeatReport);
    QTemporaryDir m_dir;
    int m_prints = 0;
};

void TestReport::initTestCase()
{
    // A skip here skips the whole class, since the printed files could not be read without the
    // tools.
    const QString missing = PdfText::MissingTools();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    QVERIFY(m_dir.isValid());
    Messages::Seam::install();
}

void TestReport::cleanup()
{
    // The seams go before the check, so the next test starts without them even when this one
    // fails.
    PrintSeam::uninstall();
    Modal::Seam::uninstall();
    // value(0) gives an empty record when nothing was shown, where at(0) would need an entry.
    QVERIFY2(Messages::Seam::shown().isEmpty(), qPrintable(Messages::Seam::shown().value(0).text));
}

QString TestReport::print(const QString& title, const QStringList& rows, const QString& reportName)
{
    // The counter gives each print a file of its own, print1.pdf, print2.pdf and so on, so an
    // earlier print can never be taken for this one.
    const QString path = m_dir.filePath(QStringLiteral("print%1.pdf").arg(++m_prints));
    PrintSeam::install(PrintSeam::WriteTo(path));
    PrintList(nullptr, reportName, title, rows);
    return path;
}

void TestReport::oneRowOnePage()
{
    const QString path = print(SeatReport, {Rows::MakeSeatRow(QStringLiteral("Posto 1"))});
    QCOMPARE(PrintSeam::asked(), 1);
    const QStringList pages = PdfText::Pages(path);
    QCOMPARE(pages.size(), 1);
    // The order on a page is title, rows, date; a report of one page carries all three.
    QCOMPARE(Lines(pages.at(0)), QStringList({SeatReport, QStringLiteral("Posto 1"), Today()}));
}

void TestReport::longListRunsOverPages()
{
    QStringList rows = SeatRows(999);
    const QStringList pages = PdfText::Pages(print(SeatReport, rows));
    QCOMPARE(pages.size(), 18);
    QStringList printed;
    for (int page = 0; page < pages.size(); ++page) {
        QStringList lines = Lines(pages.at(page));
        // The title belongs to the first page and the date to the last, so both are checked page
        // by page and then taken out. What is left, joined across the 18 pages, must be the 999
        // rows in order, with none lost or repeated at a page break.
        QCOMPARE(lines.contains(SeatReport), page == 0);
        QCOMPARE(lines.contains(Today()), page == pages.size() - 1);
        lines.removeAll(SeatReport);
        lines.removeAll(Today());
        printed += lines;
    }
    for (QString& row : rows)
        row = row.trimmed();
    QCOMPARE(printed, rows);
    QCOMPARE(Lines(pages.last()).last(), Today());
}

void TestReport::bookingRowOnOneLineComplete()
{
    const QString seat = QStringLiteral("Poltronissima di platea, fila AA, posto centrale 12");
    const QString row = Rows::MakeBookingRow(seat, QStringLiteral("Maria Addolorata Bianchi-Rossi"),
                                             QStringLiteral("+39 0123 456789 interno 98765Z"));
    // Guards the test's own premise: a long row that ends in a visible character, so that the last
    // word measured below really is the end of the row.
    QCOMPARE(row.size(), 119);
    QVERIFY(!row.endsWith(QLatin1Char(' ')));
    const QString path = print(SeatReport, {row});
    QCOMPARE(Lines(PdfText::Pages(path).at(0)).at(1), row.simplified());

    // Every word of the row on one line, the last ending inside the text width.
    QList<PdfText::Word> words = PdfText::Words(path);
    // "98765Z" occurs once in the row and marks its end; its height on the page tells which line
    // is meant.
    const auto last = std::find_if(words.cbegin(), words.cend(),
                                   [](const PdfText::Word& w) { return w.text == QLatin1String("98765Z"); });
    QVERIFY(last != words.cend());
    // Copied out now, because removing words from the list invalidates the iterator.
    const double lineTop = last->box.top();
    // Words within half a point of the same top count as one line, which allows for rounding in
    // the reported boxes.
    words.removeIf([lineTop](const PdfText::Word& w) { return qAbs(w.box.top() - lineTop) > 0.5; });
    QStringList onLine;
    for (const PdfText::Word& word : std::as_const(words))
        onLine.append(word.text);
    QCOMPARE(onLine.join(QLatin1Char(' ')), row.simplified());
    // Millimetres to points: 286 / 25.4 * 72 is about 810.7, on a page 842 points wide.
    const double textRight = (10 + 3 + 273) / 25.4 * 72;
    QVERIFY2(words.last().box.right() <= textRight, qPrintable(QString::number(words.last().box.right())));
}

void TestReport::shorterPrintHoldsNothingOfLonger()
{
    const QString path = m_dir.filePath(QStringLiteral("same.pdf"));
    // One file name for both prints: the second, of one page, has to replace the first, of 18,
    // without leaving any of its pages or rows.
    PrintSeam::install(PrintSeam::WriteTo(path));
    PrintList(nullptr, SeatReport, SeatReport, SeatRows(999));
    QCOMPARE(PdfText::Info(path, QStringLiteral("Pages")), QStringLiteral("18"));
    PrintList(nullptr, SeatReport, SeatReport, SeatRows(3, QStringLiteral("Sala B ")));
    const QStringList pages = PdfText::Pages(path);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(Lines(pages.at(0)),
             QStringList({SeatReport, QStringLiteral("Sala B 1"), QStringLiteral("Sala B 2"),
                          QStringLiteral("Sala B 3"), Today()}));
}

void TestReport::textPrintedAsGiven_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("row");
    QTest::newRow("event name as given") << QStringLiteral("Elenco posti prenotati per Cena d'estate è qui")
                                         << Rows::MakeSeatRow(QStringLiteral("Posto 1"));
    // Brackets, tags and entities look like placeholders or markup to some print engines; here
    // they are plain characters and must come out as typed.
    QTest::newRow("bracket text in the title")
        << QStringLiteral("Elenco posti prenotati per Gala [DATE] [Page#]")
        << Rows::MakeSeatRow(QStringLiteral("Posto 1"));
    QTest::newRow("bracket text in a row")
        << SeatReport
        << Rows::MakeBookingRow(QStringLiteral("Posto [DATE]"), QStringLiteral("Rossi [TotalPages#]"),
                                QStringLiteral("[1+1] <b>&amp;"));
    // A single & must not vanish as a keyboard shortcut mark, nor && shrink to one.
    QTest::newRow("ampersands") << QStringLiteral("Soci & amici &&") << QStringLiteral("A&B &x");
}

void TestReport::textPrintedAsGiven()
{
    QFETCH(QString, title);
    QFETCH(QString, row);
    const QStringList pages = PdfText::Pages(print(title, {row}));
    QCOMPARE(pages.size(), 1);
    QCOMPARE(Lines(pages.at(0)), QStringList({title, row.simplified(), Today()}));
}

void TestReport::cancelPrintsNothing()
{
    const QString path = m_dir.filePath(QStringLiteral("cancelled.pdf"));
    PrintSeam::install(PrintSeam::Cancel());
    PrintList(nullptr, SeatReport, SeatReport, SeatRows(10));
    // The question was asked once, so the print got as far as the dialog and stopped on its
    // answer; cleanup() also sees to it that cancelling brings no message.
    QCOMPARE(PrintSeam::asked(), 1);
    QVERIFY(!QFile::exists(path));
}

void TestReport::unusablePrinterIsReported()
{
    // The folder does not exist, so the file cannot be created there.
    const QString path = m_dir.filePath(QStringLiteral("missing folder/list.pdf"));
    PrintSeam::install(PrintSeam::WriteTo(path));
    PrintList(nullptr, SeatReport, SeatReport, SeatRows(10));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(ShownMessages(),
             OnlyMessage(Messages::Kind::Warning, QStringLiteral("Printer selected is not valid")));
    // cleanup() fails on any message still recorded, so the expected one is cleared here.
    Messages::Seam::clearShown();
}

void TestReport::landscapeA4NamedAfterReport_data()
{
    QTest::addColumn<QString>("reportName");
    QTest::newRow("seat configuration") << SeatReport;
    QTest::newRow("seat assignment") << QStringLiteral("Elenco posti prenotati");
}

void TestReport::landscapeA4NamedAfterReport()
{
    QFETCH(QString, reportName);
    QString jobName;
    const QString path = m_dir.filePath(QStringLiteral("named.pdf"));
    PrintSeam::install([&](QPrinter& printer) {
        // Read before WriteTo() runs, so the name must already be set when the dialog would open.
        jobName = printer.docName();
        return PrintSeam::WriteTo(path)(printer);
    });
    // The title differs from the report name, so the job and the document can only have been named
    // after the report.
    PrintList(nullptr, reportName, QStringLiteral("Titolo"), SeatRows(2));
    QCOMPARE(jobName, reportName);
    QCOMPARE(PdfText::Info(path, QStringLiteral("Title")), reportName);
    // Width first: 297 mm are about 842 points and 210 mm about 595, so this is A4 lying on its
    // side.
    QCOMPARE(PdfText::Info(path, QStringLiteral("Page size")), QStringLiteral("842 x 595 pts (A4)"));
}

void TestReport::pageSelection_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("collate");
    QTest::addColumn<QList<int>>("pages"); // of the whole report, in printed order
    QList<int> all;
    for (int page = 1; page <= 18; ++page)
        all.append(page);
    QTest::newRow("all") << int(QPrinter::AllPages) << 0 << 0 << 1 << true << all;
    // With no page on display, the current page is the first.
    QTest::newRow("current page") << int(QPrinter::CurrentPage) << 0 << 0 << 1 << true << QList<int>{1};
    QTest::newRow("pages 2 to 3") << int(QPrinter::PageRange) << 2 << 3 << 1 << true << QList<int>{2, 3};
    QTest::newRow("last page") << int(QPrinter::PageRange) << 18 << 18 << 1 << true << QList<int>{18};
    // Collated copies repeat the whole range, 17 18 17 18; uncollated ones repeat each page in
    // turn, 17 17 18 18.
    QTest::newRow("two copies collated")
        << int(QPrinter::PageRange) << 17 << 18 << 2 << true << QList<int>{17, 18, 17, 18};
    QTest::newRow("two copies uncollated")
        << int(QPrinter::PageRange) << 17 << 18 << 2 << false << QList<int>{17, 17, 18, 18};
}

void TestReport::pageSelection()
{
    QFETCH(int, range);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, copies);
    QFETCH(bool, collate);
    QFETCH(QList<int>, pages);
    const QString path = m_dir.filePath(QStringLiteral("range.pdf"));
    bool printerCopies = false;
    PrintSeam::install([&](QPrinter& printer) {
        // Sets the printer up as a user's choices in the dialog would, before the report is drawn.
        // From and to are set just for a page range.
        printer.setPrintRange(QPrinter::PrintRange(range));
        if (range == QPrinter::PageRange)
            printer.setFromTo(from, to);
        printer.setCopyCount(copies);
        printer.setCollateCopies(collate);
        const bool accepted = PrintSeam::WriteTo(path)(printer);
        // Asked after WriteTo() has turned the printer to its file, as the answer can depend on
        // the kind of output.
        printerCopies = printer.supportsMultipleCopies();
        return accepted;
    });
    PrintList(nullptr, SeatReport, SeatReport, SeatRows(999));
    // A writer that makes the copies itself may not hold them as extra pages, so the expected list
    // would not apply.
    if (printerCopies && copies > 1)
        QSKIP("this PDF writer makes the copies itself");
    const QStringList printed = PdfText::Pages(path);
    QCOMPARE(printed.size(), pages.size());
    const ReportLayout layout(999);
    for (int i = 0; i < pages.size(); ++i) {
        // Pages count from 1 in the table and from 0 in the layout, and rows from 0 in the layout
        // but from 1 in their names; hence the - 1 here and the + 1 below.
        const int page = pages.at(i) - 1;
        const QString firstRow = QStringLiteral("Posto %1").arg(layout.rowsOn(page).first + 1);
        const QStringList lines = Lines(printed.at(i));
        // Title and date belong to pages of the whole report, not of this print: page 2 printed
        // alone starts with a row, and the date shows up only on the 18th page, index 17.
        QCOMPARE(lines.at(0), page == 0 ? SeatReport : firstRow);
        QCOMPARE(lines.contains(firstRow), true);
        QCOMPARE(lines.last() == Today(), page == 17);
    }
}

void TestReport::realDialogOffersPdf()
{
    Modal::Seam::install();
    QStringList printers;
    // The function runs while PrintList() is inside the dialog, so it is pushed beforehand. It
    // gathers the entries of every combo box, so the test need not know which one lists the
    // printers, and rejecting keeps anything from being printed.
    Modal::Seam::push([&](QDialog& dialog) {
        for (const QComboBox* box : dialog.findChildren<QComboBox*>()) {
            for (int i = 0; i < box->count(); ++i)
                printers.append(box->itemText(i));
        }
        dialog.reject();
    });
    PrintList(nullptr, SeatReport, SeatReport, SeatRows(10));
    QCOMPARE(Modal::Seam::opened(), QList<QString>({QStringLiteral("PrintDialog")}));
    // Exactly one entry may mention PDF: none would leave no way to a file, two would offer it
    // twice.
    QVERIFY2(printers.filter(QStringLiteral("PDF")).size() == 1, qPrintable(printers.join(QLatin1Char('|'))));
}

void TestReport::pdfProposedWhereItCanBeWritten_data()
{
    QTest::addColumn<QString>("documents"); // what the home folder holds as Documents
    QTest::addColumn<bool>("inDocuments");
    QTest::newRow("new user, no documents folder") << QString() << false;
    QTest::newRow("documents folder") << QStringLiteral("folder") << true;
    QTest::newRow("a file named Documents") << QStringLiteral("file") << false;
}

void TestReport::pdfProposedWhereItCanBeWritten()
{
    QFETCH(QString, documents);
    QFETCH(bool, inDocuments);
    // An installed printer would be chosen first, and then there is no file name to look at.
    if (!QPrinterInfo::availablePrinters().isEmpty())
        QSKIP("a printer is installed: the dialog proposes the printer, not a PDF file");
    // A home folder deep enough that its path alone is longer than the field shows.
    const QString home =
        m_dir.filePath(QStringLiteral("utenti/una cartella con un nome molto lungo per provare "
                                      "il campo del percorso/") +
                       QString::fromLatin1(QTest::currentDataTag()).replace(u',', u'_'));
    QVERIFY(QDir().mkpath(home));
    if (documents == QLatin1String("folder"))
        QVERIFY(QDir(home).mkdir(QStringLiteral("Documents")));
    else if (documents == QLatin1String("file"))
        QVERIFY(QFile(home + QStringLiteral("/Documents")).open(QIODevice::WriteOnly));
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // Runs on every way out of the function, a failed check included, so later code gets the real
    // home back. A null value means the variable was not set, and then it stays unset.
    const auto restoreHome = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        if (!oldConfig.isNull())
            qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    qputenv("HOME", QFile::encodeName(home));
    // The documents folder can be redirected by a file in the configuration folder; without this
    // variable, that is looked for under the new home and not in the user's own settings.
    qunsetenv("XDG_CONFIG_HOME");

    Modal::Seam::install();
    QString proposed;
    int fieldWidth = 0;
    int neededWidth = 0;
    bool fieldInside = false;
    Modal::Seam::push([&](QDialog& dialog) {
        proposed = static_cast<QPrintDialog&>(dialog).printer()->outputFileName();
        // If no such field exists, the widths stay 0 and the check of fieldWidth below fails, so a
        // missing field cannot pass unnoticed.
        const QLineEdit* field = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
        if (field) {
            fieldWidth = field->width();
            // Measures the end of the path, where the file name is. The position is mapped to the
            // dialog because the field may sit inside nested containers.
            neededWidth = field->fontMetrics().horizontalAdvance(proposed.right(80));
            fieldInside = dialog.rect().contains(QRect(field->mapTo(&dialog, QPoint(0, 0)), field->size()));
        }
        dialog.reject();
    });
    PrintList(nullptr, QStringLiteral("Elenco posti prenotati"), QStringLiteral("Titolo"), SeatRows(2));

    // A file called Documents counts the same as no folder: the proposal falls back to the home
    // folder.
    const QString folder = inDocuments ? home + QStringLiteral("/Documents") : home;
    QCOMPARE(proposed, folder + QStringLiteral("/Elenco posti prenotati.pdf"));
    // right(80) would give fewer characters for a shorter path, and the width check would then
    // prove less than it says.
    QVERIFY(proposed.size() > 80);
    // The dialog opens wide enough to show 80 characters of the path.
    QVERIFY(fieldWidth > 0);
    QVERIFY2(fieldWidth > neededWidth,
             qPrintable(QStringLiteral("%1 <= %2").arg(fieldWidth).arg(neededWidth)));
    QVERIFY(fieldInside);
}

void TestReport::dateLineWritesTheYearInFull()
{
    // Fixed parts are checked one by one, which leaves the order and separators of the date open;
    // "14" does not occur in "2026", so it must come from the day.
    const QString line = ListReport::DateLine(QDate(2026, 12, 14));
    QVERIFY2(line.startsWith(QStringLiteral("Stampa eseguita in data ")), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral("2026")), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral("14")), qPrintable(line));
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
