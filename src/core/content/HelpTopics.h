#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// The help topics: one per working area, plus the overview of the start window.
enum class HelpTopic {
    Panoramica, // start window
    ConfigurazionePosti,
    CreazioneEvento,
    AssegnazionePosti, // event chooser and event screen
};

/// The texts of the help window, kept once so the window and the printed
/// guide always say the same thing.
namespace HelpTopics {

/// One empty line between paragraphs.
QString Separator();
/// Paragraph G<number> (1 to 21); empty for any other number.
QString Paragraph(int number);
/// The paragraph numbers of a topic, in reading order.
QList<int> ParagraphNumbers(HelpTopic topic);
QString Title(HelpTopic topic);
QStringList Paragraphs(HelpTopic topic);
/// The paragraphs joined by Separator(), nothing before or after.
QString Text(HelpTopic topic);
QList<HelpTopic> All();

} // namespace HelpTopics
