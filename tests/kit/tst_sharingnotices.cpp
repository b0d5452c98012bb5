/*
 * Checks the whole text that SharingNotices::OpenedElsewhere builds from a kind of list and the
 * visitors who have it open. The data function holds the cases, and the test function compares
 * each one exactly, punctuation and line ends included.
 */
#include "kit/SharingNotices.h"

#include <QTest>

using SharingNotices::ListKind;
using Visitors = QList<ListTypes::Visitor>;

// Lets the kind travel as a column of test data.
Q_DECLARE_METATYPE(ListKind)

namespace {

// One fixed day for all visitors, so the cases differ in host, time and side. Hours are expected
// without a leading zero and minutes with one: 9:30, 14:05.
ListTypes::Visitor At(const char* host, int hour, int minute, bool thisWorkstation)
{
    return {QString::fromLatin1(host), QDateTime(QDate(2026, 12, 14), QTime(hour, minute)), thisWorkstation};
}

// Closes the notice as soon as one visitor is another workstation, even if a window here is among
// them.
const QString Merged = QStringLiteral("Le modifiche salvate da ciascuna postazione verranno unite; se due "
                                      "postazioni cambiano lo stesso posto, vale il primo salvataggio.");
// Closes the notice when the visitors are all windows of this workstation.
const QString MergedWindows = QStringLiteral("Le modifiche salvate da ciascuna finestra verranno unite; se "
                                             "due finestre cambiano lo stesso posto, vale il primo "
                                             "salvataggio.");

} // namespace

// The notice names other workstations as workstations, and another window of
// this workstation as a window here, never as a workstation of its own.
class TestSharingNotices : public QObject {
    Q_OBJECT
private slots:
    void openedElsewhere_data();
    void openedElsewhere();
};

void TestSharingNotices::openedElsewhere_data()
{
    QTest::addColumn<ListKind>("kind");
    QTest::addColumn<Visitors>("others");
    QTest::addColumn<QString>("notice");
    // With no visitors the notice is empty, without even the closing sentence.
    QTest::newRow("nobody") << ListKind::Event << Visitors{} << QString();
    QTest::newRow("another workstation, event")
        << ListKind::Event << Visitors{At("PC-CASSA", 9, 30, false)}
        << QStringLiteral("Questo evento è aperto anche su un'altra postazione: PC-CASSA (dalle 9:30 del "
                          "14/12/2026).\r\n\r\n") +
               Merged;
    QTest::newRow("two workstations, seat list")
        << ListKind::SeatList << Visitors{At("PC-CASSA", 9, 30, false), At("SALA", 14, 5, false)}
        << QStringLiteral("L'elenco dei posti è aperto anche su un'altra postazione: PC-CASSA (dalle 9:30 "
                          "del 14/12/2026), SALA (dalle 14:05 del 14/12/2026).\r\n\r\n") +
               Merged;
    // The host name given here must not show up in the text: a window of this workstation is told
    // by its time alone.
    QTest::newRow("another window here, event")
        << ListKind::Event << Visitors{At("vm", 9, 30, true)}
        << QStringLiteral("Questo evento è aperto anche in un'altra finestra di Velmora su questa postazione "
                          "(dalle 9:30 del 14/12/2026).\r\n\r\n") +
               MergedWindows;
    // From two windows on, the wording turns plural with a count, and the times follow the order
    // of the visitors.
    QTest::newRow("two windows here, seat list")
        << ListKind::SeatList << Visitors{At("vm", 9, 30, true), At("vm", 10, 0, true)}
        << QStringLiteral("L'elenco dei posti è aperto anche in altre 2 finestre di Velmora su questa "
                          "postazione (dalle 9:30 del 14/12/2026, dalle 10:00 del 14/12/2026).\r\n\r\n") +
               MergedWindows;
    // The window here is named first although it comes second in the list.
    QTest::newRow("a window here and another workstation")
        << ListKind::Event << Visitors{At("PC-CASSA", 9, 30, false), At("vm", 11, 15, true)}
        << QStringLiteral("Questo evento è aperto anche in un'altra finestra di Velmora su questa postazione "
                          "(dalle 11:15 del 14/12/2026) e su un'altra postazione: PC-CASSA (dalle 9:30 del "
                          "14/12/2026).\r\n\r\n") +
               Merged;
}

void TestSharingNotices::openedElsewhere()
{
    QFETCH(ListKind, kind);
    QFETCH(Visitors, others);
    QFETCH(QString, notice);
    QCOMPARE(SharingNotices::OpenedElsewhere(kind, others), notice);
}

QTEST_MAIN(TestSharingNotices)
#include "tst_sharingnotices.moc"
