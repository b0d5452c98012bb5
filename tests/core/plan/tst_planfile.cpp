/*
 * Checks the text format of seat plans in both directions: exact bytes for a known plan, write and
 * read round trips, and what the parser keeps and reports when the input is damaged. Plans and
 * problems are turned into plain text by the helpers, so the tables can state expected results as
 * strings and a failed comparison can be read. The last tests push past the size limits and feed
 * in pseudo-random bytes, where the check is that whatever was parsed survives another write and
 * read.
 */
#include "core/plan/PlanFile.h"
#include "core/plan/PlanLayouts.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A plan as text, one row a line: "label|cell cell ...", a seat "[name]",
// a mark "(words)", an empty cell ".".
QString Drawn(const SeatPlan& plan)
{
    // Closing brackets are not doubled here as they are in the file, so a seat named "]" is drawn
    // "[]]". A plan without rows gives an empty string.
    QStringList lines;
    for (int r = 0; r < plan.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < plan.columnCount(); ++c) {
            const SeatPlan::Cell& cell = plan.at(r, c);
            switch (cell.kind) {
            case SeatPlan::CellKind::Seat:
                cells.append(u"["_s + cell.text + u"]"_s);
                break;
            case SeatPlan::CellKind::Mark:
                cells.append(u"("_s + cell.text + u")"_s);
                break;
            case SeatPlan::CellKind::Empty:
                cells.append(u"."_s);
                break;
            }
        }
        lines.append(plan.label(r) + u"|"_s + cells.join(u' '));
    }
    return lines.join(u'\n');
}

// Problems as text, one a line: "line: kind", then the figure and the text
// the problem names when it names them ("2: long name 50 xxx").
QString Told(const QList<PlanFile::Problem>& problems)
{
    using Kind = PlanFile::Problem::Kind;
    const auto kindOf = [](Kind kind) {
        switch (kind) {
        case Kind::UnclosedName:
            return u"unclosed name"_s;
        case Kind::UnclosedMark:
            return u"unclosed mark"_s;
        case Kind::LongName:
            return u"long name"_s;
        case Kind::TooManyCells:
            return u"too many cells"_s;
        case Kind::TextAfterNul:
            return u"text after a NUL"_s;
        case Kind::OtherVersion:
            return u"other version"_s;
        case Kind::NoHeader:
            return u"no header"_s;
        case Kind::TooManyRows:
            return u"too many rows"_s;
        case Kind::More:
            return u"more"_s;
        }
        return QString();
    };
    QStringList lines;
    for (const PlanFile::Problem& problem : problems) {
        QString line = u"%1: "_s.arg(problem.line) + kindOf(problem.kind);
        if (problem.figure != 0)
            line += u" "_s + QString::number(problem.figure);
        if (!problem.text.isEmpty())
            line += u" "_s + problem.text;
        lines.append(line);
    }
    return lines.join(u'\n');
}

