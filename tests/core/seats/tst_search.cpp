/*
 * Checks the folding, matching and stepping of SeatSearch and the seat counts of SeatSummary and
 * SeatTally. Most lists are built in memory; the tally test also saves lists to a temporary folder
 * and loads them back. The text remembered between two searches belongs to the caller and goes in
 * and out of Step by reference. The tally test carries one SeatTally through a chain of edits, so
 * each of its counts depends on the steps before it.
 */
#include "core/rows/Rows.h"
#include "core/seats/SeatSearch.h"
#include "core/seats/SeatSummary.h"

#include <QTemporaryDir>
#include <QTest>

class TestSearch : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs these slots by name: the one ending in _data fills a table, and the one
    // without that ending runs once per table row. Rename both together, or the test loses its
    // data.
    void foldsOnlyPlainLetters_data();
    void foldsOnlyPlainLetters();
    void contains_data();
    void contains();
    void step_data();
    void step();
    void emptyListKeepsRememberedText();
    void stepsThroughEveryMatchAndWraps();
    void summary_data();
    void summary();
    void tallyFollowsTheList();
};

void TestSearch::foldsOnlyPlainLetters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    QTest::newRow("plain") << QStringLiteral("Posto A12 ROSSI") << QStringLiteral("posto a12 rossi");
    QTest::newRow("accented capitals stay") << QStringLiteral("ÈÀÇ Ä") << QStringLiteral("ÈÀÇ Ä");
    // The neighbours of both letter ranges: @ and [ stand just outside A to Z, ` and { just
    // outside a to z. A and Z alone change, so a bound that is off by one shows up.
    QTest::newRow("edges of the range") << QStringLiteral("@AZ[`az{") << QStringLiteral("@az[`az{");
    QTest::newRow("spaces kept") << QStringLiteral(" Tel. ") << QStringLiteral(" tel. ");
}

void TestSearch::foldsOnlyPlainLetters()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(SeatSearch::FoldAZ(text), folded);
}

void TestSearch::contains_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("found");
    const QString booked = Rows::MakeBookingRow(QStringLiteral("A1"), QStringLiteral("Rossi"), QString());
    QTest::newRow("capitals typed") << QStringLiteral("Posto 7") << QStringLiteral("POSTO 7") << true;
    QTest::newRow("at the very end") << QStringLiteral("Posto 17") << QStringLiteral("17") << true;
    QTest::newRow("longer than the row") << QStringLiteral("A1") << QStringLiteral("a12") << false;
    QTest::newRow("empty text") << QStringLiteral("A1") << QString() << false;
    // FoldAZ leaves È as it is, so a row with È does not match a typed è. The next table row
    // matches because È is equal on both sides and VENTO is folded to vento.
    QTest::newRow("accented capital vs small")
        << QStringLiteral("Èvento") << QStringLiteral("èvento") << false;
    QTest::newRow("accented capital same") << QStringLiteral("ÈVENTO") << QStringLiteral("Èvento") << true;
    // The text of a booked row contains "tel" even when no telephone was given, so it is a hit. A
    // row built with an empty person lacks it, although 333 was passed in.
    QTest::newRow("tel in booked row") << booked << QStringLiteral("tel") << true;
    QTest::newRow("tel in free row") << Rows::MakeBookingRow(QStringLiteral("A1"), QString(),
                                                             QStringLiteral("333"))
                                     << QStringLiteral("tel") << false;
    QTest::newRow("trailing space is part") << QStringLiteral("Verdi") << QStringLiteral("verdi ") << false;
    // The match begun at index 0 breaks off at the second r, where an s is wanted. The search must
    // then try the later starts and find rossi at index 2.
    QTest::newRow("partial then full match") << QStringLiteral("rorossi") << QStringLiteral("rossi") << true;
}

void TestSearch::contains()
{
    QFETCH(QString, row);
    QFETCH(QString, typed);
    QFETCH(bool, found);
    // Contains takes the row as it stands but wants the typed text already folded, so the caller
    // folds it first.
    QCOMPARE(SeatSearch::Contains(row, SeatSearch::FoldAZ(typed)), found);
}

