#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// One chapter of the printed user guide.
struct GuideChapter {
    QString title;
    QStringList paragraphs;
};

/// The content of the printed user guide, made from the help texts so the
/// two never disagree.
namespace GuideBook {

QString Title();
QString Subtitle();
QList<GuideChapter> Chapters();

} // namespace GuideBook
