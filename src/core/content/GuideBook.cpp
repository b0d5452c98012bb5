#include "GuideBook.h"

#include "VelmoraSettings.h"
#include "core/content/HelpTopics.h"

namespace {

QStringList Numbered(const QList<int>& numbers)
{
    QStringList paragraphs;
    for (int number : numbers)
        paragraphs.append(HelpTopics::Paragraph(number));
    return paragraphs;
}

GuideChapter FirstStart()
{
    GuideChapter chapter{QStringLiteral("Primo avvio"), Numbered({19})};
    chapter.paragraphs
        << QStringLiteral(u"All'avvio il programma mostra la finestra di accesso. Digitare la password "
                          u"nel campo di testo e premere OK oppure il tasto Invio. Le lettere da A a Z "
                          u"possono essere digitate indifferentemente in maiuscolo o in minuscolo; la "
                          u"password iniziale è ") +
               VelmoraSettings::InitialPassword() + QStringLiteral(".")
        << QStringLiteral(u"Per cambiare la password, premere il pulsante Cambia password nella finestra "
                          u"di accesso, digitare la password attuale nel campo Vecchia password, la nuova "
                          u"password nei campi Nuova password e Conferma nuova password e, infine, premere "
                          u"OK. Un messaggio confermerà che la modifica è stata completata con successo e "
                          u"da quel momento l'accesso richiederà la nuova password.")
        << QStringLiteral(u"Dopo l'accesso appare la finestra di partenza del programma, dalla quale si "
                          u"aprono le tre applicazioni: Configura posti, Crea evento e Assegna posti. In "
                          u"ogni finestra, l'icona o il pulsante della guida spiega l'applicazione in uso "
                          u"e permette di aprire anche questo documento.");
    return chapter;
}

GuideChapter FromTopic(const QString& title, HelpTopic topic)
{
    return {title, HelpTopics::Paragraphs(topic)};
}

} // namespace

namespace GuideBook {

QString Title()
{
    return QStringLiteral("Velmora");
}

QString Subtitle()
{
    return QStringLiteral(u"Guida all'utilizzo del software");
}

QList<GuideChapter> Chapters()
{
    return {
        {QStringLiteral("Introduzione"), Numbered({1, 21})},
        FirstStart(),
        FromTopic(QStringLiteral("Configurazione posti"), HelpTopic::ConfigurazionePosti),
        FromTopic(QStringLiteral("Creazione evento"), HelpTopic::CreazioneEvento),
        FromTopic(QStringLiteral("Assegnazione posti a sedere"), HelpTopic::AssegnazionePosti),
        {QStringLiteral("Rete locale, chiavetta USB e backup"), Numbered({18, 20})},
    };
}

QList<qsizetype> PageStarts(const QList<GuideLine>& lines, double pageHeight, int keepLines)
{
    QList<qsizetype> starts;
    qsizetype chapterPage = 0;
    const auto closeChapter = [&](qsizetype end) {
        const qsizetype last = starts.size() - 1;
        if (last > chapterPage && end - starts[last] < keepLines)
            starts[last] = qMax(starts[last - 1] + 1, end - keepLines);
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i == 0 || lines[i].opensChapter) {
            if (i > 0)
                closeChapter(i);
            chapterPage = starts.size();
            starts.append(i);
        } else if (lines[i].top + lines[i].height - lines[starts.last()].top > pageHeight) {
            starts.append(i);
        }
    }
    closeChapter(lines.size());
    return starts;
}

} // namespace GuideBook