void TestSearch::step_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<int>("result");
    const QStringList rows{QStringLiteral("A1"), QStringLiteral("B1"), QStringLiteral("A2"),
                           QStringLiteral("C1")};
    // The remembered text decides where testing begins. When it differs from the folded typed
    // text, the search is new and starts at index 0 whatever is selected: with 3 selected, A1 at 0
    // is found.
    QTest::newRow("new search starts at the top") << rows << 3 << QStringLiteral("a") << QString() << 0;
    QTest::newRow("new search past the first row")
        << rows << 0 << QStringLiteral("c") << QStringLiteral("a") << 3;
    // The same text again goes on after the selected row: from 0 it passes B1 and stops at A2,
    // index 2.
    QTest::newRow("repeat goes on after the selected")
        << rows << 0 << QStringLiteral("a") << QStringLiteral("a") << 2;
    QTest::newRow("repeat wraps to the top") << rows << 2 << QStringLiteral("a") << QStringLiteral("a") << 0;
    QTest::newRow("capitals repeat the same text")
        << rows << 0 << QStringLiteral("A") << QStringLiteral("a") << 2;
    QTest::newRow("single match stays") << rows << 1 << QStringLiteral("b") << QStringLiteral("b") << 1;
    // On a repeat, -1 counts as if row 0 were selected: A1 is passed over and A2 at 2 is found.
    // The next table row shows that row 0 is still tested, after the others.
    QTest::newRow("repeat without selection starts after the first")
        << rows << -1 << QStringLiteral("a") << QStringLiteral("a") << 2;
    QTest::newRow("first row tested last on repeat")
        << rows << -1 << QStringLiteral("a1") << QStringLiteral("a1") << 0;
    // Without a match a valid selection stays, while -1 turns into 0, so a list with rows still
    // ends up with one selected.
    QTest::newRow("nothing found keeps the selection") << rows << 2 << QStringLiteral("z") << QString() << 2;
    QTest::newRow("nothing found selects the first") << rows << -1 << QStringLiteral("z") << QString() << 0;
    QTest::newRow("empty text finds nothing") << rows << 3 << QString() << QString() << 3;
    QTest::newRow("one row list") << QStringList{QStringLiteral("A1")} << -1 << QStringLiteral("a")
                                  << QString() << 0;
}

void TestSearch::step()
{
    QFETCH(QStringList, rows);
    QFETCH(int, selected);
    QFETCH(QString, typed);
    QFETCH(QString, remembered);
    QFETCH(int, result);
    QCOMPARE(SeatSearch::Step(rows, selected, typed, remembered), result);
    // Step stores the folded text even when nothing was found or the text was empty; the next call
    // compares against it to tell a repeat from a new search.
    QCOMPARE(remembered, SeatSearch::FoldAZ(typed));
}

void TestSearch::emptyListKeepsRememberedText()
{
    QString remembered = QStringLiteral("rossi");
    // With no rows the result is -1 and the remembered text is left alone, unlike a failed search
    // in a list that has rows.
    QCOMPARE(SeatSearch::Step({}, -1, QStringLiteral("verdi"), remembered), -1);
    QCOMPARE(remembered, QStringLiteral("rossi"));
}

void TestSearch::stepsThroughEveryMatchAndWraps()
{
    const QStringList rows{QStringLiteral("x"), QStringLiteral("Rossi"), QStringLiteral("y"),
                           QStringLiteral("ROSSI M."), QStringLiteral("z")};
    QString remembered;
    int selected = -1;
    QList<int> visited;
    // The first call is a new search, since nothing is remembered, and finds 1. The other three
    // are repeats from the returned index: 3, round to 1, then 3 again.
    for (int i = 0; i < 4; ++i) {
        selected = SeatSearch::Step(rows, selected, QStringLiteral("rossi"), remembered);
        visited << selected;
    }
    QCOMPARE(visited, (QList<int>{1, 3, 1, 3}));
}

void TestSearch::summary_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("booked");
    const QString booking =
        Rows::MakeBookingRow(QStringLiteral("A1"), QStringLiteral("Rossi"), QStringLiteral("1"));
    const QString freeRow = Rows::MakeBookingRow(QStringLiteral("A2"), QString(), QString());
    // Characters 53-82 blank, a telephone after them: still free.
    const QString phoneOnly =
        QStringLiteral("A3").leftJustified(89, QLatin1Char(' ')) + QStringLiteral("333");
    QTest::newRow("empty") << QStringList{} << 0 << 0;
    // Three forms of a free seat: the bare name, a row from MakeSeatRow, and a booking row whose
    // person is empty.
    QTest::newRow("free only") << QStringList{QStringLiteral("A1"), Rows::MakeSeatRow(QStringLiteral("A2")),
                                              freeRow}
                               << 3 << 0;
    // The padded booking and its trimmed form both count as booked. B1, the blank row and the row
    // with a telephone but no person are free, so 5 rows give 2 booked and 3 free.
    QTest::newRow("mixed") << QStringList{booking, QStringLiteral("B1"), Rows::Trim(booking), QString(),
                                          phoneOnly}
                           << 5 << 2;
}