QByteArray Lines(const QList<QByteArray>& lines)
{
    QByteArray bytes;
    for (const QByteArray& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

// Gathers the awkward cases in one plan: brackets inside names and marks, accented and euro
// characters, a tab, a row without a label and a column empty all the way down.
SeatPlan Sample()
{
    SeatPlan plan(3, 4);
    plan.setLabel(0, u"Palco"_s);
    plan.set({0, 1}, SeatPlan::Cell::Mark(u"Regia (audio)"_s));
    plan.setLabel(1, u"A"_s);
    plan.set({1, 0}, SeatPlan::Cell::Seat(u"Poltrona [1]"_s));
    plan.set({1, 1}, SeatPlan::Cell::Seat(u"Caffè €2"_s));
    plan.set({1, 3}, SeatPlan::Cell::Seat(u"A.4"_s));
    plan.set({2, 0}, SeatPlan::Cell::Seat(u"]]"_s));
    plan.set({2, 3}, SeatPlan::Cell::Seat(u"Posto\t9"_s));
    return plan;
}

} // namespace

class TestPlanFile : public QObject {
    Q_OBJECT
private slots:
    void writtenAsDescribed()
    {
        // A closing bracket inside a text is doubled before the final one, so "]]" becomes "[" and
        // five "]". Cells are padded to line up by column. è and € take one byte here, E8 and 80;
        // the literal is split after \x80 because the 2 that follows would be read as another hex
        // digit.
        QCOMPARE(PlanFile::Write(Sample()),
                 Lines({"Pianta Velmora 1", "Palco | .               (Regia (audio))) . .",
                        "A     | [Poltrona [1]]] [Caff\xE8 \x80"
                        "2]       . [A.4]",
                        "      | []]]]]          .                . [Posto\t9]"}));
        QCOMPARE(PlanFile::Write(SeatPlan()), QByteArray("Pianta Velmora 1\r\n"));
    }

    void readBackByteForByte_data()
    {
        QTest::addColumn<SeatPlan>("plan");
        QTest::newRow("every kind of cell") << Sample();
        QTest::newRow("coach of 53") << PlanLayouts::Coach(12, {});
        QStringList seats;
        // 600 names, one for each place of a hall of 20 by 30.
        for (int i = 1; i <= 600; ++i)
            seats.append(u"Posto %1"_s.arg(i));
        QTest::newRow("hall 20 x 30") << PlanLayouts::Hall(20, 30, 2, seats);
        QTest::newRow("one empty cell") << SeatPlan(1, 1);
        QTest::newRow("no plan") << SeatPlan();
    }
    void readBackByteForByte()
    {
        QFETCH(SeatPlan, plan);
        const QByteArray bytes = PlanFile::Write(plan);
        const PlanFile::Read read = PlanFile::Parse(bytes);
        QCOMPARE(Told(read.problems), QString());
        // The drawings are compared before the plans themselves because a mismatch then prints
        // both texts, while the equality check below only reports that it failed.
        QCOMPARE(Drawn(read.plan), Drawn(plan));
        QVERIFY(read.plan == plan);
        QCOMPARE(PlanFile::Write(read.plan), bytes);
    }

    // Whatever a file holds, reading it ends: what makes a plan is taken, and
    // the rest is told by line.
    void damagedOrHostileFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("problems");
        const QByteArray head = "Pianta Velmora 1\r\n";
        QTest::newRow("empty file") << QByteArray() << QString() << QString();
        QTest::newRow("header only") << head << QString() << QString();
        // Without a header the first line is still read as a row, so nothing is lost but the
        // problem is told.
        QTest::newRow("no header") << QByteArray("A | [A1] [A2]\r\n") << u"A|[A1] [A2]"_s
                                   << u"1: no header"_s;
        // The header is recognised in lower case too; a different version number is reported as
        // the figure and the rows are taken all the same.
        QTest::newRow("another version")
            << QByteArray("pianta velmora 2\r\n| [1]\r\n") << u"|[1]"_s << u"1: other version 2"_s;
        // An unclosed name ends with its line and is kept as a seat, and the next line is read
        // normally.
        QTest::newRow("name not closed") << head + "A | [A1] [A2\r\nB | [B1]\r\n"
                                         << u"A|[A1]\nB|[B1]"_s << u"2: unclosed name"_s;
        // Unlike a name, an unclosed mark is dropped, and it takes the rest of its line with it:
        // [1] does not become a seat.
        QTest::newRow("mark not closed") << head + "| (Autista [1]\r\n| [2]\r\n"
                                         << u"|.\n|[2]"_s << u"2: unclosed mark"_s;
        QTest::newRow("bare names and dots") << head + "1 | A1 . A2\r\n" << u"1|[A1] . [A2]"_s << QString();
        QTest::newRow("ragged rows") << head + "| [1]\r\n| [2] [3] [4]\r\n"
                                     << u"|[1] . .\n|[2] [3] [4]"_s << QString();
        QTest::newRow("line ends of every kind")
            << QByteArray("Pianta Velmora 1\n| [1]\r| [2]\r\n| [3]") << u"|[1]\n|[2]\n|[3]"_s << QString();
        // A blank line between rows counts as an empty row, while those at the end add none.
        QTest::newRow("blank lines inside and at the end") << head + "| [1]\r\n\r\n| [2]\r\n\r\n\r\n"
                                                           << u"|[1]\n|.\n|[2]"_s << QString();
        // The bar parts label from cells only outside brackets; here it belongs to the name and
        // the label stays empty.
        QTest::newRow("a bar inside the first name") << head + "[A|B] [C]\r\n"
                                                     << u"|[A|B] [C]"_s << QString();
        QTest::newRow("doubled brackets") << head + "| [a]]b] (c))d) []]]\r\n"
                                          << u"|[a]b] (c)d) []]"_s << QString();
        QTest::newRow("empty brackets are empty cells") << head + "| [] () [   ]\r\n"
                                                        << u"|. . ."_s << QString();
        QTest::newRow("UTF-8 with its mark")
            << QByteArray("\xEF\xBB\xBFPianta Velmora 1\r\n| [Caff\xC3\xA8]\r\n") << u"|[Caffè]"_s
            << QString();
        // The length is given because the text is full of NULs, at which a plain C string would
        // end: 2 bytes of mark and 23 characters of 2 bytes make 48. In \0001 the escape takes
        // three octal digits, leaving the character 1.
        QTest::newRow("UTF-16 with its mark")
            << QByteArray(
                   "\xFF\xFEP\0i\0a\0n\0t\0a\0 \0V\0e\0l\0m\0o\0r\0a\0 \0001\0\r\0\n\0|\0 \0[\0\xE8\0]\0", 48)
            << u"|[è]"_s << QString();
        // Reading stops at the NUL, so the row [3] behind it is not taken.
        QTest::newRow("NUL then more") << head + "| [1]\r\n| [2]" + QByteArray(1, '\0') + "| [3]\r\n"
                                       << u"|[1]\n|[2]"_s << u"3: text after a NUL"_s;
        QTest::newRow("NULs only at the end")
            << head + "| [1]\r\n" + QByteArray(8, '\0') << u"|[1]"_s << QString();
        // The long name leaves an empty cell rather than closing the gap, so [ok] keeps its
        // column. The figure is the limit, not the length of 51.
        QTest::newRow("name over 50 characters") << head + "| [" + QByteArray(51, 'x') + "] [ok]\r\n"
                                                 << u"|. [ok]"_s << u"2: long name 50 xxxxxxxxxxxxxxxxxxxx"_s;
        // A label is cut to 12 characters without a problem being told, unlike a name that is too
        // long.
        QTest::newRow("label too long is cut") << head + "Fila lunghissima | [1]\r\n"
                                               << u"Fila lunghis|[1]"_s << QString();
        // Six cells too many, [last] among them, are dropped and told as one problem.
        QByteArray wide = head + "|";
        for (int i = 0; i < SeatPlan::MaxColumns + 5; ++i)
            wide += " .";
        wide += " [last]\r\n";
        QTest::newRow("more cells than a row may have")
            << wide << u"|"_s + QStringList(SeatPlan::MaxColumns, u"."_s).join(u' ')
            << u"2: too many cells 1000"_s;
    }
    void damagedOrHostileFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, plan);
        QFETCH(QString, problems);
        const PlanFile::Read read = PlanFile::Parse(bytes);
        QCOMPARE(Drawn(read.plan), plan);
        QCOMPARE(Told(read.problems), problems);
    }

    void tooManyRowsAndProblemsAreCut()
    {
        QByteArray tall = "Pianta Velmora 1\r\n";
        // Each line holds a good seat and an unclosed, empty name, so it yields both a row and a
        // problem. Numbering starts at 0, so the last row kept is named 999.
        for (int i = 0; i < SeatPlan::MaxRows + 3; ++i)
            tall += "| [" + QByteArray::number(i) + "] [\r\n";
        const PlanFile::Read read = PlanFile::Parse(tall);
        QCOMPARE(read.plan.rowCount(), SeatPlan::MaxRows);
        QCOMPARE(read.plan.at(SeatPlan::MaxRows - 1, 0).text, u"999"_s);
        QCOMPARE(read.problems.size(), PlanFile::MaxProblems);
        QCOMPARE(read.problems.first(), (PlanFile::Problem{2, PlanFile::Problem::Kind::UnclosedName, 0, {}}));
        // 1000 unclosed names and the rows beyond the limit: 19 kept, the rest counted.
        QCOMPARE(read.problems.last(), (PlanFile::Problem{0, PlanFile::Problem::Kind::More, 1001 - 19, {}}));
    }

    // Random bytes never crash the reader nor make a plan past its limits,
    // and what it makes is written and read back the same.
    void randomBytes()
    {
        // The fixed seed makes the same bytes come up on each run, so a failure can be repeated.
        QRandomGenerator random(38);
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes(int(random.bounded(2000)), Qt::Uninitialized);
            // The literal has 14 characters, so index 14 picks its closing NUL and the mix
            // includes NULs as well.
            for (char& b : bytes)
                b = "[]() .|\r\nAa\x80\xE8\t"[random.bounded(15)];
            // A third of the rounds start with a proper header; the others mostly go through the
            // path without one.
            if (round % 3 == 0)
                bytes.prepend("Pianta Velmora 1\r\n");
            const PlanFile::Read read = PlanFile::Parse(bytes);
            QVERIFY(read.plan.rowCount() <= SeatPlan::MaxRows);
            QVERIFY(read.plan.columnCount() <= SeatPlan::MaxColumns);
            QVERIFY(read.problems.size() <= PlanFile::MaxProblems);
            // The random bytes need not match what is written, since reading drops or tidies parts
            // of them. Only the written form has to be stable: it must parse without problems and
            // be written again unchanged.
            const QByteArray written = PlanFile::Write(read.plan);
            const PlanFile::Read again = PlanFile::Parse(written);
            QVERIFY2(again.problems.isEmpty(), qPrintable(Told(again.problems)));
            QCOMPARE(PlanFile::Write(again.plan), written);
        }
    }
};

QTEST_GUILESS_MAIN(TestPlanFile)
#include "tst_planfile.moc"
