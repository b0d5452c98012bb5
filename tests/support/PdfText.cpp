/*
 * Runs poppler's pdftotext and pdfinfo and turns their standard output into pages, a single value
 * or words with boxes. Pages, Info and Words all go through Run, where a tool that cannot start
 * yields empty text and so an empty result. MissingTools, asked first, tells that case from a
 * document with nothing in it.
 */
#include "support/PdfText.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextDocumentFragment>

namespace {

QString Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

namespace PdfText {

QString MissingTools()
{
    for (const char* tool : {"pdftotext", "pdfinfo"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return QStringLiteral("%1 not found: install poppler-utils to read the printed PDF back")
                .arg(QLatin1String(tool));
    }
    return {};
}

QStringList Pages(const QString& pdfPath)
{
    QStringList pages =
        Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")})
            .split(QLatin1Char('\f'));
    // pdftotext ends each page with a form feed, so "A\fB\f" splits into A, B and an empty piece
    // that is no page. Only one piece goes, so a blank last page still counts.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QString Info(const QString& pdfPath, const QString& key)
{
    const QStringList lines = Run(QStringLiteral("pdfinfo"), {pdfPath}).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // The colon makes the key match whole: "Page" does not pick up the line "Pages: 3".
        if (line.startsWith(key + QLatin1Char(':')))
            return line.mid(key.size() + 1).trimmed();
    }
    return {};
}

QList<Word> Words(const QString& pdfPath)
{
    const QString html =
        Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdfPath, QStringLiteral("-")});
    static const QRegularExpression pageTag(QStringLiteral("<page "));
    static const QRegularExpression wordTag(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<Word> words;
    const QStringList pages = html.split(pageTag);
    // Piece 0 is what precedes the first page tag, so piece 1 becomes page 0 in the result.
    for (int page = 1; page < pages.size(); ++page) {
        for (const QRegularExpressionMatch& m : wordTag.globalMatch(pages.at(page))) {
            const QRectF box(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                             QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
            // The text arrives escaped for HTML; this turns &amp; back into &.
            words.append({page - 1, box, QTextDocumentFragment::fromHtml(m.captured(5)).toPlainText()});
        }
    }
    return words;
}

} // namespace PdfText