void TestSearch::summary()
{
    QFETCH(QStringList, rows);
    QFETCH(int, total);
    QFETCH(int, booked);
    const SeatSummary summary = SeatSummary::Of(rows);
    QCOMPARE(summary.total, total);
    QCOMPARE(summary.booked, booked);
    QCOMPARE(summary.free, total - booked);
}

// The tally counts the loaded rows once and then only the rows written over;
// after every kind of change it says what a count of the whole list says.
void TestSearch::tallyFollowsTheList()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A failed save comes back as an empty optional, which the caller checks with QVERIFY. Its
    // type is spelled out because both returns of a lambda must have the same type to be deduced.
    const auto load = [&folder](int seats, int booked) {
        QStringList rows;
        for (int i = 0; i < seats; ++i)
            rows.append(Rows::MakeBookingRow(QStringLiteral("Posto %1").arg(i + 1),
                                             i < booked ? QStringLiteral("Persona %1").arg(i) : QString(),
                                             i < booked ? QStringLiteral("333") : QString()));
        const QString path = folder.filePath(QStringLiteral("Evento.eve"));
        if (!Rows::SaveRows(path, rows))
            return std::optional<RowList>();
        return Rows::LoadRows(path);
    };
    // replaceSelected writes over the selected row, so select has to come first. An empty person
    // frees the seat although a telephone is still passed.
    const auto book = [](RowList& list, int position, const QString& person) {
        list.select(position);
        list.replaceSelected(Rows::MakeBookingRowOnSeatOf(list.at(position), person, QStringLiteral("02")));
    };
    const auto same = [](const SeatSummary& a, const SeatSummary& b) {
        return a.total == b.total && a.booked == b.booked && a.free == b.free;
    };

    std::optional<RowList> list = load(20, 5);
    QVERIFY(list);
    SeatTally tally;
    // This first call gives the tally a count to start from; the edits below then test how it
    // follows changes.
    QVERIFY(same(tally.of(*list), SeatSummary::Of(*list)));
    QCOMPARE(tally.of(*list).booked, 5);
    book(*list, 10, QStringLiteral("Rossi"));      // a free seat booked
    book(*list, 2, QString());                     // a booked seat freed
    book(*list, 3, QStringLiteral("Bianchi"));     // a booked seat booked anew
    book(*list, 10, QString::fromUtf8("Ω Verdi")); // outside the code page
    QVERIFY(same(tally.of(*list), SeatSummary::Of(*list)));
    // From 5, booking row 10 adds one and freeing row 2 takes one away; booking rows 3 and 10 anew
    // changes nothing, so 5 again.
    QCOMPARE(tally.of(*list).booked, 5);
    book(*list, 10, QString());
    QCOMPARE(tally.of(*list).booked, 4);
    // Inserting at 0 moves the old rows down by one, and the new row is booked, so the count goes
    // from 4 to 5.
    list->insert(0, Rows::MakeBookingRow(QStringLiteral("Posto 0"), QStringLiteral("Neri"), QString()));
    QVERIFY(same(tally.of(*list), SeatSummary::Of(*list)));
    QCOMPARE(tally.of(*list).booked, 5);
    // Another list loaded in its place: counted afresh.
    std::optional<RowList> other = load(7, 7);
    QVERIFY(other);
    QCOMPARE(tally.of(*other).booked, 7);
    book(*other, 0, QString());
    QVERIFY(same(tally.of(*other), SeatSummary::Of(*other)));
    // After forget the count has to come from the list again: 7 booked less the one freed is 6.
    tally.forget();
    QCOMPARE(tally.of(*other).booked, 6);
    // A list that is no file's content is counted whole.
    const RowList typed(
        QStringList{Rows::MakeBookingRow(QStringLiteral("A"), QStringLiteral("B"), QString())});
    QCOMPARE(tally.of(typed).booked, 1);
}

// Runs the slots without creating an application object. The moc file is included here because the
// Q_OBJECT class is defined in a source file, not in a header.
QTEST_APPLESS_MAIN(TestSearch)
#include "tst_search.moc"
