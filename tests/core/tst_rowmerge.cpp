/*
 * Tests the three-way merge of seat lists: a common base, my version and their version go in, and
 * a merged list plus the contested rows come out. Small text tables describe the cases; list() and
 * row() turn that notation into RowList objects, and the notation() overloads turn the result back
 * into text for comparison. Two further tests build their rows directly, one for padded against
 * trimmed bookings and one for a very long list. Across the table, a contested row keeps their
 * side in the merged list and is reported with both sides.
 */
#include "core/RowMerge.h"
#include "core/Rows.h"

#include <QTest>

// Lists are written as rows separated by '|'. A row "A1" is a free seat as
// loaded from a file; "A1=Rossi" is the booking of A1 to Rossi as the
// booking dialog builds it (119 characters, padded). A contest is written
// "position:mine/theirs", with "-" for a side that deleted the row.
class TestRowMerge : public QObject {
    Q_OBJECT
private slots:
    void merge_data();
    void merge();
    void paddedAndTrimmedFormsAreOneRow();
    void largeListsMergeEveryScatteredChange();
};

namespace {

// Cuts at the first "=": "A2=Rossi" becomes a booking with seat "A2", person "Rossi" and an empty
// third argument, while text without "=" is returned unchanged as a free seat.
QString row(const QString& text)
{
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return text;
    return Rows::MakeBookingRow(text.left(eq), text.mid(eq + 1), QString());
}

// Builds a list from the notation. Splitting keeps empty parts, so "A1||A3" gives three rows with
// a blank one in the middle.
RowList list(const QString& text)
{
    RowList rows;
    // Splitting an empty string would give one empty part, so without this return a cleared list
    // would become a list of one blank row.
    if (text.isEmpty())
        return rows;
    QStringList built;
    for (const QString& part : text.split(QLatin1Char('|')))
        built.append(row(part));
    rows.setRows(built);
    return rows;
}

// The notation back from a row: "seat=person" or the bare row.
QString notation(const QString& row)
{
    if (!Rows::IsBooked(row))
        return Rows::Trim(row);
    const Rows::BookingFields fields = Rows::SplitBookingRow(row);
    return fields.seat + QLatin1Char('=') + fields.person;
}

// Joins the rows with the same "|" that list() splits on, so an expected list can be written just
// like an input. A list without rows gives an empty string.
QString notation(const QStringList& rows)
{
    QStringList parts;
    for (const QString& r : rows)
        parts.append(notation(r));
    return parts.join(QLatin1Char('|'));
}

// Writes contests in the order they were reported, separated by spaces. The position goes in first
// and both sides follow in a single arg() call, so a "%" sequence inside a seat or person name is
// not taken for a placeholder.
QString notation(const QList<RowMerge::Contest>& contests)
{
    QStringList parts;
    for (const RowMerge::Contest& c : contests)
        parts.append(QStringLiteral("%1:%2/%3")
                         .arg(c.position)
                         .arg(c.mineDeleted ? QStringLiteral("-") : notation(c.mine),
                              c.theirsDeleted ? QStringLiteral("-") : notation(c.theirs)));
    return parts.join(QLatin1Char(' '));
}

} // namespace

