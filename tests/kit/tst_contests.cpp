/*
 * Runs three small row lists, the base, this desk's and the other desk's, through RowMerge::Merge
 * and compares the sentences that SaveDialogue::DescribeContests makes of the contested rows with
 * the Italian text expected. Each row of the data table is one run of the test. The seatList flag
 * chooses both the identity used by the merge and the wording, so the two stay matched.
 */
#include "core/rows/Rows.h"
#include "core/sharing/RowMerge.h"
#include "kit/SaveDialogue.h"

#include <QTest>

using namespace Qt::StringLiterals;
using SharingNotices::ListKind;

// The lines that tell which seats two desks changed differently, from the
// merge that found them: each seat named as both desks loaded it, with what
// each made of it, a new name included.
class TestContests : public QObject {
    Q_OBJECT
private slots:
    void linesNameBothVersions_data();
    void linesNameBothVersions();
};

namespace {

// "seat=person" is a booking as the dialog makes it; "-" no row at all.
QStringList rows(const QString& text)
{
    QStringList built;
    // "A1=Rossi|A2" gives a booking of A1 for Rossi with an empty last field, then the bare row
    // "A2", which is a free seat. Empty parts are dropped, so an empty string gives an empty list.
    for (const QString& part : text.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        built.append(eq < 0 ? part : Rows::MakeBookingRow(part.left(eq), part.mid(eq + 1), {}));
    }
    return built;
}

} // namespace

void TestContests::linesNameBothVersions_data()
{
    QTest::addColumn<bool>("seatList");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QString>("lines");
    QTest::newRow("booked differently")
        << false << "A1|A2"
        << "A1=Rossi|A2"
        << "A1=Bianchi|A2" << u"«A1»: qui prenotato a Rossi, sull'altra postazione prenotato a Bianchi."_s;
    // Both desks changed the name, so the line opens with the name from the base and tells each
    // new name together with its booking.
    QTest::newRow("renamed differently") << false << "Posto 1=Rossi|Posto 2"
                                         << "Posto 1A=Rossi|Posto 2"
                                         << "Posto 1B=Rossi|Posto 2"
                                         << u"«Posto 1»: qui rinominato «Posto 1A» e prenotato a Rossi, "
                                            u"sull'altra postazione rinominato «Posto 1B» "
                                            u"e prenotato a Rossi."_s;
    QTest::newRow("renamed here, freed there")
        << false << "Posto 1=Rossi|Posto 2"
        << "Posto 1A=Rossi|Posto 2"
        << "Posto 1|Posto 2"
        << u"«Posto 1»: qui rinominato «Posto 1A» e prenotato a Rossi, sull'altra postazione libero."_s;
    // A row missing from one list is told as deleted, while a bare name, as in the case above, is
    // told as free.
    QTest::newRow("deleted here, booked there")
        << false << "A1|A2"
        << "A2"
        << "A1=Neri|A2" << u"«A1»: qui eliminato, sull'altra postazione prenotato a Neri."_s;
    // Rows have no booking here, so the line goes by position counted from 1: X and Y stand at
    // index 1, which reads as "Riga 2".
    QTest::newRow("seat list renamed differently")
        << true << "A|B|C"
        << "A|X|C"
        << "A|Y|C" << u"Riga 2: qui «X», sull'altra postazione «Y»."_s;
}

void TestContests::linesNameBothVersions()
{
    QFETCH(bool, seatList);
    QFETCH(QString, base);
    QFETCH(QString, mine);
    QFETCH(QString, theirs);
    QFETCH(QString, lines);
    const RowMerge::Result merged =
        RowMerge::Merge(RowList(rows(base)), RowList(rows(mine)), RowList(rows(theirs)),
                        seatList ? RowMerge::Identity::WholeRow : RowMerge::Identity::SeatField);
    QCOMPARE(
        SaveDialogue::DescribeContests(merged.contested, seatList ? ListKind::SeatList : ListKind::Event),
        lines);
}

QTEST_MAIN(TestContests)
#include "tst_contests.moc"
