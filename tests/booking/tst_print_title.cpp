/*
 * Prints a one-seat event to a PDF file and reads the title back, to check that a long event name
 * loses its middle and that the title stays inside its band. The print answers are installed
 * before the screen opens and given their target file before the click, as printing is asked for
 * during the click. The page text serves to check the wording, the word boxes the position.
 */
#include "BookingTestSupport.h"
#include "support/PdfText.h"
#include "support/PrintAnswers.h"

#include "booking/Evento.h"
#include "kit/PictureButton.h"

#include <QApplication>
#include <QTest>

namespace {

const QString Lead = QStringLiteral("Elenco posti prenotati per ");

// The title band in PDF points: 10 mm page margin, then 2 mm to 275 mm.
constexpr double BandLeft = (10 + 2) / 25.4 * 72;
// 285 mm, or about 807.9 points; the left edge, 12 mm, is about 34.0.
constexpr double BandRight = (10 + 2 + 273) / 25.4 * 72;

// A name of length characters from "Primo congresso" to "ultimo giorno Z".
QString Name(int length)
{
    const QString end = QStringLiteral(" ultimo giorno Z");
    QString name = QStringLiteral("Primo congresso");
    while (name.size() < length - end.size())
        name += QStringLiteral(" della lunga serie");
    // For 250 the ending takes 16 characters, so the head grows to 15 + 13 * 18 = 249 and is cut
    // to 234. With a length below 31 the opening words themselves would be cut.
    name.truncate(length - end.size());
    return name + end;
}

} // namespace

// The assignment screen's printed title keeps its start and the event
// name's ends, however long the name.
class TestPrintTitle : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void titleFitsItsBand_data();
    void titleFitsItsBand();
};

void TestPrintTitle::initTestCase()
{
    const QString missing = PdfText::MissingTools();
    // A skip in initTestCase skips the whole class, so a machine without the PDF tools reports no
    // failures.
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
}

void TestPrintTitle::titleFitsItsBand_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("shortened");
    QTest::newRow("short name, printed whole") << QStringLiteral("Gala d'autunno") << false;
    QTest::newRow("250 characters") << Name(250) << true;
}

void TestPrintTitle::titleFitsItsBand()
{
    QFETCH(QString, event);
    QFETCH(bool, shortened);
    QVERIFY(!shortened || event.size() == 250);
    EventFixture fx;
    fx.AddSeam(&PrintAnswers::Install, &PrintAnswers::Uninstall);
    TfrmEvento* screen = fx.openEvent(event, "Posto 1\r\n");
    const QString pdf = fx.path(QStringLiteral("stampa.pdf"));
    PrintAnswers::WriteTo(pdf);
    QTest::mouseClick(screen->btnStampa, Qt::LeftButton);
    QCOMPARE(PrintAnswers::Asked(), 1);
    QVERIFY(ScreenFixture::messages().isEmpty());

    const QStringList pages = PdfText::Pages(pdf);
    QVERIFY(!pages.isEmpty());
    const QString title = pages.first().trimmed().section(QLatin1Char('\n'), 0, 0).simplified();
    if (!shortened) {
        QCOMPARE(title, Lead + event);
    } else {
        QVERIFY2(title.startsWith(Lead + QStringLiteral("Primo congresso")), qPrintable(title));
        QVERIFY2(title.endsWith(QStringLiteral("ultimo giorno Z")), qPrintable(title));
        QVERIFY2(title.contains(QChar(0x2026)) || title.contains(QLatin1String("...")), qPrintable(title));
        QVERIFY(title.size() < Lead.size() + event.size());
    }
    // Every word of the title stands inside its band.
    const QList<PdfText::Word> words = PdfText::Words(pdf);
    QVERIFY(!words.isEmpty());
    // The first word gives the height of the title line. Words on later pages, or more than half a
    // point higher or lower, are left out.
    const double top = words.first().box.top();
    for (const PdfText::Word& word : words) {
        if (word.page != 0 || qAbs(word.box.top() - top) > 0.5)
            continue;
        QVERIFY2(word.box.left() >= BandLeft && word.box.right() <= BandRight,
                 qPrintable(word.text + QStringLiteral(" at ") + QString::number(word.box.left())));
    }
}

QTEST_MAIN(TestPrintTitle)
#include "tst_print_title.moc"
