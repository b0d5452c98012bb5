/*
 * Checks the Italian help texts: which numbered paragraphs each topic shows, how they are joined,
 * and that the printed guide repeats them all. HelpTopics::Paragraph() is the common source, so
 * topics() and the guide check compare selections against it, while the fragments in
 * paragraphsKeepTheirLetters pin some of the wording itself. The password is taken from
 * VelmoraSettings, which ties the texts to the value in the settings.
 */
#include "VelmoraSettings.h"
#include "core/content/GuideBook.h"
#include "core/content/HelpTopics.h"

#include <QTest>

class TestTopics : public QObject {
    Q_OBJECT
private slots:
    void topics_data();
    void topics();
    void paragraphsKeepTheirLetters_data();
    void paragraphsKeepTheirLetters();
    void paragraphsAreSingleAndComplete();
    void passwordParagraphNamesTheInitialPassword();
    void guideChaptersCarryEveryTopicParagraph();
};

void TestTopics::topics_data()
{
    QTest::addColumn<HelpTopic>("topic");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QList<int>>("numbers");
    // These 22 entries are 21 different paragraphs, as 6 comes twice. The list is 1, then the
    // lists of the three topics below in turn, then 18 to 21, so a change to one of those lists
    // must be made here too.
    QTest::newRow("start window") << HelpTopic::Panoramica << QStringLiteral("Uno sguardo a Velmora.")
                                  << QList<int>{1,  2,  3, 4,  5,  6,  7,  8,  9,  10, 11,
                                                12, 13, 6, 14, 15, 16, 17, 18, 19, 20, 21};
    QTest::newRow("seat configuration")
        << HelpTopic::ConfigurazionePosti << QStringLiteral("Applicazione Configurazione posti.")
        << QList<int>{2, 3, 4, 5, 6, 7};
    QTest::newRow("event creation") << HelpTopic::CreazioneEvento
                                    << QStringLiteral("Applicazione Creazione evento.")
                                    << QList<int>{8, 9, 10, 11};
    // Paragraph 6 is shared with the seat configuration and stands between 13 and 14, so the list
    // must not be sorted or stripped of repeats.
    QTest::newRow("seat assignment") << HelpTopic::AssegnazionePosti
                                     << QStringLiteral("Applicazione Assegnazione posti a sedere.")
                                     << QList<int>{12, 13, 6, 14, 15, 16, 17};
}

void TestTopics::topics()
{
    QFETCH(HelpTopic, topic);
    QFETCH(QString, title);
    QFETCH(QList<int>, numbers);

    QCOMPARE(HelpTopics::Title(topic), title);
    QCOMPARE(HelpTopics::ParagraphNumbers(topic), numbers);
    // Built from the same paragraphs as the topic, so a changed wording passes here; only the
    // choice and the order are tested.
    QStringList expected;
    for (int number : numbers)
        expected.append(HelpTopics::Paragraph(number));
    QCOMPARE(HelpTopics::Paragraphs(topic), expected);

    const QString text = HelpTopics::Text(topic);
    QCOMPARE(text, expected.join(QStringLiteral("\r\n\r\n")));
    QVERIFY(!text.startsWith(QLatin1Char('\r')) && !text.endsWith(QLatin1Char('\n')));
    // Splitting gives the paragraphs back because none of them contains a line end, which
    // paragraphsAreSingleAndComplete checks.
    QCOMPARE(text.split(QStringLiteral("\r\n\r\n")), expected);
}

void TestTopics::paragraphsKeepTheirLetters_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("fragment");
    // Accented letters are the first to suffer when a source file is read in the wrong encoding,
    // so these fragments are compared letter by letter.
    QTest::newRow("G1 accent") << 1 << QStringLiteral(u"Velmora è un software facile e intuitivo");
    QTest::newRow("G2 apostrophe") << 2 << QStringLiteral(u"sia all'aperto che al chiuso");
    QTest::newRow("G2 accent at end") << 2 << QStringLiteral(u"seminari e così via. Tale elenco potrà");
    QTest::newRow("G5 capital E apostrophe") << 5 << QStringLiteral(u"E' sufficiente selezionare");
    QTest::newRow("G6 sentence") << 6
                                 << QStringLiteral(u"Per eliminare un posto dall'elenco, basta selezionarlo");
    QTest::newRow("G10 wording as written") << 10 << QStringLiteral(u"per il quel si intende assegnare");
    QTest::newRow("G14 slash") << 14 << QStringLiteral(u"premere il pulsante Prenota/Disdici");
    QTest::newRow("G15 accent") << 15 << QStringLiteral(u"il nome di quest'ultima appare");
    QTest::newRow("G16 accent") << 16 << QStringLiteral(u"ad esempio perché la stessa vuole disdire");
    QTest::newRow("G20 product") << 20
                                 << QStringLiteral(u"Velmora può essere utilizzato anche su chiavetta USB.");
    QTest::newRow("G21 last words") << 21 << QStringLiteral(u"tempi di apprendimento praticamente nulli.");
}

