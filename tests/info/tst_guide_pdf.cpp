/*
 * Reads the finished guide back from its PDF with the poppler command line tools and compares it
 * with the content in GuideBook. Run() calls a tool, and Readable() turns its output into one line
 * of plain text in which whole paragraphs can be found; the page helpers build on the two. The
 * tests then check titles, contents, paragraphs, pictures, certain passages and fonts. Nearly
 * every check runs the tools afresh, so the tests don't depend on each other, only on
 * initTestCase() having found the tools and the file.
 */
#include "VelmoraSettings.h"
#include "core/content/GuideBook.h"
#include "support/GuiFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString GuidePath()
{
    // The macro has to be a quoted string without a closing slash, because the compiler joins it
    // to the file name.
    return QStringLiteral(VELMORA_PROGRAM_FOLDER "/Guida.pdf");
}

// Waits for the tool and gives back its standard output. A tool that doesn't start, takes over a
// minute or ends with an error gives an empty string, so a caller sees missing text and not a
// reason.
QString Run(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Text as a reader sees it: ligatures split, page furniture dropped, one
// space between words.
QString Readable(const QString& text)
{
    QStringList lines;
    // Put together as the guide prints it at the foot of a page, since only a line equal to it is
    // dropped.
    const QString footer = GuideBook::Title() + QStringLiteral(" - ") + GuideBook::Subtitle();
    // A line of digits alone is taken for a page number. Without this and the footer's removal, a
    // paragraph that runs over a page break would have both in its middle and never be found
    // whole.
    static const QRegularExpression number(QStringLiteral("^\\d+$"));
    for (const QString& line : text.normalized(QString::NormalizationForm_KC).split(QLatin1Char('\n'))) {
        // Trimming also takes off the form feed pdftotext puts between pages, which would
        // otherwise hide a footer or a heading at the start of a line.
        const QString trimmed = line.trimmed();
        if (trimmed != footer && !number.match(trimmed).hasMatch())
            lines.append(trimmed);
    }
    // Line breaks become single spaces, so callers have to pass what they look for through
    // simplified() as well.
    return lines.join(QLatin1Char(' ')).simplified();
}

// Gives 0 when pdfinfo fails or prints no such line, so a loop from page 1 simply doesn't run.
int PageCount()
{
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                                              .match(Run(QStringLiteral("pdfinfo"), {GuidePath()}));
    return pages.hasMatch() ? pages.captured(1).toInt() : 0;
}

// The pictures a page holds, as pdfimages lists them.
int ImagesOn(int page)
{
    const QString number = QString::number(page);
    const QStringList lines =
        Run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), QStringLiteral("-f"), number,
                                          QStringLiteral("-l"), number, GuidePath()})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Three lines of output mean one picture. No output at all would give -2, which is raised to
    // 0.
    return qMax(0, int(lines.size()) - 2); // a heading and a rule first
}

// Pages count from 1, as the tools count them; the closing "-" sends the text to standard output,
// where Run() picks it up.
QString PageText(int page)
{
    const QString number = QString::number(page);
    return Readable(Run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), number, QStringLiteral("-l"),
                                                      number, GuidePath(), QStringLiteral("-")}));
}

} // namespace

class TestGuidePdf : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pagesAndTitle();
    void contentsPointAtTheChapters();
    void chaptersCarryTheirParagraphs();
    void noPageHoldsAStrayLine();
    void everyParagraphPrintedOnce();
    void everyWindowIsPicturedBesideItsText();
    void theBehavioursANewUserMeetsAreExplained_data();
    void theBehavioursANewUserMeetsAreExplained();
    void commandsAreInAMonospacedFace();
};

void TestGuidePdf::initTestCase()
{
    // A skip here skips the whole class. The tools that only some tests need are looked for in
    // those tests.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are needed to read the guide back");
    // A missing guide is a failure and not a skip, unlike a missing tool.
    QVERIFY2(QFile::exists(GuidePath()), qPrintable(GuidePath()));
}