void TestRowMerge::merge_data()
{
    // The cells below are plain string literals; Qt Test stores a const char* cell as a QString,
    // which matches these columns.
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QString>("merged");
    QTest::addColumn<QString>("contested");

    QTest::newRow("nothing changed elsewhere") << "A1|A2|A3"
                                               << "A1|A2=Rossi|A3"
                                               << "A1|A2|A3"
                                               << "A1|A2=Rossi|A3"
                                               << "";
    // Both sides changed A2 in different ways. Their booking stays in the merged list, and the
    // contest names its position counted from 0, so the second row is 1.
    QTest::newRow("edit/edit same row differently") << "A1|A2|A3"
                                                    << "A1|A2=Rossi|A3"
                                                    << "A1|A2=Bianchi|A3"
                                                    << "A1|A2=Bianchi|A3"
                                                    << "1:A2=Rossi/A2=Bianchi";
    // A cancellation is a change like any other: freeing A2 here conflicts with rebooking it
    // there, although one of the two results is just the bare seat.
    QTest::newRow("booking and cancellation of one seat") << "A1|A2=Verdi|A3"
                                                          << "A1|A2|A3"
                                                          << "A1|A2=Neri|A3"
                                                          << "A1|A2=Neri|A3"
                                                          << "1:A2/A2=Neri";
    // Changes to neighbouring rows are still separate changes. A merge that treated touching edits
    // as one block would report a false contest here.
    QTest::newRow("edit/edit adjacent rows") << "A1|A2|A3|A4"
                                             << "A1|A2=Rossi|A3|A4"
                                             << "A1|A2|A3=Bianchi|A4"
                                             << "A1|A2=Rossi|A3=Bianchi|A4"
                                             << "";
    QTest::newRow("edit/edit first and last rows") << "A1|A2"
                                                   << "A1=Rossi|A2"
                                                   << "A1|A2=Bianchi"
                                                   << "A1=Rossi|A2=Bianchi"
                                                   << "";
    // The same change on both sides is agreement, so it is neither applied twice nor contested.
    QTest::newRow("identical edits taken once") << "A1|A2|A3"
                                                << "A1|A2=Rossi|A3"
                                                << "A1|A2=Rossi|A3"
                                                << "A1|A2=Rossi|A3"
                                                << "";
    QTest::newRow("cancellations on both sides") << "A1=Rossi|A2=Bianchi"
                                                 << "A1|A2=Bianchi"
                                                 << "A1=Rossi|A2"
                                                 << "A1|A2"
                                                 << "";
    QTest::newRow("add on one side, book on the other") << "A1|A2|A3"
                                                        << "A1|A2|A3|A4"
                                                        << "A1=Bianchi|A2|A3"
                                                        << "A1=Bianchi|A2|A3|A4"
                                                        << "";
    QTest::newRow("book on one side, add on the other") << "A1|A2|A3"
                                                        << "A1|A2|A3=Rossi"
                                                        << "A1|A2|A3|A4"
                                                        << "A1|A2|A3=Rossi|A4"
                                                        << "";
    // The inserted X moves A3 from position 2 to position 3. Their booking has to follow the seat
    // and not the index, or it would land on A2.
    QTest::newRow("insert in the middle, book below it") << "A1|A2|A3"
                                                         << "A1|X|A2|A3"
                                                         << "A1|A2|A3=Bianchi"
                                                         << "A1|X|A2|A3=Bianchi"
                                                         << "";
    // The reverse shift: with A2 gone, A3 moves up from position 2 to 1 and must take its booking
    // along.
    QTest::newRow("delete on one side, book another seat") << "A1|A2|A3"
                                                           << "A1|A3"
                                                           << "A1|A2|A3=Bianchi"
                                                           << "A1|A3=Bianchi"
                                                           << "";
    QTest::newRow("delete on one side, book the neighbour above") << "A1|A2|A3"
                                                                  << "A1|A3"
                                                                  << "A1=Bianchi|A2|A3"
                                                                  << "A1=Bianchi|A3"
                                                                  << "";
    // Deleting a row that the other side booked is a contest. The booking survives because it is
    // theirs, and "-" marks my side as deleted.
    QTest::newRow("delete here, booked there") << "A1|A2|A3"
                                               << "A1|A3"
                                               << "A1|A2=Bianchi|A3"
                                               << "A1|A2=Bianchi|A3"
                                               << "1:-/A2=Bianchi";
    // Mirror of the case before: their deletion stands and my booking is dropped from the list, so
    // the contest is the one place where it is still recorded. Position 1 is where the row would
    // have been, and A3 now occupies it.
    QTest::newRow("booked here, deleted there") << "A1|A2|A3"
                                                << "A1|A2=Rossi|A3"
                                                << "A1|A3"
                                                << "A1|A3"
                                                << "1:A2=Rossi/-";
    QTest::newRow("deleted on both sides") << "A1|A2|A3"
                                           << "A1|A3"
                                           << "A1|A3"
                                           << "A1|A3"
                                           << "";
    // My side freed A1 and added A4, their side booked A2. The three changes touch different rows,
    // so all of them survive.
    QTest::newRow("import here keeps a booking made there") << "A1=Verdi|A2|A3"
                                                            << "A1|A2|A3|A4"
                                                            << "A1=Verdi|A2=Bianchi|A3"
                                                            << "A1|A2=Bianchi|A3|A4"
                                                            << "";
    QTest::newRow("import here, the seat it freed rebooked there") << "A1=Verdi|A2|A3"
                                                                   << "A1|A2|A3"
                                                                   << "A1=Neri|A2|A3"
                                                                   << "A1=Neri|A2|A3"
                                                                   << "0:A1/A1=Neri";
    // Every base row was replaced there, so my booking of A2 has no row left to sit on. Its
    // contest position is 3, equal to the length of the merged list: a position can lie one past
    // the last row and must be checked before it is used as an index.
    QTest::newRow("import of other seats there, booking here") << "A1|A2"
                                                               << "A1|A2=Rossi"
                                                               << "P1|P2|P3"
                                                               << "P1|P2|P3"
                                                               << "3:A2=Rossi/-";
    // Clearing removes A1 and A3, which were unchanged there. A2 stays because it was booked
    // there, and it becomes row 0 of what is left.
    QTest::newRow("clear list here, booking there") << "A1|A2|A3"
                                                    << ""
                                                    << "A1|A2=Bianchi|A3"
                                                    << "A2=Bianchi"
                                                    << "0:-/A2=Bianchi";
    // The merged list is empty, yet the contest still carries position 0 and my lost booking.
    QTest::newRow("clear list there, booking here") << "A1|A2|A3"
                                                    << "A1|A2=Rossi|A3"
                                                    << ""
                                                    << ""
                                                    << "0:A2=Rossi/-";
    // With no change on my side there is nothing to lose, so their clearing is taken without a
    // contest.
    QTest::newRow("clear list there, nothing changed here") << "A1|A2|A3"
                                                            << "A1|A2|A3"
                                                            << ""
                                                            << ""
                                                            << "";
    // Rows added at the same place by both sides are all kept, theirs before mine, and each side's
    // own order is preserved.
    QTest::newRow("both add at the end, theirs first") << "A1"
                                                       << "A1|M1|M2"
                                                       << "A1|T1"
                                                       << "A1|T1|M1|M2"
                                                       << "";
    QTest::newRow("both add the same seat at the end") << "A1"
                                                       << "A1|B1"
                                                       << "A1|B1"
                                                       << "A1|B1"
                                                       << "";
    // B1 was added by both and appears once; the differing additions then follow, theirs first.
    QTest::newRow("both add the same and different seats") << "A1"
                                                           << "A1|B1|M1"
                                                           << "A1|B1|T1"
                                                           << "A1|B1|T1|M1"
                                                           << "";
    QTest::newRow("both add to an empty list") << ""
                                               << "M1"
                                               << "T1"
                                               << "T1|M1"
                                               << "";
    // Here Palco was replaced by two numbered seats, and there Balcone was added after it. The
    // replacement and the addition touch but do not conflict, so Palco goes and Balcone ends up
    // behind the new seats.
    QTest::newRow("numbering here, a seat added there") << "Posto 1|Posto 2|Palco"
                                                        << "Posto 1|Posto 2|Posto 3|Posto 4"
                                                        << "Posto 1|Posto 2|Palco|Balcone"
                                                        << "Posto 1|Posto 2|Posto 3|Posto 4|Balcone"
                                                        << "";
    // Now both sides put something else in the place of Palco, which makes it a contest at
    // position 2 that their Loggia wins.
    QTest::newRow("numbering here, a seat renamed there") << "Posto 1|Posto 2|Palco"
                                                          << "Posto 1|Posto 2|Posto 3"
                                                          << "Posto 1|Posto 2|Loggia"
                                                          << "Posto 1|Posto 2|Loggia"
                                                          << "2:Posto 3/Loggia";
    QTest::newRow("rename here, book another seat there") << "A1|A2|A3"
                                                          << "A1|B2|A3"
                                                          << "A1|A2|A3=Bianchi"
                                                          << "A1|B2|A3=Bianchi"
                                                          << "";
    // The names cannot tell these rows apart, so their order has to: my booking belongs to the
    // second A1 and theirs to the third, and neither may slide onto the other.
    QTest::newRow("seats of one name, each booked once") << "A1|A1|A1"
                                                         << "A1|A1=Rossi|A1"
                                                         << "A1|A1|A1=Bianchi"
                                                         << "A1|A1=Rossi|A1=Bianchi"
                                                         << "";
    // The blank row takes part as a row of its own: their side fills it with A2 while my booking
    // stays on the row after it.
    QTest::newRow("blank rows are rows") << "A1||A3"
                                         << "A1||A3=Rossi"
                                         << "A1|A2|A3"
                                         << "A1|A2|A3=Rossi"
                                         << "";
    // Rows 0 and 3 are contested, while rows 1 and 2 were each changed by one side and merge
    // quietly. Contests are expected in ascending position.
    QTest::newRow("two contests among merged rows") << "A1|A2|A3|A4"
                                                    << "A1=Rossi|A2=Rossi|A3|A4=Rossi"
                                                    << "A1=Bianchi|A2|A3=Bianchi|A4=Neri"
                                                    << "A1=Bianchi|A2=Rossi|A3=Bianchi|A4=Neri"
                                                    << "0:A1=Rossi/A1=Bianchi 3:A4=Rossi/A4=Neri";
}

