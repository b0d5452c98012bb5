/*
 * Checks the Italian wording of messages that carry a count. The data slot pairs each message,
 * built by the program's own functions, with the fragment that must appear in it, and the test
 * slot then looks for that fragment. Small helpers make inputs of a chosen size, so the number
 * given to a helper is the count being worded.
 */
#include "core/files/Workstation.h"
#include "core/rows/Rows.h"
#include "kit/SaveDialogue.h"
#include "kit/SharingNotices.h"
#include "server/ServerCommand.h"

#include <QTest>

using namespace Qt::StringLiterals;
using SaveDialogue::ListKind;

// Every message that words a count agrees in number with it: one list, one
// second, one seat; two lists, two seconds, two seats; none in the plural.
class TestCounts : public QObject {
    Q_OBJECT
private slots:
    // QTest joins these two by name: the _data slot fills the table, then the other runs once per
    // row.
    void countsAgreeInNumber_data();
    void countsAgreeInNumber();
};

namespace {

Server::Transfer::Summary summary(int done, int skipped, int failed)
{
    Server::Transfer::Summary made;
    made.done = done;
    made.skipped = skipped;
    made.failed = failed;
    return made;
}

// The seats run from P0, so no two contests share one, and the two rows of a contest differ in the
// name alone.
QList<RowMerge::Contest> contests(int count)
{
    QList<RowMerge::Contest> made;
    for (int i = 0; i < count; ++i) {
        RowMerge::Contest contest;
        contest.mine = Rows::MakeBookingRow(u"P%1"_s.arg(i), u"Rossi"_s, {});
        contest.theirs = Rows::MakeBookingRow(u"P%1"_s.arg(i), u"Bianchi"_s, {});
        made.append(contest);
    }
    return made;
}

// Each entry has this machine's own name and the flag set to true, as a second window here would.
QList<ListTypes::Visitor> windowsHere(int count)
{
    QList<ListTypes::Visitor> made;
    for (int i = 0; i < count; ++i)
        made.append({Workstation::HostName(), QDateTime(QDate(2026, 12, 14), QTime(9, 30)), true});
    return made;
}

} // namespace

void TestCounts::countsAgreeInNumber_data()
{
    using Server::Command;
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("words");

    // Zero takes the plural in all three counts, as two does.
    QTest::newRow("import: none")
        << Command::SummaryLine(Command::Action::Import, summary(0, 0, 0))
        << u"Importazione terminata: 0 elenchi importati, 0 saltati, 0 non riusciti."_s;
    QTest::newRow("import: one of each")
        << Command::SummaryLine(Command::Action::Import, summary(1, 1, 1))
        << u"Importazione terminata: 1 elenco importato, 1 saltato, 1 non riuscito."_s;
    QTest::newRow("import: two of each")
        << Command::SummaryLine(Command::Action::Import, summary(2, 2, 2))
        << u"Importazione terminata: 2 elenchi importati, 2 saltati, 2 non riusciti."_s;
    QTest::newRow("export: one")
        << Command::SummaryLine(Command::Action::Export, summary(1, 0, 0))
        << u"Esportazione terminata: 1 elenco esportato, 0 saltati, 0 non riusciti."_s;
    QTest::newRow("export: many")
        << Command::SummaryLine(Command::Action::Export, summary(12, 3, 0))
        << u"Esportazione terminata: 12 elenchi esportati, 3 saltati, 0 non riusciti."_s;

    // The wait is given in milliseconds and worded in whole seconds, rounded up: 300 and 1000 both
    // give 1, 1001 already gives 2.
    QTest::newRow("a lock freed in a moment") << SaveDialogue::Abandoned(ListKind::Event, u"PC-CASSA"_s, 300)
                                              << u"tra circa 1 secondo e il salvataggio"_s;
    QTest::newRow("a lock freed in a second")
        << SaveDialogue::Abandoned(ListKind::SeatList, u"PC-CASSA"_s, 1000)
        << u"tra circa 1 secondo e il salvataggio"_s;
    QTest::newRow("a lock freed in two seconds")
        << SaveDialogue::Abandoned(ListKind::Event, u"PC-CASSA"_s, 1001)
        << u"tra circa 2 secondi e il salvataggio"_s;

    // The message lists twenty contests and counts the rest: 21 leave one, worded without a
    // numeral, and 22 leave two.
    QTest::newRow("one contest more than shown")
        << SaveDialogue::DescribeContests(contests(21), ListKind::Event) << u"\r\n... e un altro posto."_s;
    QTest::newRow("two contests more than shown")
        << SaveDialogue::DescribeContests(contests(22), ListKind::Event) << u"\r\n... e altri 2 posti."_s;

    const QDateTime written(QDate(2026, 12, 14), QTime(9, 30));
    QTest::newRow("one row recovered")
        << SaveDialogue::RecoveryQuestion({written, 1, 0}, ListKind::Event) << u"(1 riga modificata)"_s;
    QTest::newRow("two rows recovered")
        << SaveDialogue::RecoveryQuestion({written, 2, 0}, ListKind::Event) << u"(2 righe modificate)"_s;

    // The words stop after the time, before the bracket closes, so what follows in the message is
    // left open.
    QTest::newRow("one other window")
        << SharingNotices::WhereElse(windowsHere(1))
        << u"in un'altra finestra di Velmora su questa postazione (dalle 9:30"_s;
    QTest::newRow("two other windows")
        << SharingNotices::WhereElse(windowsHere(2))
        << u"in altre 2 finestre di Velmora su questa postazione (dalle 9:30"_s;
}

void TestCounts::countsAgreeInNumber()
{
    QFETCH(QString, message);
    QFETCH(QString, words);
    // A fragment is enough, so other parts of a message may change freely; a failure prints the
    // whole message.
    QVERIFY2(message.contains(words), qPrintable(message));
}

QTEST_MAIN(TestCounts)
#include "tst_counts.moc"