void TestGuidePdf::pagesAndTitle()
{
    const QString info = Run(QStringLiteral("pdfinfo"), {GuidePath()});
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    QVERIFY2(pages.hasMatch(), qPrintable(info));
    // Title page, contents, then every chapter on a page of its own.
    QVERIFY(pages.captured(1).toInt() >= 2 + GuideBook::Chapters().size());
    // Here the subtitle is in the document's properties, which pdfinfo reports; below it is looked
    // for on the printed cover.
    QVERIFY(info.contains(GuideBook::Subtitle()));

    const QString cover = PageText(1);
    QVERIFY2(cover.contains(GuideBook::Title()) && cover.contains(GuideBook::Subtitle()), qPrintable(cover));
}

// Follows the contents as a reader would: finds each chapter's line, takes the number printed
// there and opens that page. Printed numbers therefore have to count from the title page, as the
// PDF's own pages do.
void TestGuidePdf::contentsPointAtTheChapters()
{
    // The layout option keeps a title and its page number on one line. The text isn't passed
    // through Readable(), which would join all the lines.
    const QString contents =
        Run(QStringLiteral("pdftotext"),
            {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"), QStringLiteral("2"),
             QStringLiteral("-layout"), GuidePath(), QStringLiteral("-")})
            .normalized(QString::NormalizationForm_KC);
    QVERIFY(contents.contains(QStringLiteral("Indice")));
    const QList<GuideChapter> chapters = GuideBook::Chapters();
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        const QString heading = QStringLiteral("%1. %2").arg(i + 1).arg(chapters[i].title);
        // The heading is escaped because its dot, and signs a title may hold, would otherwise act
        // as a pattern. The group takes the page number after the gap.
        const QRegularExpression entry(QRegularExpression::escape(heading) + QStringLiteral("\\s+(\\d+)"));
        const QRegularExpressionMatch match = entry.match(contents);
        QVERIFY2(match.hasMatch(), qPrintable(heading));
        const QString page = PageText(match.captured(1).toInt());
        // The heading has to be the first text on its page, so a chapter that starts lower down
        // fails as well.
        QVERIFY2(page.startsWith(heading), qPrintable(heading + QStringLiteral(" -> ") + page.left(80)));
    }
}

void TestGuidePdf::chaptersCarryTheirParagraphs()
{
    // Taken in one go and not page by page, so that a paragraph split between two pages is found
    // as one.
    const QString all = Readable(Run(QStringLiteral("pdftotext"), {GuidePath(), QStringLiteral("-")}));
    for (const GuideChapter& chapter : GuideBook::Chapters()) {
        for (const QString& paragraph : chapter.paragraphs)
            QVERIFY2(all.contains(GuideBook::PrintedText(paragraph).simplified()),
                     qPrintable(paragraph.left(60)));
    }
    // The password comes from the settings, so changing it there without making the guide again
    // fails here.
    QVERIFY(all.contains(QLatin1Char('"') + VelmoraSettings::InitialPassword() + QLatin1Char('"')));
}

void TestGuidePdf::noPageHoldsAStrayLine()
{
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                                              .match(Run(QStringLiteral("pdfinfo"), {GuidePath()}));
    QVERIFY(pages.hasMatch());
    const QString footer = GuideBook::Title() + QStringLiteral(" - ") + GuideBook::Subtitle();
    // The chapters start after the title page and the contents.
    for (int page = 3; page <= pages.captured(1).toInt(); ++page) {
        const QString number = QString::number(page);
        // Asked for directly, because lines have to be counted and PageText() joins them.
        const QString text = Run(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-layout"), QStringLiteral("-f"), number,
                                  QStringLiteral("-l"), number, GuidePath(), QStringLiteral("-")});
        // A picture counts as a line of its own.
        int bodyLines = ImagesOn(page);
        for (const QString& line : text.normalized(QString::NormalizationForm_KC).split(QLatin1Char('\n'))) {
            // Any line holding the footer is left out, not only one equal to it, since the layout
            // may set other text beside it.
            if (!line.trimmed().isEmpty() && !line.contains(footer))
                ++bodyLines;
        }
        // A picture with two lines of text is enough; two lines alone are not.
        QVERIFY2(bodyLines >= 3,
                 qPrintable(QStringLiteral("page %1 holds %2 lines").arg(page).arg(bodyLines)));
    }
}

