/*
 * Tests a three-way merge of row lists: a common base, this side's rows and the other side's rows
 * go in, and merged rows with a list of contests come out. Small helpers turn a compact text
 * notation into rows and turn results back into it, so that a case reads as five short strings.
 * Hand-written cases fix the expected outcome, and further tests repeat a merge on its own result,
 * go through real files and use very long lists. Random edits from a seeded generator are checked
 * against general rules instead of an expected list.
 */
#include "core/rows/Rows.h"
#include "core/sharing/RowMerge.h"
#include "support/MergeCheck.h"
#include "support/TestFiles.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using RowMerge::Identity;

// Lists are written as rows separated by '|'. A row "A1" is a free seat as
// loaded from a file; "A1=Rossi" is the booking of A1 to Rossi as the
// booking dialog builds it (119 characters, padded). A contest is written
// "position:mine/theirs", with "-" for a side that deleted the seat.
class TestRowMerge : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the slot ending in _data first and then calls its partner once for each row
    // added there. The two names must therefore change together.
    void merge_data();
    void merge();
    void savingAgainAfterAContestWritesEachSeatOnce_data();
    void savingAgainAfterAContestWritesEachSeatOnce();
    void mergedFileBytes_data();
    void mergedFileBytes();
    void paddedAndTrimmedFormsAreOneRow();
    void seatsOutsideTheCodePageAreSeats();
    void largeListsMergeEveryScatteredChange();
    void largeListsMergeAddedAndDeletedSeats();
    void randomEditsOnBothSides_data();
    void randomEditsOnBothSides();
};