void TestRowMerge::merge()
{
    QFETCH(QString, base);
    QFETCH(QString, mine);
    QFETCH(QString, theirs);
    QFETCH(QString, merged);
    QFETCH(QString, contested);
    // The argument order matters: base, mine, theirs. Swapping the last two would reverse which
    // side wins a contest.
    const RowMerge::Result result = RowMerge::Merge(list(base), list(mine), list(theirs));
    // Comparing in the short notation leaves padding out of the check, so these cases are about
    // which row ends up where.
    QCOMPARE(notation(result.rows.toStrings()), merged);
    QCOMPARE(notation(result.contested), contested);
}

// Both sides book A2 to Rossi, one row padded as built and the other trimmed. Compared as raw text
// they would differ and be reported as a contest.
void TestRowMerge::paddedAndTrimmedFormsAreOneRow()
{
    const QString built = Rows::MakeBookingRow(QStringLiteral("A2"), QStringLiteral("Rossi"), QString());
    RowList base = list(QStringLiteral("A1|A2|A3"));
    RowList mine = list(QStringLiteral("A1=Neri|A2|A3"));
    // replaceSelected() works on the selected row, so select(1) has to come first; it picks A2,
    // the second row.
    mine.select(1);
    mine.replaceSelected(built);
    RowList theirs;
    theirs.setRows({QStringLiteral("A1"), Rows::Trim(built), QStringLiteral("A3")});
    const RowMerge::Result result = RowMerge::Merge(base, mine, theirs);
    QVERIFY(result.contested.isEmpty());
    // The booking of A1 exists on my side only and shows that the other changes still merge around
    // the agreed row.
    QCOMPARE(notation(result.rows.toStrings()), QStringLiteral("A1=Neri|A2=Rossi|A3"));
}

