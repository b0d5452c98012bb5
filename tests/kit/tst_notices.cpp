#include "core/plan/PlanFile.h"
#include "core/plan/SeatPlan.h"
#include "kit/PlanNotices.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The problems of a plan file one a line, "line: words", as the screens
// word each (the line 0 of the count of problems past the ones kept).
QString Worded(const QList<PlanFile::Problem>& problems)
{
    QStringList lines;
    for (const PlanFile::Problem& problem : problems)
        lines.append(u"%1: %2"_s.arg(problem.line).arg(PlanNotices::Problem(problem)));
    return lines.join(u'\n');
}

} // namespace

/// The words of the facts the model layer hands up: what was wrong in a
/// plan file. Each is worded as the program has always worded it.
class TestNotices : public QObject {
    Q_OBJECT
private slots:
    // A plan file's problems, from the bytes that have them.
    void planProblems_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problems");
        const QByteArray head = "Pianta Velmora 1\r\n";
        QTest::newRow("none") << head + "| [1]\r\n" << QString();
        QTest::newRow("no header") << QByteArray("A | [A1] [A2]\r\n")
                                   << u"1: manca la prima riga «Pianta Velmora 1»"_s;
        QTest::newRow("another version")
            << QByteArray("pianta velmora 2\r\n| [1]\r\n")
            << u"1: la pianta è stata scritta da una versione diversa di Velmora (2)"_s;
        QTest::newRow("name not closed") << head + "A | [A1] [A2\r\nB | [B1]\r\n"
                                         << u"2: un nome tra parentesi quadre non è chiuso"_s;
        QTest::newRow("mark not closed") << head + "| (Autista [1]\r\n| [2]\r\n"
                                         << u"2: un segno tra parentesi tonde non è chiuso"_s;
        QTest::newRow("NUL then more") << head + "| [1]\r\n| [2]" + QByteArray(1, '\0') + "| [3]\r\n"
                                       << u"3: un carattere nullo: il resto del file non è stato letto"_s;
        QTest::newRow("name over 50 characters")
            << head + "| [" + QByteArray(51, 'x') + "] [ok]\r\n"
            << u"2: il nome «xxxxxxxxxxxxxxxxxxxx…» è più lungo di 50 caratteri"_s;
        QByteArray wide = head + "|";
        for (int i = 0; i <= SeatPlan::MaxColumns; ++i)
            wide += " .";
        QTest::newRow("more cells than a row may have")
            << wide << u"2: la fila ha più di 1000 celle: le altre non sono state lette"_s;
        QByteArray tall = head;
        for (int i = 0; i <= SeatPlan::MaxRows; ++i)
            tall += "| [1]\r\n";
        QTest::newRow("more rows than a plan may have")
            << tall << u"1002: la pianta ha più di 1000 file: le altre non sono state lette"_s;
        // Problems past the ones kept are counted in one more.
        for (const int count : {PlanFile::MaxProblems, PlanFile::MaxProblems + 2}) {
            QByteArray unclosed = head;
            QStringList told;
            for (int i = 0; i < count; ++i) {
                unclosed += "| [\r\n";
                if (i < PlanFile::MaxProblems - 1)
                    told.append(u"%1: un nome tra parentesi quadre non è chiuso"_s.arg(i + 2));
            }
            const int more = count - (PlanFile::MaxProblems - 1);
            told.append(more == 1 ? u"0: e un altro problema"_s : u"0: e altri %1 problemi"_s.arg(more));
            QTest::addRow("%d problems", count) << unclosed << told.join(u'\n');
        }
    }
    void planProblems()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problems);
        QCOMPARE(Worded(PlanFile::Parse(bytes).problems), problems);
    }
};

QTEST_GUILESS_MAIN(TestNotices)
#include "tst_notices.moc"