void TestGuidePdf::everyParagraphPrintedOnce()
{
    const QString all = Readable(Run(QStringLiteral("pdftotext"), {GuidePath(), QStringLiteral("-")}));
    // A paragraph two chapters share is printed once in each.
    QMap<QString, int> expected;
    for (const GuideChapter& chapter : GuideBook::Chapters()) {
        for (const QString& paragraph : chapter.paragraphs)
            ++expected[GuideBook::PrintedText(paragraph).simplified()];
    }
    // Too many fails as well as too few. The count also finds a paragraph inside a longer one, so
    // a paragraph whose whole text is repeated within another would be counted there too.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(all.count(it.key()) == it.value(),
                 qPrintable(QStringLiteral("%1 times: ").arg(all.count(it.key())) + it.key().left(60)));
}

// Each window's picture stands on the page of its caption, after the text
// that explains it, and shows the window: a picture of one colour, or of a
// few, is a window that was never drawn.
void TestGuidePdf::everyWindowIsPicturedBesideItsText()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        QSKIP("pdfimages (poppler-utils) is needed to read the pictures back");
    const int pages = PageCount();
    // Index 0 holds page 1, which is why 1 is added wherever an index becomes a page number.
    QStringList texts;
    for (int page = 1; page <= pages; ++page)
        texts.append(PageText(page));
    const QList<GuideFigure> figures = GuideBook::Figures();
    const QList<GuideChapter> chapters = GuideBook::Chapters();
    // A figure added to the book or taken out of it needs this number changed.
    QCOMPARE(figures.size(), 18);
    // The page of each caption; a page's pictures come in the order of their captions.
    QList<int> pageOf;
    QMap<int, int> onPage;
    for (qsizetype i = 0; i < figures.size(); ++i) {
        const GuideFigure& figure = figures[i];
        // The dot after the number keeps "Figura 1." from being found in "Figura 11.".
        const QString caption = QStringLiteral("Figura %1. %2").arg(i + 1).arg(figure.caption);
        const qsizetype index = std::find_if(texts.begin(), texts.end(),
                                             [&](const QString& text) { return text.contains(caption); }) -
                                texts.begin();
        // A caption found nowhere gives an index equal to the size, so this has to come before
        // texts is read at that index.
        QVERIFY2(index < texts.size(), qPrintable(caption));
        pageOf.append(int(index) + 1);
        ++onPage[int(index) + 1];
        // The paragraph it follows ends on this page or the one before.
        const GuideChapter& chapter =
            *std::find_if(chapters.begin(), chapters.end(),
                          [&](const GuideChapter& c) { return c.title == figure.chapter; });
        // Only the last 40 characters, because a long paragraph may begin on an earlier page and
        // it is its end that has to be near the picture.
        const QString before =
            GuideBook::PrintedText(chapter.paragraphs.at(figure.after)).simplified().right(40);
        QVERIFY2(texts[index].contains(before) || (index > 0 && texts[index - 1].contains(before)),
                 qPrintable(caption + QStringLiteral(" after ") + before));
    }
    // A page with two captions has to hold exactly two pictures. The pairing of pictures with
    // captions below relies on it.
    for (auto it = onPage.cbegin(); it != onPage.cend(); ++it)
        QCOMPARE(ImagesOn(it.key()), it.value());

    QTemporaryDir extracted;
    QVERIFY(extracted.isValid());
    QMap<int, int> seen;
    for (qsizetype i = 0; i < figures.size(); ++i) {
        const QString number = QString::number(pageOf[i]);
        const QString prefix = extracted.filePath(QStringLiteral("p") + number);
        // Each page is extracted once, for its first figure. The test comes before seen[...]++,
        // which adds the page to the map.
        if (!seen.contains(pageOf[i]))
            Run(QStringLiteral("pdfimages"), {QStringLiteral("-png"), QStringLiteral("-f"), number,
                                              QStringLiteral("-l"), number, GuidePath(), prefix});
        // The place of this figure among those on its page, from 0: the second on page 7 is read
        // from p7-001.png.
        const int rank = seen[pageOf[i]]++;
        const QImage picture(prefix + QStringLiteral("-%1.png").arg(rank, 3, 10, QLatin1Char('0')));
        QSet<QRgb> colours;
        // Looks at every seventh pixel both ways and stops at the 65th colour, which is enough for
        // the check below. A picture that can't be loaded has no size, so the loops don't run and
        // the width check fails.
        for (int y = 0; y < picture.height() && colours.size() <= 64; y += 7)
            for (int x = 0; x < picture.width() && colours.size() <= 64; x += 7)
                colours.insert(picture.pixel(x, y));
        QVERIFY2(picture.width() > 200 && picture.height() > 100 && colours.size() > 64,
                 qPrintable(figures[i].window + QStringLiteral(": %1 colours").arg(colours.size())));
    }
}

