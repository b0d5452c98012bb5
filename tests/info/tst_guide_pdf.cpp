/*
 * Reads the printed guide back with the poppler tools pdfinfo and pdftotext and compares it with
 * the chapters in GuideBook. Run returns a tool's output, Readable turns extracted text into one
 * plain line, and PageText joins the two for a single page. The text checks depend on both sides
 * having their spaces collapsed alike. initTestCase comes first and ends the whole run when a tool
 * or the PDF is missing, so the other tests take both for granted.
 */
#include "VelmoraSettings.h"
#include "core/content/GuideBook.h"
#include "support/GuiFixture.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

// The folder macro has to expand to a string literal, since it is joined to the file name at
// compile time.
QString GuidePath()
{
    return QStringLiteral(VELMORA_PROGRAM_FOLDER "/Guida.pdf");
}

QString Run(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    // A tool that does not start, runs longer than a minute or exits with an error gives an empty
    // string, which callers cannot tell from empty output.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Text as a reader sees it: ligatures split, page furniture dropped, one
// space between words.
QString Readable(const QString& text)
{
    QStringList lines;
    const QString footer = GuideBook::Title() + QStringLiteral(" - ") + GuideBook::Subtitle();
    static const QRegularExpression number(QStringLiteral("^\\d+$"));
    // Compatibility normalization turns a ligature such as ﬁ into the two letters f and i, so
    // words match the source text.
    for (const QString& line : text.normalized(QString::NormalizationForm_KC).split(QLatin1Char('\n'))) {
        // Trimming also removes the form feed pdftotext puts between pages, which would otherwise
        // hide a footer or page number from the comparison.
        const QString trimmed = line.trimmed();
        if (trimmed != footer && !number.match(trimmed).hasMatch())
            lines.append(trimmed);
    }
    // Blank lines leave runs of spaces after the join, and simplified shrinks each to one. A
    // paragraph broken across lines or pages thus becomes continuous text.
    return lines.join(QLatin1Char(' ')).simplified();
}

QString PageText(int page)
{
    const QString number = QString::number(page);
    // The same number as first and last page limits the output to that page, and the final dash
    // sends it to standard output, where Run reads it.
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
};

void TestGuidePdf::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are needed to read the guide back");
    // A missing guide fails the run, while missing tools only skip it.
    QVERIFY2(QFile::exists(GuidePath()), qPrintable(GuidePath()));
}

void TestGuidePdf::pagesAndTitle()
{
    const QString info = Run(QStringLiteral("pdfinfo"), {GuidePath()});
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    // A failed pdfinfo run shows up here, as empty output has no page count.
    QVERIFY2(pages.hasMatch(), qPrintable(info));
    // Title page, contents, then every chapter on a page of its own.
    QVERIFY(pages.captured(1).toInt() >= 2 + GuideBook::Chapters().size());
    QVERIFY(info.contains(GuideBook::Subtitle()));

    const QString cover = PageText(1);
    QVERIFY2(cover.contains(GuideBook::Title()) && cover.contains(GuideBook::Subtitle()), qPrintable(cover));
}

void TestGuidePdf::contentsPointAtTheChapters()
{
    // The layout option keeps a heading and its page number on one line. Readable is not used, as
    // it would drop a line holding only a number.
    const QString contents =
        Run(QStringLiteral("pdftotext"),
            {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"), QStringLiteral("2"),
             QStringLiteral("-layout"), GuidePath(), QStringLiteral("-")})
            .normalized(QString::NormalizationForm_KC);
    QVERIFY(contents.contains(QStringLiteral("Indice")));
    const QList<GuideChapter> chapters = GuideBook::Chapters();
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        const QString heading = QStringLiteral("%1. %2").arg(i + 1).arg(chapters[i].title);
        // The heading is escaped because its dot, and perhaps signs in the title, would act as
        // pattern characters. Only white space may stand between heading and number.
        const QRegularExpression entry(QRegularExpression::escape(heading) + QStringLiteral("\\s+(\\d+)"));
        const QRegularExpressionMatch match = entry.match(contents);
        QVERIFY2(match.hasMatch(), qPrintable(heading));
        // The printed number is used as the position in the file, so numbering has to count the
        // title page as 1.
        const QString page = PageText(match.captured(1).toInt());
        QVERIFY2(page.startsWith(heading), qPrintable(heading + QStringLiteral(" -> ") + page.left(80)));
    }
}

void TestGuidePdf::chaptersCarryTheirParagraphs()
{
    // The whole document is read at once so that a paragraph running over a page break is still
    // found.
    const QString all = Readable(Run(QStringLiteral("pdftotext"), {GuidePath(), QStringLiteral("-")}));
    for (const GuideChapter& chapter : GuideBook::Chapters()) {
        for (const QString& paragraph : chapter.paragraphs)
            QVERIFY2(all.contains(paragraph.simplified()), qPrintable(paragraph.left(60)));
    }
    // The guide has to quote the initial password as the settings hold it, so changing it there
    // calls for a new PDF.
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
        const QString text = Run(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-layout"), QStringLiteral("-f"), number,
                                  QStringLiteral("-l"), number, GuidePath(), QStringLiteral("-")});
        int bodyLines = 0;
        for (const QString& line : text.normalized(QString::NormalizationForm_KC).split(QLatin1Char('\n'))) {
            // Here the footer only has to be part of the line, because in layout mode other text
            // can stand beside it.
            if (!line.trimmed().isEmpty() && !line.contains(footer))
                ++bodyLines;
        }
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
            ++expected[paragraph.simplified()];
    }
    // A paragraph used by two chapters is expected twice. The count finds text anywhere, so it
    // fits only while no paragraph is contained in another.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(all.count(it.key()) == it.value(),
                 qPrintable(QStringLiteral("%1 times: ").arg(all.count(it.key())) + it.key().left(60)));
}

QTEST_GUILESS_MAIN(TestGuidePdf)
#include "tst_guide_pdf.moc"