namespace {

// Builds one row from the notation. The first '=' splits it: in "A1=Rossi" it stands at 2, so
// left(2) gives the seat A1 and mid(3) the person Rossi. The phone stays empty, and a seat name
// holding '=' cannot be written this way.
QString row(const QString& text)
{
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return text;
    return Rows::MakeBookingRow(text.left(eq), text.mid(eq + 1), QString());
}

QStringList rows(const QString& text)
{
    QStringList built;
    // Splitting an empty string gives one empty part, which would be a list of one blank row. The
    // early return makes "" mean a list without rows, which the cases of cleared and empty lists
    // rely on.
    if (text.isEmpty())
        return built;
    // Empty parts are kept, so "A1||A3" becomes three rows with a blank one in the middle.
    for (const QString& part : text.split(QLatin1Char('|')))
        built.append(row(part));
    return built;
}

RowList list(const QString& text)
{
    return RowList(rows(text));
}

// The notation back from a row: "seat=person" or the bare row.
QString notation(const QString& row)
{
    // A free row is trimmed, so the padded and the bare form of a seat read alike. For a booked
    // row the phone is left out as well: comparisons made in this notation say nothing about
    // padding or phone numbers, and tests that care about those compare strings or bytes.
    if (!Rows::IsBooked(row))
        return Rows::Trim(row);
    const Rows::BookingFields fields = Rows::SplitBookingRow(row);
    return fields.seat + QLatin1Char('=') + fields.person;
}

QString notation(const QStringList& rows)
{
    QStringList parts;
    for (const QString& r : rows)
        parts.append(notation(r));
    return parts.join(QLatin1Char('|'));
}

// Writes contests in the order the merge returned them, separated by blanks, so the expected
// strings fix that order too. A deleted side is written "-" without looking at its row.
QString notation(const QList<RowMerge::Contest>& contests)
{
    QStringList parts;
    // The last two texts go in through one arg call, which fills %2 and %3 in a single pass. A
    // percent sign followed by a digit inside a seat name is then not taken for a place to fill.
    for (const RowMerge::Contest& c : contests)
        parts.append(QStringLiteral("%1:%2/%3")
                         .arg(c.position)
                         .arg(c.mineDeleted ? QStringLiteral("-") : notation(c.mine),
                              c.theirsDeleted ? QStringLiteral("-") : notation(c.theirs)));
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Each case gives base, mine, theirs, the merged list and the contests, in that order. Where both
// sides changed one row differently, the merged list holds theirs and the contest tells what mine
// had. Positions count from 0 in the merged list, not in the base.
void TestRowMerge::merge_data()
{
    QTest::addColumn<bool>("seatList");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QString>("merged");
    QTest::addColumn<QString>("contested");

    // Both helpers fill the first column themselves and return the test row, so a case goes on
    // with its five strings. The flag picks how the merge tells rows apart: by seat field for
    // events, by whole row for seat lists.
    const auto event = [](const char* name) -> QTestData& { return QTest::newRow(name) << false; };
    const auto seatList = [](const char* name) -> QTestData& { return QTest::newRow(name) << true; };

    // Bookings only: seat by seat in place.
    event("nothing changed elsewhere") << "A1|A2|A3"
                                       << "A1|A2=Rossi|A3"
                                       << "A1|A2|A3"
                                       << "A1|A2=Rossi|A3"
                                       << "";
    // Both sides booked the free seat A2. Bianchi stays because he is in theirs, and Rossi
    // survives only in the contest at position 1.
    event("edit/edit same row differently") << "A1|A2|A3"
                                            << "A1|A2=Rossi|A3"
                                            << "A1|A2=Bianchi|A3"
                                            << "A1|A2=Bianchi|A3"
                                            << "1:A2=Rossi/A2=Bianchi";
    // A cancellation counts as a change like a booking does. Mine freed A2 and theirs gave it to
    // Neri, so the contest shows the free row on the left.
    event("booking and cancellation of one seat") << "A1|A2=Verdi|A3"
                                                  << "A1|A2|A3"
                                                  << "A1|A2=Neri|A3"
                                                  << "A1|A2=Neri|A3"
                                                  << "1:A2/A2=Neri";
    // Changes on neighbouring rows are two changes, not one block: A2 comes from mine and A3 from
    // theirs, with nothing to report.
    event("edit/edit adjacent rows") << "A1|A2|A3|A4"
                                     << "A1|A2=Rossi|A3|A4"
                                     << "A1|A2|A3=Bianchi|A4"
                                     << "A1|A2=Rossi|A3=Bianchi|A4"
                                     << "";
    event("edit/edit first and last rows") << "A1|A2"
                                           << "A1=Rossi|A2"
                                           << "A1|A2=Bianchi"
                                           << "A1=Rossi|A2=Bianchi"
                                           << "";
    // The same change made twice is no contest, and the row appears once.
    event("identical edits taken once") << "A1|A2|A3"
                                        << "A1|A2=Rossi|A3"
                                        << "A1|A2=Rossi|A3"
                                        << "A1|A2=Rossi|A3"
                                        << "";
    event("cancellations on both sides") << "A1=Rossi|A2=Bianchi"
                                         << "A1|A2=Bianchi"
                                         << "A1=Rossi|A2"
                                         << "A1|A2"
                                         << "";
    // The name alone cannot tell these three rows apart. Mine changed the second and theirs the
    // third, so the result keeps both bookings and the first row stays free.
    event("seats of one name, each booked once") << "A1|A1|A1"
                                                 << "A1|A1=Rossi|A1"
                                                 << "A1|A1|A1=Bianchi"
                                                 << "A1|A1=Rossi|A1=Bianchi"
                                                 << "";
    // Rows 0 and 3 are booked on both sides for different people, while row 1 changed only in mine
    // and row 2 only in theirs. The contests leave the rows between them to merge as usual.
    event("two contests among merged rows") << "A1|A2|A3|A4"
                                            << "A1=Rossi|A2=Rossi|A3|A4=Rossi"
                                            << "A1=Bianchi|A2|A3=Bianchi|A4=Neri"
                                            << "A1=Bianchi|A2=Rossi|A3=Bianchi|A4=Neri"
                                            << "0:A1=Rossi/A1=Bianchi 3:A4=Rossi/A4=Neri";

    // Seats added and deleted: matched by seat, not by position or text.
    event("add on one side, book on the other") << "A1|A2|A3"
                                                << "A1|A2|A3|A4"
                                                << "A1=Bianchi|A2|A3"
                                                << "A1=Bianchi|A2|A3|A4"
                                                << "";
    // The mirror of the case above. An addition after a row must not hide a booking that the other
    // side made on that row.
    event("book on one side, add on the other") << "A1|A2|A3"
                                                << "A1|A2|A3=Rossi"
                                                << "A1|A2|A3|A4"
                                                << "A1|A2|A3=Rossi|A4"
                                                << "";
    // X moves A3 from index 2 to index 3 in mine. The booking made at index 2 in theirs has to
    // follow the seat, or it would land on A2.
    event("insert in the middle, book below it") << "A1|A2|A3"
                                                 << "A1|X|A2|A3"
                                                 << "A1|A2|A3=Bianchi"
                                                 << "A1|X|A2|A3=Bianchi"
                                                 << "";
    // Here the shift goes the other way: A3 stands at index 2 in theirs and at index 1 once A2 is
    // gone. A2 is unchanged in theirs, so its deletion needs no contest.
    event("delete on one side, book another seat") << "A1|A2|A3"
                                                   << "A1|A3"
                                                   << "A1|A2|A3=Bianchi"
                                                   << "A1|A3=Bianchi"
                                                   << "";
    event("delete on one side, book the neighbour above") << "A1|A2|A3"
                                                          << "A1|A3"
                                                          << "A1=Bianchi|A2|A3"
                                                          << "A1=Bianchi|A3"
                                                          << "";
    // Theirs changed the very row that mine deleted, so the deletion does not go through. The
    // booked row is back at position 1, and the "-" says that mine had removed it.
    event("delete here, booked there") << "A1|A2|A3"
                                       << "A1|A3"
                                       << "A1|A2=Bianchi|A3"
                                       << "A1|A2=Bianchi|A3"
                                       << "1:-/A2=Bianchi";
    // The opposite case: the deletion is in theirs and stands, and Rossi's booking is left out of
    // the merged list. Position 1 is where A2 would have stood between A1 and A3, so the row now
    // at that position is another seat.
    event("booked here, deleted there") << "A1|A2|A3"
                                        << "A1|A2=Rossi|A3"
                                        << "A1|A3"
                                        << "A1|A3"
                                        << "1:A2=Rossi/-";
    event("deleted on both sides") << "A1|A2|A3"
                                   << "A1|A3"
                                   << "A1|A3"
                                   << "A1|A3"
                                   << "";
    // Rows added at the same place are not mixed. T1 from theirs comes first, then M1 and M2 in
    // the order mine had them.
    event("both add at the end, theirs first") << "A1"
                                               << "A1|M1|M2"
                                               << "A1|T1"
                                               << "A1|T1|M1|M2"
                                               << "";
    event("both add the same seat at the end") << "A1"
                                               << "A1|B1"
                                               << "A1|B1"
                                               << "A1|B1"
                                               << "";
    // B1 is common to both additions and is written once. What is left over follows the usual
    // order, T1 before M1.
    event("both add the same and different seats") << "A1"
                                                   << "A1|B1|M1"
                                                   << "A1|B1|T1"
                                                   << "A1|B1|T1|M1"
                                                   << "";
    // With no base rows, both lists consist of additions only. This needs rows() to turn "" into
    // no rows, since a blank base row would itself take part in the merge.
    event("both add to an empty list") << ""
                                       << "M1"
                                       << "T1"
                                       << "T1|M1"
                                       << "";
    // There is no base row to compare with, yet both additions name the seat B1. They are taken as
    // one seat with two bookings, hence a contest and not two rows.
    event("both add one seat, booked differently") << "A1"
                                                   << "A1|B1=Rossi"
                                                   << "A1|B1=Bianchi"
                                                   << "A1|B1=Bianchi"
                                                   << "1:B1=Rossi/B1=Bianchi";
    // B2 stands where A2 stood and takes its place in the result, while the booking of A3 goes
    // through untouched.
    event("rename here, book another seat there") << "A1|A2|A3"
                                                  << "A1|B2|A3"
                                                  << "A1|A2|A3=Bianchi"
                                                  << "A1|B2|A3=Bianchi"
                                                  << "";
    // The blank second row is matched like any other. Theirs gave it the name A2, mine left it
    // alone, and the booking of A3 still lands on the third row.
    event("blank rows are rows") << "A1||A3"
                                 << "A1||A3=Rossi"
                                 << "A1|A2|A3"
                                 << "A1|A2|A3=Rossi"
                                 << "";

    // Importing or clearing changes every seat; numbering renames them.
    event("import here keeps a booking made there") << "A1=Verdi|A2|A3"
                                                    << "A1|A2|A3|A4"
                                                    << "A1=Verdi|A2=Bianchi|A3"
                                                    << "A1|A2=Bianchi|A3|A4"
                                                    << "";
    // Mine freed A1 and theirs passed it from Verdi to Neri. Both changed the row, so the free
    // form is contested although mine now holds no booking there.
    event("import here, the seat it freed rebooked there") << "A1=Verdi|A2|A3"
                                                           << "A1|A2|A3"
                                                           << "A1=Neri|A2|A3"
                                                           << "A1=Neri|A2|A3"
                                                           << "0:A1/A1=Neri";
    // Theirs replaced the whole list. A1 goes without a word because mine had not touched it, but
    // A2 carried a new booking. Its contest has position 3, one past the last of the three merged
    // rows, so a position need not be the index of an existing row.
    event("import of other seats there, booking here") << "A1|A2"
                                                       << "A1|A2=Rossi"
                                                       << "P1|P2|P3"
                                                       << "P1|P2|P3"
                                                       << "3:A2=Rossi/-";
    // Mine deleted three rows, and theirs changed only A2. The deletions of A1 and A3 stand, and
    // A2 comes back alone, at position 0 and not at its old place 1.
    event("clear list here, booking there") << "A1|A2|A3"
                                            << ""
                                            << "A1|A2=Bianchi|A3"
                                            << "A2=Bianchi"
                                            << "0:-/A2=Bianchi";
    // Theirs cleared the list, so nothing is left in the result. The contest at position 0 then
    // refers to an empty list and is the only trace of Rossi's booking.
    event("clear list there, booking here") << "A1|A2|A3"
                                            << "A1|A2=Rossi|A3"
                                            << ""
                                            << ""
                                            << "0:A2=Rossi/-";
    event("clear list there, nothing changed here") << "A1|A2|A3"
                                                    << "A1|A2|A3"
                                                    << ""
                                                    << ""
                                                    << "";
    // Posto 3 takes the place of Palco, which theirs had left alone, and Posto 4 follows it.
    // Balcone comes after both, unlike plain additions at the end, where the rows of theirs come
    // first.
    event("numbering here, a seat added there") << "Posto 1|Posto 2|Palco"
                                                << "Posto 1|Posto 2|Posto 3|Posto 4"
                                                << "Posto 1|Posto 2|Palco|Balcone"
                                                << "Posto 1|Posto 2|Posto 3|Posto 4|Balcone"
                                                << "";
    // Numbering put Posto 3 where Palco stood, the other desk renamed it.
    event("numbering here, a seat renamed there") << "Posto 1|Posto 2|Palco"
                                                  << "Posto 1|Posto 2|Posto 3"
                                                  << "Posto 1|Posto 2|Loggia"
                                                  << "Posto 1|Posto 2|Loggia"
                                                  << "2:Posto 3/Loggia";
    // Mine freed Posto 1 and put Posto 3 over Palco, and theirs only booked Posto 2. No row was
    // changed on both sides, so Bianchi is kept while Rossi and Verdi go without a contest.
    event("numbering over a list booked there") << "Posto 1=Rossi|Posto 2|Palco=Verdi"
                                                << "Posto 1|Posto 2|Posto 3"
                                                << "Posto 1=Rossi|Posto 2=Bianchi|Palco=Verdi"
                                                << "Posto 1|Posto 2=Bianchi|Posto 3"
                                                << "";
    // P1 and P2 are additions, and the freed A1 is a change on mine alone. The booking of A3
    // stands in the row just before the additions and must not be lost to them.
    event("import over a list, a booking there") << "A1=Verdi|A2|A3"
                                                 << "A1|A2|A3|P1|P2"
                                                 << "A1=Verdi|A2|A3=Neri"
                                                 << "A1|A2|A3=Neri|P1|P2"
                                                 << "";

    // Found from outside: a booked seat renamed on both desks booked its
    // person twice, and nobody was told.
    event("a booked seat renamed differently on both") << "Posto 1=Rossi|Posto 2|Posto 3"
                                                       << "Posto 1A=Rossi|Posto 2|Posto 3"
                                                       << "Posto 1B=Rossi|Posto 2|Posto 3"
                                                       << "Posto 1B=Rossi|Posto 2|Posto 3"
                                                       << "0:Posto 1A=Rossi/Posto 1B=Rossi";
    // Both sides gave the row the same new name, so it counts as one change and the old name does
    // not come back.
    event("a booked seat renamed alike on both") << "Posto 1=Rossi|Posto 2"
                                                 << "Posto 1A=Rossi|Posto 2"
                                                 << "Posto 1A=Rossi|Posto 2"
                                                 << "Posto 1A=Rossi|Posto 2"
                                                 << "";
    // One side changed the name and the other the booking. The halves are not combined: the row is
    // contested as a whole, and theirs wins with the old name and no person.
    event("renamed here, cancelled there") << "Posto 1=Rossi|Posto 2"
                                           << "Posto 1A=Rossi|Posto 2"
                                           << "Posto 1|Posto 2"
                                           << "Posto 1|Posto 2"
                                           << "0:Posto 1A=Rossi/Posto 1";
    // In mine neither the name nor the person is left from the base row. It is still taken for the
    // same row by its place, otherwise Palco=Rossi would be added beside Posto 1=Bianchi.
    event("rebooked under a new name here, booked there") << "Posto 1|Posto 2"
                                                          << "Palco=Rossi|Posto 2"
                                                          << "Posto 1=Bianchi|Posto 2"
                                                          << "Posto 1=Bianchi|Posto 2"
                                                          << "0:Palco=Rossi/Posto 1=Bianchi";
    // The booking was already there in the base, but with another person. Giving it to Bianchi is
    // a change of the row, so the deletion in mine is contested and the row returns.
    event("deleted here, rebooked there") << "A1=Rossi|A2"
                                          << "A2"
                                          << "A1=Bianchi|A2"
                                          << "A1=Bianchi|A2"
                                          << "0:-/A1=Bianchi";
    // A rename must not disturb the matching of the rows around it: Palco stays in the middle and
    // Neri's booking stays on Posto 3.
    event("renamed here, a neighbour booked there") << "Posto 1|Posto 2|Posto 3"
                                                    << "Posto 1|Palco|Posto 3"
                                                    << "Posto 1|Posto 2|Posto 3=Neri"
                                                    << "Posto 1|Palco|Posto 3=Neri"
                                                    << "";
    // Repeated names: a row is the row it came from, not the k-th of its name.
    event("repeated name: one row deleted, the seat added again here") << "B=Rossi|B=Bianchi"
                                                                       << "B=Bianchi|B"
                                                                       << "B|B=Bianchi"
                                                                       << "B|B=Bianchi"
                                                                       << "0:-/B";
    // Both sides booked the second B. If either booking were matched to the first B, the result
    // would show one seat too many or a contest.
    event("repeated name: the second row booked on both alike") << "B|B|C"
                                                                << "B|B=Rossi|C"
                                                                << "B|B=Rossi|C"
                                                                << "B|B=Rossi|C"
                                                                << "";
    // Mine dropped Bianchi's row and theirs dropped Rossi's, so only Verdi's is left. Counting
    // rows by name would take the second B in mine, which is Verdi's, for Bianchi's and report a
    // change that nobody made.
    event("repeated name: each side deletes another row") << "B=Rossi|B=Bianchi|B=Verdi"
                                                          << "B=Rossi|B=Verdi"
                                                          << "B=Bianchi|B=Verdi"
                                                          << "B=Verdi"
                                                          << "";
    // Found from outside: a rename with a seat added beside it read as a
    // deletion and two additions, so the person stood on both names.
    event("renamed with a seat added beside it here, renamed there") << "A|C=Rossi|B"
                                                                     << "A|X|C2=Rossi|B"
                                                                     << "A|C3=Rossi|B"
                                                                     << "A|X|C3=Rossi|B"
                                                                     << "2:C2=Rossi/C3=Rossi";
    // The same shape in a seat list, where there is no person to recognise the row by. D1 is an
    // addition, and Comune is contested at 2: it stood at 1 in the base, and D1 moved it down.
    seatList("seat list: renamed with a seat added beside it here, renamed there") << "A|Comune|B"
                                                                                   << "A|D1|Comune 2|B"
                                                                                   << "A|Comune 3|B"
                                                                                   << "A|D1|Comune 3|B"
                                                                                   << "2:Comune 2/Comune 3";
    // Found from outside: a free row of a repeated name anchored the other row of that name.
    event("repeated name: one row booked, the other cancelled, the seat between renamed")
        << "D|C=Rossi|D=Verdi"
        << "D=Neri|C2=Rossi|D"
        << "D|C3=Rossi|D=Verdi"
        << "D=Neri|C3=Rossi|D"
        << "1:C2=Rossi/C3=Rossi";
    // Mine deleted the first B and theirs booked the last. The X between them shows which B is
    // left in mine, so the booking and the deletion concern different rows.
    event("repeated name: deleted here, the other row booked there") << "B|X|B"
                                                                     << "X|B"
                                                                     << "B|X|B=Neri"
                                                                     << "X|B=Neri"
                                                                     << "";

    // Found from outside: one seat booked twice, nobody told.
    event("both book the last seat and add one") << "Posto 1|Posto 2|Posto 3|Posto 4"
                                                 << "Posto 1|Posto 2|Posto 3|Posto 4=Bianchi|Extra B"
                                                 << "Posto 1|Posto 2|Posto 3|Posto 4=Rossi|Extra A"
                                                 << "Posto 1|Posto 2|Posto 3|Posto 4=Rossi|Extra A|Extra B"
                                                 << "3:Posto 4=Bianchi/Posto 4=Rossi";
    // Only Posto 3 is contested. The additions beside it differ in name and both stay, Posto 4
    // from theirs before Posto 5 from mine.
    event("both book one seat, each adds a different one") << "Posto 1|Posto 2|Posto 3"
                                                           << "Posto 1|Posto 2|Posto 3=Bianchi|Posto 5"
                                                           << "Posto 1|Posto 2|Posto 3=Rossi|Posto 4"
                                                           << "Posto 1|Posto 2|Posto 3=Rossi|Posto 4|Posto 5"
                                                           << "2:Posto 3=Bianchi/Posto 3=Rossi";
    // Theirs has no addition here. Posto 4 must survive although the contested row just above it
    // was taken from the other side.
    event("booked there, booked and a seat added here") << "Posto 1|Posto 2|Posto 3"
                                                        << "Posto 1|Posto 2|Posto 3=Bianchi|Posto 4"
                                                        << "Posto 1|Posto 2|Posto 3=Rossi"
                                                        << "Posto 1|Posto 2|Posto 3=Rossi|Posto 4"
                                                        << "2:Posto 3=Bianchi/Posto 3=Rossi";
    // Deleting Posto 1 moves Posto 2 from 1 to 0, the position the contest gives. The two bookings
    // have to meet on that seat in spite of the shift.
    event("booked there, a neighbour deleted and the seat booked here") << "Posto 1|Posto 2|Posto 3"
                                                                        << "Posto 2=Bianchi|Posto 3"
                                                                        << "Posto 1|Posto 2=Rossi|Posto 3"
                                                                        << "Posto 2=Rossi|Posto 3"
                                                                        << "0:Posto 2=Bianchi/Posto 2=Rossi";
    // A seat moved (deleted, added again) while the other desk booked it:
    // the deletion is contested, and the seat is not added a second time.
    event("booked there, deleted and added again here") << "Posto 1|Posto 2|Posto 3"
                                                        << "Posto 2|Posto 3|Posto 1"
                                                        << "Posto 1=Rossi|Posto 2|Posto 3"
                                                        << "Posto 1=Rossi|Posto 2|Posto 3"
                                                        << "0:-/Posto 1=Rossi";
    // Each side deleted the row the other kept. Posto 2 goes because theirs left it unchanged, and
    // Posto 1 goes because the deletion in theirs wins over Rossi's booking, which is contested.
    // The merged list is empty.
    event("deleted there, booked here while its neighbour is deleted") << "Posto 1|Posto 2=Bianchi"
                                                                       << "Posto 1=Rossi"
                                                                       << "Posto 2=Bianchi"
                                                                       << ""
                                                                       << "0:Posto 1=Rossi/-";
    // Posto 9 stands where Posto 2 stood: an edit in place, against a deletion.
    event("deleted there, another seat in its place here") << "Posto 1|Posto 2"
                                                           << "Posto 1|Posto 9"
                                                           << "Posto 1"
                                                           << "Posto 1"
                                                           << "1:Posto 9/-";
    // Mine still holds Posto 2 unchanged, so the deletion in theirs stands without a contest.
    // Posto 9 stands beside it as a row of its own and is kept, in contrast to the case before,
    // where it replaced Posto 2.
    event("deleted on both, a seat added here") << "Posto 1|Posto 2"
                                                << "Posto 1|Posto 9|Posto 2"
                                                << "Posto 1"
                                                << "Posto 1|Posto 9"
                                                << "";

    // The seat list: a row is a seat, so a rename is a deletion and an addition.
    seatList("seat list: both add the same seat, one also deletes")
        << "Posto 1|Posto 2|Posto 3|Posto 4|Posto 5"
        << "Posto 1|Posto 2|Posto 3|Posto 4|Posto 5|Posto 6"
        << "Posto 1|Posto 2|Posto 3|Posto 4|Posto 6"
        << "Posto 1|Posto 2|Posto 3|Posto 4|Posto 6"
        << "";
    // Palco 5 takes the place of Posto 5, and Posto 6, added on both sides, is written once. The
    // rename just above must not make the two additions look different.
    seatList("seat list: both add the same seat, one also renames")
        << "Posto 1|Posto 2|Posto 3|Posto 4|Posto 5"
        << "Posto 1|Posto 2|Posto 3|Posto 4|Posto 5|Posto 6"
        << "Posto 1|Posto 2|Posto 3|Posto 4|Palco 5|Posto 6"
        << "Posto 1|Posto 2|Posto 3|Posto 4|Palco 5|Posto 6"
        << "";
    // Neither X nor Y equals the base row B, yet both stand in its place. They are paired and
    // contested, so the list does not end up with both names.
    seatList("seat list: both rename one seat differently") << "A|B|C"
                                                            << "A|X|C"
                                                            << "A|Y|C"
                                                            << "A|Y|C"
                                                            << "1:X/Y";
    seatList("seat list: both rename one seat alike") << "A|B|C"
                                                      << "A|X|C"
                                                      << "A|X|C"
                                                      << "A|X|C"
                                                      << "";
    // X replaced B in mine and theirs has no row there. The deletion wins, and the new name is
    // found only in the contest.
    seatList("seat list: renamed here, deleted there") << "A|B|C"
                                                       << "A|X|C"
                                                       << "A|C"
                                                       << "A|C"
                                                       << "1:X/-";
    seatList("seat list: renamed here, another renamed there") << "A|B|C"
                                                               << "A|X|C"
                                                               << "Y|B|C"
                                                               << "Y|X|C"
                                                               << "";
    // Posto 1 and Posto 2 replace the two old names and Posto 3 is added. Balcone, added in
    // theirs, goes behind all of them.
    seatList("seat list: numbering here, a seat added there") << "Palco|Loggia"
                                                              << "Posto 1|Posto 2|Posto 3"
                                                              << "Palco|Loggia|Balcone"
                                                              << "Posto 1|Posto 2|Posto 3|Balcone"
                                                              << "";
    // Both sides added a third A. It is taken for the same addition, so the result has three rows
    // and not four, even though the name was already there twice.
    seatList("seat list: a repeated seat added on both") << "A|A"
                                                         << "A|A|A"
                                                         << "A|A|A"
                                                         << "A|A|A"
                                                         << "";
}

// Runs one table case in two ways: against the expected notation, and against the general rules
// that the random test uses as well.
void TestRowMerge::merge()
{
    QFETCH(bool, seatList);
    QFETCH(QString, base);
    QFETCH(QString, mine);
    QFETCH(QString, theirs);
    QFETCH(QString, merged);
    QFETCH(QString, contested);
    const Identity identity = seatList ? Identity::WholeRow : Identity::SeatField;
    const RowMerge::Result result = RowMerge::Merge(list(base), list(mine), list(theirs), identity);
    QCOMPARE(notation(result.rows.toStrings()), merged);
    QCOMPARE(notation(result.contested), contested);
    // The check gets plain string lists built again from the notation, so it works on the inputs
    // as written. It answers with a description of what is wrong, or an empty text, and that text
    // becomes the failure message.
    const QString broken = MergeCheck::Violation(rows(base), rows(mine), rows(theirs), identity, result);
    QVERIFY2(broken.isEmpty(), qPrintable(broken));
}

// The screen keeps the merged list after a contest and counts the other
// workstation's version as loaded; its next save must find nothing to merge.
void TestRowMerge::savingAgainAfterAContestWritesEachSeatOnce_data()
{
    // The cases are contests in which a second merge could add a seat again or drop one. The last
    // column is what both merges must give.
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QString>("saved");
    QTest::newRow("booked on both, added here") << "P1|P2|P3"
                                                << "P1|P2|P3=Bianchi|P4"
                                                << "P1|P2|P3=Rossi"
                                                << "P1|P2|P3=Rossi|P4";
    // The first merge leaves P2 in the form of theirs and P1 deleted. The second has to read the
    // missing P1 as a deletion made here, not bring it back.
    QTest::newRow("deleted a neighbour here") << "P1|P2|P3"
                                              << "P2=Bianchi|P3"
                                              << "P1|P2=Rossi|P3"
                                              << "P2=Rossi|P3";
    // In mine P1 was moved to the end and booked anew. The first merge keeps only the row of
    // theirs, so the second finds no P1 at the end that it could add.
    QTest::newRow("deleted and added again here") << "P1|P2|P3"
                                                  << "P2|P3|P1=Bianchi"
                                                  << "P1=Rossi|P2|P3"
                                                  << "P1=Rossi|P2|P3";
    // P2 was not in the base of the first merge but is in the base of the second, as Rossi's. Only
    // P3 is then new.
    QTest::newRow("added on both, booked differently") << "P1"
                                                       << "P1|P2=Bianchi|P3"
                                                       << "P1|P2=Rossi"
                                                       << "P1|P2=Rossi|P3";
    // Found from outside: the second save lost Bianchi's booking.
    QTest::newRow("a repeated name deleted and added again here") << "B=Rossi|B=Bianchi"
                                                                  << "B=Bianchi|B"
                                                                  << "B|B=Bianchi"
                                                                  << "B|B=Bianchi";
    // P1B becomes the base name in the second merge, and neither P1 nor P1A may come back.
    QTest::newRow("renamed differently on both") << "P1=Rossi|P2"
                                                 << "P1A=Rossi|P2"
                                                 << "P1B=Rossi|P2"
                                                 << "P1B=Rossi|P2";
}

void TestRowMerge::savingAgainAfterAContestWritesEachSeatOnce()
{
    QFETCH(QString, base);
    QFETCH(QString, mine);
    QFETCH(QString, theirs);
    QFETCH(QString, saved);
    const RowMerge::Result first = RowMerge::Merge(list(base), list(mine), list(theirs), Identity::SeatField);
    // A case without a contest would not test what follows, so the table has to supply one.
    QVERIFY(!first.contested.isEmpty());
    // Theirs is passed as base and as the other side, so only the kept rows can differ from the
    // base. No row can then have changed on both sides, and the result must be the kept rows as
    // they are.
    const RowMerge::Result second =
        RowMerge::Merge(list(theirs), first.rows, list(theirs), Identity::SeatField);
    QVERIFY(second.contested.isEmpty());
    QCOMPARE(notation(second.rows.toStrings()), notation(first.rows.toStrings()));
    // Comparing with the first result alone would pass if both merges were wrong in the same way.
    // The literal from the table rules that out.
    QCOMPARE(notation(second.rows.toStrings()), saved);
}

// Through the files, as the screens do: the base and the other
// workstation's save are files, this screen's rows are built by its dialogs,
// and the merged rows are saved; the file must hold exactly these bytes.
void TestRowMerge::mergedFileBytes_data()
{
    QTest::addColumn<QByteArray>("baseFile");
    QTest::addColumn<QStringList>("mine");
    QTest::addColumn<QByteArray>("theirFile");
    QTest::addColumn<QByteArray>("mergedFile");

    // This row is used for the rows of mine and for the expected bytes, so both carry the same
    // padding and phone. It holds plain ASCII, which toLatin1 turns into the bytes a saved file
    // has.
    const QString bianchi = Rows::MakeBookingRow(u"Posto 3"_s, u"Bianchi"_s, u"0444 1"_s);
    // Posto 1 and Posto 2 are expected without padding, as they stand in the base file, while
    // Posto 5 keeps the padding MakeSeatRow gave it. Posto 4 from theirs goes before Posto 5.
    QTest::newRow("a seat added on both sides, another booked here")
        << QByteArray("Posto 1\r\nPosto 2\r\nPosto 3\r\n")
        << QStringList{u"Posto 1"_s, u"Posto 2"_s, bianchi, Rows::MakeSeatRow(u"Posto 5"_s)}
        << QByteArray("Posto 1\r\nPosto 2\r\nPosto 3\r\nPosto 4\r\n")
        << QByteArray("Posto 1\r\nPosto 2\r\n") + bianchi.toLatin1() + "\r\nPosto 4\r\n" +
               Rows::MakeSeatRow(u"Posto 5"_s).toLatin1() + "\r\n";
    // Bytes of the code page's upper half and control characters in seat
    // names pass through a merge untouched.
    QTest::newRow("names with unusual bytes")
        << QByteArray("Posto\t1\r\nP\x81\x8D\x8F\x90\x9D"
                      "2\r\nCaff\xE8 3\r\n")
        << QStringList{u"Posto\t1"_s, QString(u"P\u0081\u008D\u008F\u0090\u009D2"_s), u"Caffè 3"_s,
                       Rows::MakeSeatRow(u"Nuovo"_s)}
        << QByteArray("Posto\t1\r\nCaff\xE8 3\r\n")
        << QByteArray("Posto\t1\r\nCaff\xE8 3\r\n") + Rows::MakeSeatRow(u"Nuovo"_s).toLatin1() + "\r\n";
}

void TestRowMerge::mergedFileBytes()
{
    QFETCH(QByteArray, baseFile);
    QFETCH(QStringList, mine);
    QFETCH(QByteArray, theirFile);
    QFETCH(QByteArray, mergedFile);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Evento.eve"_s);
    // The file is closed when the lambda returns, so its bytes are written out before the next
    // load opens the same path.
    const auto put = [&path](const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    };
    put(baseFile);
    const std::optional<RowList> base = Rows::LoadRows(path);
    QVERIFY(base);
    // The other version overwrites the file the base was read from. The base must be loaded before
    // this line, and its rows must go on reading as the first version afterwards.
    put(theirFile);
    const std::optional<RowList> theirs = Rows::LoadRows(path);
    QVERIFY(theirs);
    const RowMerge::Result result = RowMerge::Merge(*base, RowList(mine), *theirs, Identity::SeatField);
    QVERIFY(result.contested.isEmpty());
    QVERIFY(Rows::SaveRows(path, result.rows));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The saved file is compared as raw bytes and not loaded again, since loading trims rows and
    // would hide differences in padding or line ends.
    QCOMPARE(saved.readAll(), mergedFile);
}

// Books A2 for Rossi on both sides, once as the dialog builds the row and once trimmed as a load
// gives it. The two differ only in the blanks at the end, which must not make a contest.
void TestRowMerge::paddedAndTrimmedFormsAreOneRow()
{
    const QString built = Rows::MakeBookingRow(QStringLiteral("A2"), QStringLiteral("Rossi"), QString());
    RowList base = list(QStringLiteral("A1|A2|A3"));
    RowList mine = list(QStringLiteral("A1=Neri|A2|A3"));
    // replaceSelected works on the selected row, so row 1 has to be selected first.
    mine.select(1);
    mine.replaceSelected(built);
    RowList theirs;
    theirs.setRows({QStringLiteral("A1"), Rows::Trim(built), QStringLiteral("A3")});
    const RowMerge::Result result = RowMerge::Merge(base, mine, theirs, Identity::SeatField);
    QVERIFY(result.contested.isEmpty());
    QCOMPARE(notation(result.rows.toStrings()), QStringLiteral("A1=Neri|A2=Rossi|A3"));
}

// A seat name the code page cannot hold is a seat of its own, never the
// same as its name with '?' for that character.
void TestRowMerge::seatsOutsideTheCodePageAreSeats()
{
    // Saved in the code page, both names would be "Posto ?". Rossi's booking in mine and Bianchi's
    // in theirs are therefore on different seats only if the merge compares the text and not the
    // bytes.
    const RowList base(QStringList{u"Posto ☃"_s, u"Posto ?"_s});
    const RowList mine(QStringList{Rows::MakeBookingRow(u"Posto ☃"_s, u"Rossi"_s, {}), u"Posto ?"_s, u"Ω"_s});
    const RowList theirs(QStringList{u"Posto ☃"_s, Rows::MakeBookingRow(u"Posto ?"_s, u"Bianchi"_s, {})});
    const RowMerge::Result result = RowMerge::Merge(base, mine, theirs, Identity::SeatField);
    QVERIFY(result.contested.isEmpty());
    // Two separate bookings without a contest show that the names were kept apart. The added row
    // must also come through as Ω and not as a question mark.
    QCOMPARE(notation(result.rows.toStrings()), u"Posto ☃=Rossi|Posto ?=Bianchi|Ω"_s);
}

// An event of 100,000 seats where each side booked 100 seats far apart,
// some of them next to each other's.
void TestRowMerge::largeListsMergeEveryScatteredChange()
{
    QStringList baseRows;
    for (int i = 0; i < 100000; ++i)
        baseRows.append(QStringLiteral("Posto %1").arg(i + 1));
    QStringList mineRows = baseRows;
    QStringList theirRows = baseRows;
    QStringList expected = baseRows;
    for (int k = 0; k < 100; ++k) {
        // The changes are 997 rows apart, the last pair at 98703 and 98704, inside the 100,000
        // rows. For k = 1 mine books index 997, which is Posto 998, and theirs books Posto 999
        // right below it.
        const int mineAt = k * 997;
        const int theirAt = mineAt + 1;
        mineRows[mineAt] = Rows::MakeBookingRow(baseRows[mineAt], QStringLiteral("Rossi"), QString());
        theirRows[theirAt] =
            Rows::Trim(Rows::MakeBookingRow(baseRows[theirAt], QStringLiteral("Bianchi"), {}));
        // Each expected row takes the exact form of the side that changed it: padded for mine,
        // trimmed for theirs. The final comparison is on the strings, so a merge that changed the
        // padding would fail.
        expected[mineAt] = mineRows[mineAt];
        expected[theirAt] = theirRows[theirAt];
    }
    // One row more in theirs makes the lists differ in length, so the merge cannot count on equal
    // sizes.
    theirRows.append(QStringLiteral("Palco"));
    expected.append(QStringLiteral("Palco"));
    const RowMerge::Result result =
        RowMerge::Merge(RowList(baseRows), RowList(mineRows), RowList(theirRows), Identity::SeatField);
    QVERIFY(result.contested.isEmpty());
    QCOMPARE(result.rows.toStrings(), expected);
}

// The same with seats added and deleted on both sides, so every seat is
// found by its name.
void TestRowMerge::largeListsMergeAddedAndDeletedSeats()
{
    QStringList baseRows;
    for (int i = 0; i < 100000; ++i)
        baseRows.append(QStringLiteral("Posto %1").arg(i + 1));
    QStringList mineRows = baseRows;
    QStringList theirRows = baseRows;
    // Runs from the end to the start because rows are inserted and removed. Everything below the
    // current block still has its base index, so k * 997 finds the right seat in both lists.
    for (int k = 99; k >= 0; --k) {
        const int at = k * 997;
        // The booking is written before the insertion at at + 1, which would move the row from at
        // + 2 to at + 3. For the same reason theirs books, then removes at + 5, and inserts last.
        mineRows[at + 2] = Rows::MakeBookingRow(baseRows[at + 2], u"Rossi"_s, {});
        mineRows.insert(at + 1, u"Extra qui %1"_s.arg(k));
        theirRows[at + 3] = Rows::MakeBookingRow(baseRows[at + 3], u"Bianchi"_s, {});
        theirRows.removeAt(at + 5);
        theirRows.insert(at + 1, u"Extra là %1"_s.arg(k));
    }
    const RowMerge::Result result =
        RowMerge::Merge(RowList(baseRows), RowList(mineRows), RowList(theirRows), Identity::SeatField);
    QVERIFY(result.contested.isEmpty());
    // Each side adds 100 seats and theirs deletes 100, which makes 100,100 rows.
    QCOMPARE(result.rows.count(), 100000 + 200 - 100);
    const QStringList merged = result.rows.toStrings();
    for (int k : {0, 1, 50, 99}) {
        const int at = k * 997;
        // The block is looked up by name, because every earlier block adds two rows and removes
        // one. For k = 1 the seat Posto 998 stands at 997 in the base and at 998 in the merged
        // list.
        const qsizetype seat = merged.indexOf(u"Posto %1"_s.arg(at + 1));
        // Six rows are checked in order: the untouched seat, the addition of theirs, the addition
        // of mine, the next seat and the two neighbouring bookings.
        QCOMPARE(merged.mid(seat, 6),
                 (QStringList{u"Posto %1"_s.arg(at + 1), u"Extra là %1"_s.arg(k), u"Extra qui %1"_s.arg(k),
                              baseRows[at + 1], Rows::MakeBookingRow(baseRows[at + 2], u"Rossi"_s, {}),
                              Rows::MakeBookingRow(baseRows[at + 3], u"Bianchi"_s, {})}));
        // The comparison is with the whole row, so a longer seat name that begins the same way
        // does not count as the deleted one.
        QVERIFY(!merged.contains(baseRows[at + 5]));
    }
}

namespace {

// A screen's edits, as its dialogs make them, on lists of seats drawn from a
// small set of names so that both sides often meet on one seat.
class Editor {
public:
    // The generator is held by reference and shared with the caller, so it must outlive the
    // editor, and draws made outside the class move the same sequence forward.
    Editor(QRandomGenerator& random, Identity identity) : m_random(random), m_identity(identity) {}

    // Gives 0 to 11 rows. There are only eight names, so from nine rows on at least one must
    // repeat, and an empty base turns up as well.
    QStringList base()
    {
        QStringList list;
        const int n = int(m_random.bounded(12));
        for (int i = 0; i < n; ++i)
            list.append(seatRow());
        return list;
    }

    void edit(QStringList& list)
    {
        // The upper bound is left out, so a side makes one to four edits in a row, each on the
        // result of the one before.
        const int edits = int(m_random.bounded(1, 5));
        for (int e = 0; e < edits; ++e) {
            // The number picks the edit: below 25 adds, below 45 deletes, below 55 renames, below
            // 58 imports, below 60 clears, below 85 books, and the rest cancel. Seat lists draw
            // from 60 only, so they get no bookings or cancellations.
            const int kind = int(m_random.bounded(m_identity == Identity::SeatField ? 100 : 60));
            // An empty list has no row to edit, and -1 makes the branches that need one fall
            // through. A draw of 25 to 57 then ends in the import, which may fill the list again,
            // and a draw of 60 or more changes nothing.
            const int at = list.isEmpty() ? -1 : int(m_random.bounded(int(list.size())));
            if (kind < 25)
                list.insert(int(m_random.bounded(int(list.size()) + 1)), seatRow());
            else if (kind < 45 && at >= 0)
                list.removeAt(at);
            else if (kind < 55 && at >= 0)
                list[at] = rename(list[at]);
            else if (kind < 58)
                list = base(); // an import
            else if (kind < 60)
                list.clear();
            else if (kind < 85 && at >= 0)
                list[at] = Rows::MakeBookingRow(Rows::SplitBookingRow(list[at]).seat, person(), u"555"_s);
            else if (at >= 0)
                list[at] = Rows::MakeBookingRow(Rows::SplitBookingRow(list[at]).seat, {}, {});
        }
    }

private:
    // Eight names, Posto 0 to Posto 7, for lists of up to eleven rows and more after edits.
    QString name() { return u"Posto %1"_s.arg(m_random.bounded(8)); }
    QString person()
    {
        static const QStringList people{u"Rossi"_s, u"Bianchi"_s, u"Verdi"_s};
        return people[int(m_random.bounded(int(people.size())))];
    }
    QString seatRow()
    {
        // The test of the identity comes first, so no number is drawn here for a seat list. About
        // a third of the rows of an event are booked, in the trimmed form.
        if (m_identity == Identity::SeatField && m_random.bounded(3) == 0)
            return Rows::Trim(Rows::MakeBookingRow(name(), person(), u"1"_s)); // as loaded
        // Free rows come bare or padded with equal chance, so the merge often meets two forms of
        // one seat.
        return m_random.bounded(2) ? name() : Rows::MakeSeatRow(name());
    }
    QString rename(const QString& row)
    {
        // In an event the person and the phone move to the new name, so a booked seat stays
        // booked. The name is drawn from the same eight and can turn out to be the old one.
        const Rows::BookingFields fields = Rows::SplitBookingRow(row);
        return m_identity == Identity::SeatField ? Rows::MakeBookingRow(name(), fields.person, fields.phone)
                                                 : Rows::MakeSeatRow(name());
    }

    // The order of draws is part of the test data. One draw added, removed or moved gives other
    // lists for the same seed and case, so a failure noted earlier can no longer be replayed.
    QRandomGenerator& m_random;
    Identity m_identity;
};

} // namespace

void TestRowMerge::randomEditsOnBothSides_data()
{
    // The three rows make 100,000 cases, 70,000 on events and 30,000 on seat lists, each row with
    // a seed of its own.
    QTest::addColumn<bool>("seatList");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("cases");
    QTest::newRow("events") << false << 20201u << 35000;
    QTest::newRow("events, another seed") << false << 414u << 35000;
    QTest::newRow("seat list") << true << 1405u << 30000;
}

// Random bases (names repeat often), random edits on both sides, checked
// against what any merge must give. A failure names its seed and case;
// VELMORA_MERGE_SEED and VELMORA_MERGE_CASE replay it alone,
// VELMORA_MERGE_CASES runs that many cases a seed.
void TestRowMerge::randomEditsOnBothSides()
{
    QFETCH(bool, seatList);
    QFETCH(quint32, seed);
    QFETCH(int, cases);
    int first = 0;
    // The seed from the environment replaces that of every data row, while the identity still
    // comes from the row. A failure found in a seat list is therefore replayed under that data
    // row.
    if (qEnvironmentVariableIsSet("VELMORA_MERGE_SEED")) {
        seed = quint32(qEnvironmentVariableIntValue("VELMORA_MERGE_SEED"));
        // An unset variable reads as 0, so a seed given alone replays case 0. With case 7 the loop
        // runs from 7 to below 8, a single pass.
        first = qEnvironmentVariableIntValue("VELMORA_MERGE_CASE");
        cases = first + 1;
    }
    // Unset counts as 0 and leaves the number as it is. The larger value wins, so 50000 raises the
    // 35000 of a row, while 100 changes nothing there.
    cases = std::max(cases, qEnvironmentVariableIntValue("VELMORA_MERGE_CASES"));
    const Identity identity = seatList ? Identity::WholeRow : Identity::SeatField;
    int contested = 0;
    for (int c = first; c < cases; ++c) {
        // Every case gets a generator of its own from the seed and the case number. Case 7
        // therefore gives the same lists whether or not cases 0 to 6 ran before it.
        const quint32 sequence[] = {seed, quint32(c)};
        QRandomGenerator random(std::begin(sequence), std::end(sequence));
        Editor editor(random, identity);
        const QStringList base = editor.base();
        QStringList mine = base;
        QStringList theirs = base;
        // One time in ten a side is left as the base, so merges with a change on one side only, or
        // on neither, are covered too. Mine is always drawn before theirs.
        if (random.bounded(10) != 0)
            editor.edit(mine);
        if (random.bounded(10) != 0)
            editor.edit(theirs);
        const RowMerge::Result result =
            RowMerge::Merge(RowList(base), RowList(mine), RowList(theirs), identity);
        // Counts cases with at least one contest, not the contests themselves.
        contested += result.contested.isEmpty() ? 0 : 1;
        const QString broken = MergeCheck::Violation(base, mine, theirs, identity, result);
        // The first broken case ends this data row. The message carries seed and case, which are
        // the values needed to replay it, and a description of the lists.
        if (!broken.isEmpty())
            QFAIL(qPrintable(u"seed %1 case %2: %3\n%4"_s.arg(seed).arg(c).arg(
                broken, MergeCheck::Describe(base, mine, theirs, result))));
    }
    // The share of contested cases is printed and not checked. It shows whether the random edits
    // still make both sides meet on one seat after a change to the editor.
    qInfo("%d cases, %d of them contested", cases - first, contested);
}

// These tests need no windows, so a core application is enough. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRowMerge)
#include "tst_rowmerge.moc"