// The passages have to match the guide letter for letter in the form Readable() gives, with single
// spaces and no line breaks; the row names only say what is looked for.
void TestGuidePdf::theBehavioursANewUserMeetsAreExplained_data()
{
    QTest::addColumn<QString>("words");
    QTest::newRow("Numera da 1 replaces the list")
        << QStringLiteral("il pulsante Numera da 1 sostituisce l'intero elenco");
    QTest::newRow("the information window") << QStringLiteral("apre la finestra Informazioni su Velmora");
    QTest::newRow("the credits window") << QStringLiteral("apre la finestra dei riconoscimenti");
    QTest::newRow("the help window") << QStringLiteral("apre la guida in linea");
    QTest::newRow("the hint line") << QStringLiteral("è la riga dei suggerimenti");
    QTest::newRow("Enter in the dialogs") << QStringLiteral("il tasto Invio non conferma subito");
    QTest::newRow("printing to a PDF file")
        << QStringLiteral("scegliere come stampante «Stampa su file (PDF)»");
    QTest::newRow("a small screen") << QStringLiteral("il suo contenuto scorre con le barre di scorrimento");
    // Text set on several lines in the guide is written here on one, because Readable() joins the
    // lines.
    QTest::newRow("a settings file") << QStringLiteral(
        "[Server] Host=db1.example.it,db2.example.it Port=5432");
    QTest::newRow("a .pgpass line") << QStringLiteral(
        "*:5432:velmora:velmora_desk:password-della-postazione");
    QTest::newRow("another window here")
        << QStringLiteral("compare «un'altra finestra di Velmora su questa postazione»");
}

void TestGuidePdf::theBehavioursANewUserMeetsAreExplained()
{
    QFETCH(QString, words);
    // Static, so the guide is read once for all the rows and not again for each.
    static const QString all = Readable(Run(QStringLiteral("pdftotext"), {GuidePath(), QStringLiteral("-")}));
    QVERIFY2(all.contains(words), qPrintable(words));
}

// Commands, settings and file names in a face of their own.
void TestGuidePdf::commandsAreInAMonospacedFace()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdffonts")).isEmpty())
        QSKIP("pdffonts (poppler-utils) is needed to read the fonts back");
    // pdffonts lists the fonts in the file by name, so this shows that a face with "Mono" in its
    // name is there, not which words are set in it.
    QVERIFY2(Run(QStringLiteral("pdffonts"), {GuidePath()}).contains(QStringLiteral("Mono")),
             "no monospaced face in the guide");
}

// Pictures are only loaded and sampled, never shown, so no graphical application is needed.
QTEST_GUILESS_MAIN(TestGuidePdf)
#include "tst_guide_pdf.moc"