// An event of 100,000 seats where each side booked 100 seats far apart,
// some of them next to each other's.
void TestRowMerge::largeListsMergeEveryScatteredChange()
{
    QStringList baseRows;
    for (int i = 0; i < 100000; ++i)
        baseRows.append(QStringLiteral("Posto %1").arg(i + 1));
    // Three copies of the base: one for each side's edits, and one that collects both as the
    // expected outcome.
    QStringList mineRows = baseRows;
    QStringList theirRows = baseRows;
    QStringList expected = baseRows;
    for (int k = 0; k < 100; ++k) {
        // The pairs lie 997 rows apart: k = 0 gives rows 0 and 1, k = 1 gives 997 and 998. The
        // last pair, at k = 99, is 98703 and 98704, still inside the 100,000 rows.
        const int mineAt = k * 997;
        const int theirAt = mineAt + 1;
        mineRows[mineAt] = Rows::MakeBookingRow(baseRows[mineAt], QStringLiteral("Rossi"), QString());
        // Their rows are trimmed while mine stay padded, so the two forms are mixed throughout the
        // list.
        theirRows[theirAt] =
            Rows::Trim(Rows::MakeBookingRow(baseRows[theirAt], QStringLiteral("Bianchi"), {}));
        // The expected row is the exact text of the side that changed it, padded or trimmed.
        expected[mineAt] = mineRows[mineAt];
        expected[theirAt] = theirRows[theirAt];
    }
    // An added row makes their list longer than the base, so the lengths differ as well: 100,001
    // against 100,000.
    theirRows.append(QStringLiteral("Palco"));
    expected.append(QStringLiteral("Palco"));
    RowList base, mine, theirs;
    base.setRows(baseRows);
    mine.setRows(mineRows);
    theirs.setRows(theirRows);
    const RowMerge::Result result = RowMerge::Merge(base, mine, theirs);
    QVERIFY(result.contested.isEmpty());
    // Raw rows are compared here, not the notation, so the merge must also hand back each row in
    // the form it was given.
    QCOMPARE(result.rows.toStrings(), expected);
}

QTEST_GUILESS_MAIN(TestRowMerge)
#include "tst_rowmerge.moc"
