#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// One chapter of the printed user guide.
struct GuideChapter {
    QString title;
    QStringList paragraphs;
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

/// Cuts the body into pages of pageHeight and returns the first line of
/// each page. A chapter opens a page, a page takes the lines that fit whole,
/// and a chapter's last page takes at least keepLines lines from the page
/// before, so no page is left with a stray line or two.
QList<qsizetype> PageStarts(const QList<GuideLine>& lines, double pageHeight, int keepLines = 3);

} // namespace GuideBook
