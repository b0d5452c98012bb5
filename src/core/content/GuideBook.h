#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// One chapter of the printed user guide.
struct GuideChapter {
    QString title;
    QStringList paragraphs;
};

/// A window pictured in the guide, beside the text that explains it. The
/// pictures are taken of the program's own windows when the guide is built.
struct GuideFigure {
    QString chapter; // the chapter's title
    int after = 0;   // the picture follows this paragraph of the chapter (from 0)
    QString window;  // the window's object name, which names its picture
    QString caption;
};

/// A part of a paragraph as printed: commands, settings and file names,
/// written between backticks in the texts, are set in a monospaced face.
struct GuideSpan {
    QString text;
    bool code = false;
};

/// One laid-out line of the guide's body, as pages are cut from the lines.
struct GuideLine {
    double top = 0; // from the top of the whole body
    double height = 0;
    bool opensChapter = false; // a chapter's heading
};

/// The content of the printed user guide, made from the help texts so the
/// two never disagree.
namespace GuideBook {

QString Title();
QString Subtitle();
QList<GuideChapter> Chapters();

/// Every window's picture and where it goes: one line per window.
QList<GuideFigure> Figures();

/// The parts of a paragraph, code and plain in turn.
QList<GuideSpan> Spans(const QString& paragraph);
/// A paragraph wholly between backticks: lines of commands or settings,
/// printed apart, line by line, as they are typed.
bool IsCodeBlock(const QString& paragraph);
/// The paragraph as a reader sees it printed: without its backticks.
QString PrintedText(const QString& paragraph);

/// Cuts the body into pages of pageHeight and returns the first line of
/// each page. A chapter opens a page, a page takes the lines that fit whole,
/// and a chapter's last page takes at least keepLines lines from the page
/// before, so no page is left with a stray line or two.
QList<qsizetype> PageStarts(const QList<GuideLine>& lines, double pageHeight, int keepLines = 3);

} // namespace GuideBook