void TestTopics::paragraphsKeepTheirLetters()
{
    QFETCH(int, number);
    QFETCH(QString, fragment);
    QVERIFY2(HelpTopics::Paragraph(number).contains(fragment), qPrintable(HelpTopics::Paragraph(number)));
}

void TestTopics::paragraphsAreSingleAndComplete()
{
    QSet<QString> seen;
    for (int number = 1; number <= 21; ++number) {
        const QString paragraph = HelpTopics::Paragraph(number);
        QVERIFY2(paragraph.endsWith(QLatin1Char('.')), qPrintable(QString::number(number)));
        QVERIFY(!paragraph.contains(QLatin1Char('\r')) && !paragraph.contains(QLatin1Char('\n')));
        QVERIFY(!paragraph.contains(QStringLiteral("  ")));
        QVERIFY(paragraph == paragraph.trimmed());
        // A set drops repeats, so two numbers with the same text would leave fewer than 21
        // entries.
        seen.insert(paragraph);
    }
    QCOMPARE(seen.size(), 21);
    // The numbers just outside 1 to 21 give an empty text.
    QVERIFY(HelpTopics::Paragraph(0).isEmpty());
    QVERIFY(HelpTopics::Paragraph(22).isEmpty());
}

void TestTopics::passwordParagraphNamesTheInitialPassword()
{
    const QString first =
        QStringLiteral(u"L'accesso al software è protetto da una password aggiornabile dall'utente "
                       u"che può essere cambiata tutte le volte che si desidera.");
    const QString paragraph = HelpTopics::Paragraph(19);
    QVERIFY(paragraph.startsWith(first + QLatin1Char(' ')));
    // What follows the first sentence and its single space.
    const QString second = paragraph.mid(first.size() + 1);
    QVERIFY2(second.contains(QLatin1Char('"') + VelmoraSettings::InitialPassword() + QLatin1Char('"')),
             qPrintable(second));
    QVERIFY(second.contains(QStringLiteral("senza le virgolette")));
    // Paragraphs end in a full stop, so exactly one here means that this sentence closes the
    // paragraph and that the password has no full stop of its own.
    QCOMPARE(second.count(QLatin1Char('.')), 1);
}

void TestTopics::guideChaptersCarryEveryTopicParagraph()
{
    QStringList printed;
    QStringList titles;
    for (const GuideChapter& chapter : GuideBook::Chapters()) {
        printed += chapter.paragraphs;
        titles.append(chapter.title);
        QVERIFY(!chapter.paragraphs.isEmpty());
    }
    // contains() looks for the whole paragraph as one entry, so a paragraph split in two or
    // reworded in the guide would fail. Order is not checked, and further paragraphs are allowed.
    for (int number = 1; number <= 21; ++number)
        QVERIFY2(printed.contains(HelpTopics::Paragraph(number)), qPrintable(QString::number(number)));
    // Must come before the lookup below: indexOf() gives -1 for a missing title, which at() does
    // not accept.
    QVERIFY(titles.contains(QStringLiteral("Primo avvio")));
    // The chapters may be a temporary list, which lasts until the end of this statement; join()
    // makes a string that outlives it. Joining also lets the two checks below match in different
    // paragraphs.
    const QString firstStart = GuideBook::Chapters()
                                   .at(titles.indexOf(QStringLiteral("Primo avvio")))
                                   .paragraphs.join(QLatin1Char(' '));
    QVERIFY(firstStart.contains(VelmoraSettings::InitialPassword()));
    QVERIFY(firstStart.contains(QStringLiteral("Cambia password")));
}

QTEST_GUILESS_MAIN(TestTopics)
#include "tst_topics.moc"
