/*
 * Pins down the fixed columns of a seat row and a booking row: how fields are trimmed, padded,
 * cut, joined, split again and read as booked or free. A booking row is 50 characters of seat, 2
 * blanks, 30 of person, the 7 of "  Tel. " and 30 of phone, 119 in all. Expected rows are spelled
 * out blank by blank, so a column that shifts fails the comparison. One test also takes rows
 * through a saved file, and the last covers the program folder and its override.
 */
#include "core/rows/Rows.h"
#include "support/ListFiles.h"

#include <QTemporaryDir>
#include <QTest>

class TestRows : public QObject {
    Q_OBJECT
private slots:
    void trim_data();
    void trim();
    void fit_data();
    void fit();
    void makeBookingRow_data();
    void makeBookingRow();
    void splitBookingRow_data();
    void splitBookingRow();
    void isBooked_data();
    void isBooked();
    void controlCharactersInsideFieldsBecomeSpaces_data();
    void controlCharactersInsideFieldsBecomeSpaces();
    void programFolder();
};

static QString spaces(int n)
{
    return QString(n, QLatin1Char(' '));
}

void TestRows::trim_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("spaces") << QStringLiteral("  Posto 7 ") << QStringLiteral("Posto 7");
    // The literal is broken after \x01 because a hex escape takes in every hex digit that follows;
    // joined, the A and the 1 would become part of it.
    QTest::newRow("controls") << QStringLiteral("\t\r\n\x01"
                                                "A1\x1f\x0b")
                              << QStringLiteral("A1");
    // Only the ends are trimmed; a tab between two letters stays a tab.
    QTest::newRow("inner kept") << QStringLiteral(" a \t b ") << QStringLiteral("a \t b");
    // QString::trimmed would take U+00A0 off, so it cannot stand in for Trim.
    QTest::newRow("no-break space stays")
        << QStringLiteral("\u00A0x\u00A0") << QStringLiteral("\u00A0x\u00A0");
    QTest::newRow("only blanks") << QStringLiteral(" \t\r\n") << QString();
    // A NUL at the start is trimmed like a blank and does not end the text.
    QTest::newRow("nul") << QString(QChar(0)) + QStringLiteral("b") << QStringLiteral("b");
    QTest::newRow("empty") << QString() << QString();
}

void TestRows::trim()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(Rows::Trim(text), expected);
}

void TestRows::fit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    // "Posto 7" has 7 characters once trimmed, so 43 blanks fill the 50.
    QTest::newRow("padded") << QStringLiteral("  Posto 7 ") << 50 << QStringLiteral("Posto 7") + spaces(43);
    const QString sixty = QString(60, QLatin1Char('x'));
    QTest::newRow("cut") << sixty << 50 << sixty.left(50);
    QTest::newRow("exact") << QString(30, QLatin1Char('p')) << 30 << QString(30, QLatin1Char('p'));
    QTest::newRow("empty") << QString() << 30 << spaces(30);
    // Trimming comes before cutting. Cut first, the three leading blanks would use up the whole
    // width and nothing of the text would be left.
    QTest::newRow("cut after trim") << QStringLiteral("   abcdef") << 3 << QStringLiteral("abc");
}

void TestRows::fit()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, expected);
    const QString fitted = Rows::Fit(text, width);
    QCOMPARE(fitted, expected);
    // Whatever the text, the result has the full width; the columns after it depend on that.
    QCOMPARE(fitted.size(), width);
}

void TestRows::makeBookingRow_data()
{
    QTest::addColumn<QString>("seat");
    QTest::addColumn<QString>("person");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("expected");
    // The label stays when the phone is empty: 2 + 48 for the seat, 2 between, 5 + 25 for the
    // person, 7 for the label and 30 blanks.
    QTest::newRow("booking without phone")
        << QStringLiteral("A1") << QStringLiteral("Rossi") << QString()
        << QStringLiteral("A1") + spaces(48) + spaces(2) + QStringLiteral("Rossi") + spaces(25) +
               QStringLiteral("  Tel. ") + spaces(30);
    QTest::newRow("booking with phone")
        << QStringLiteral(" B2 ") << QStringLiteral(" Bianchi Anna ") << QStringLiteral(" 333 1234567 ")
        << QStringLiteral("B2") + spaces(48) + spaces(2) + QStringLiteral("Bianchi Anna") + spaces(18) +
               QStringLiteral("  Tel. ") + QStringLiteral("333 1234567") + spaces(19);
    // Without a person the label goes too. The 69 blanks are 2 + 30 + 7 + 30, so a free row is as
    // long as a booked one.
    QTest::newRow("blank person gives the free row, phone dropped")
        << QStringLiteral("C3") << QStringLiteral("   ") << QStringLiteral("0612345")
        << QStringLiteral("C3") + spaces(48) + spaces(69);
    // U+0085, U+009F and DEL count as nothing written, so a name made of them books no seat.
    QTest::newRow("person made only of control characters gives the free row")
        << QStringLiteral("C4") << QStringLiteral("\u0085\u009F\x7F") << QStringLiteral("0612345")
        << QStringLiteral("C4") + spaces(48) + spaces(69);
    const QString seat50 = QString(50, QLatin1Char('S'));
    const QString person30 = QString(30, QLatin1Char('P'));
    const QString phone30 = QString(30, QLatin1Char('9'));
    // Each field fills its column to the last character, so nothing may be cut and no padding is
    // added.
    QTest::newRow("full fields") << seat50 << person30 << phone30
                                 << seat50 + spaces(2) + person30 + QStringLiteral("  Tel. ") + phone30;
    // With person and phone empty, a booking row is the seat row followed by blanks.
    QTest::newRow("seat row shape") << QStringLiteral("Posto 1") << QString() << QString()
                                    << Rows::MakeSeatRow(QStringLiteral("Posto 1")) + spaces(69);
}

void TestRows::makeBookingRow()
{
    QFETCH(QString, seat);
    QFETCH(QString, person);
    QFETCH(QString, phone);
    QFETCH(QString, expected);
    const QString row = Rows::MakeBookingRow(seat, person, phone);
    QCOMPARE(row, expected);
    QCOMPARE(row.size(), Rows::BookingRowWidth);
}

void TestRows::splitBookingRow_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("seat");
    QTest::addColumn<QString>("person");
    QTest::addColumn<QString>("phone");
    // A row that ends before the person and phone columns gives empty fields for them.
    QTest::newRow("bare seat") << QStringLiteral("B12") << QStringLiteral("B12") << QString() << QString();
    QTest::newRow("empty row") << QString() << QString() << QString() << QString();
    const QString booked = Rows::MakeBookingRow(QStringLiteral("Fila 3 posto 12"),
                                                QStringLiteral("Maria Rossi"), QStringLiteral("+39 06 1234"));
    QTest::newRow("built booking") << booked << QStringLiteral("Fila 3 posto 12")
                                   << QStringLiteral("Maria Rossi") << QStringLiteral("+39 06 1234");
    // Loading trims a row, so the phone's padding is gone: this one has 89 + 11 = 100 characters
    // instead of 119 and must still split into the same fields.
    QTest::newRow("loaded booking (trimmed)")
        << Rows::Trim(booked) << QStringLiteral("Fila 3 posto 12") << QStringLiteral("Maria Rossi")
        << QStringLiteral("+39 06 1234");
    // With the phone blank, trimming also takes the last character of the label and leaves a row
    // of 88. What remains of the label must not turn up as a phone.
    QTest::newRow("loaded booking without phone")
        << Rows::Trim(Rows::MakeBookingRow(QStringLiteral("A1"), QStringLiteral("Rossi"), QString()))
        << QStringLiteral("A1") << QStringLiteral("Rossi") << QString();
    // The column decides, not the word: "Tel. 5" stands in the first 50 characters and is
    // therefore the seat.
    QTest::newRow("name with Tel. inside is not parsed")
        << QStringLiteral("Tel. 5") << QStringLiteral("Tel. 5") << QString() << QString();
    // 2 + 87 puts the phone at index 89, right after the place of the label. It is read even
    // though the person's column is blank.
    QTest::newRow("phone without person") << QStringLiteral("A1") + spaces(87) + QStringLiteral("555")
                                          << QStringLiteral("A1") << QString() << QStringLiteral("555");
}

void TestRows::splitBookingRow()
{
    QFETCH(QString, row);
    QFETCH(QString, seat);
    QFETCH(QString, person);
    QFETCH(QString, phone);
    const Rows::BookingFields fields = Rows::SplitBookingRow(row);
    QCOMPARE(fields.seat, seat);
    QCOMPARE(fields.person, person);
    QCOMPARE(fields.phone, phone);
    // A row is booked exactly when its person field is not empty, so both functions must read the
    // same columns.
    QCOMPARE(Rows::IsBooked(row), !person.isEmpty());
}

void TestRows::isBooked_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("booked");
    QTest::newRow("short row") << QStringLiteral("Posto 1") << false;
    QTest::newRow("seat row 50") << Rows::MakeSeatRow(QStringLiteral("Posto 1")) << false;
    // The phone given here is dropped because there is no person, which leaves the row blank after
    // the seat.
    QTest::newRow("free row 119") << Rows::MakeBookingRow(QStringLiteral("X"), QString(), QStringLiteral("1"))
                                  << false;
    QTest::newRow("booked row") << Rows::MakeBookingRow(QStringLiteral("X"), QStringLiteral("Y"), QString())
                                << true;
    // The names count columns from 1: the person takes columns 53 to 82, which are indexes 52 to
    // 81. A single letter at the first of them is enough.
    QTest::newRow("person at 53 only") << spaces(52) + QStringLiteral("Z") << true;
    // The label and the phone start at column 83 and do not book a seat by themselves.
    QTest::newRow("text past 82 only") << spaces(82) + QStringLiteral("  Tel. 123") << false;
    // Columns 51 and 52 are the gap between seat and person; text there is no person.
    QTest::newRow("text at 51-52 only") << spaces(50) + QStringLiteral("ab") << false;
}

void TestRows::isBooked()
{
    QFETCH(QString, row);
    QFETCH(bool, booked);
    QCOMPARE(Rows::IsBooked(row), booked);
}

// A CR, LF or NUL pasted into a field must not split the row, or end the
// file, when the list is saved and loaded again.
void TestRows::controlCharactersInsideFieldsBecomeSpaces_data()
{
    // The three texts as typed come first, then the three fields expected back.
    QTest::addColumn<QString>("seat");
    QTest::addColumn<QString>("person");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("seatField");
    QTest::addColumn<QString>("personField");
    QTest::addColumn<QString>("phoneField");
    const QString nul(QChar(0));
    // Each control character becomes one space, so CR LF leaves two between the names.
    QTest::newRow("CR LF in the person")
        << QStringLiteral("A1") << QStringLiteral("Rossi\r\nMario") << QStringLiteral("555")
        << QStringLiteral("A1") << QStringLiteral("Rossi  Mario") << QStringLiteral("555");
    QTest::newRow("LF in the seat") << QStringLiteral("Fila\n3") << QStringLiteral("Bianchi") << QString()
                                    << QStringLiteral("Fila 3") << QStringLiteral("Bianchi") << QString();
    QTest::newRow("lone CR in the seat") << QStringLiteral("Fila\r3") << QString() << QString()
                                         << QStringLiteral("Fila 3") << QString() << QString();
    QTest::newRow("NUL in the phone")
        << QStringLiteral("B2") << QStringLiteral("Verdi")
        << QStringLiteral("555") + nul + QStringLiteral("123") << QStringLiteral("B2")
        << QStringLiteral("Verdi") << QStringLiteral("555 123");
    // The literal is broken after \x7F, since the d that follows is a hex digit and would be taken
    // into the escape.
    QTest::newRow("tab, DEL and a C1 control") << QStringLiteral("a\tb")
                                               << QStringLiteral("c\x7F"
                                                                 "d\u0085e")
                                               << QStringLiteral("1\u009F2") << QStringLiteral("a b")
                                               << QStringLiteral("c d e") << QStringLiteral("1 2");
    QTest::newRow("controls at the ends are trimmed")
        << QStringLiteral("\r\nC3\r\n") << nul + QStringLiteral("Neri") + nul << QStringLiteral("\n7\n")
        << QStringLiteral("C3") << QStringLiteral("Neri") << QStringLiteral("7");
    // At the ends of a field C1 controls leave nothing behind, not even a space.
    QTest::newRow("C1 controls at the ends are taken off")
        << QStringLiteral("\u009BE5\u0085") << QStringLiteral("\u0090Bruni") << QStringLiteral("8\u009C")
        << QStringLiteral("E5") << QStringLiteral("Bruni") << QStringLiteral("8");
    QTest::newRow("no-break space stays")
        << QStringLiteral("D4") << QStringLiteral("de\u00A0Luca") << QString() << QStringLiteral("D4")
        << QStringLiteral("de\u00A0Luca") << QString();
    // The line feed is the 50th character, so it falls just inside the seat column, while the X is
    // cut. It turns into a blank, which is trimmed when the row is split, and 49 letters come
    // back.
    QTest::newRow("control where the seat is cut")
        << QString(49, QLatin1Char('s')) + QStringLiteral("\nX") << QStringLiteral("Gialli") << QString()
        << QString(49, QLatin1Char('s')) << QStringLiteral("Gialli") << QString();
}

void TestRows::controlCharactersInsideFieldsBecomeSpaces()
{
    QFETCH(QString, seat);
    QFETCH(QString, person);
    QFETCH(QString, phone);
    QFETCH(QString, seatField);
    QFETCH(QString, personField);
    QFETCH(QString, phoneField);
    const QString bookingRow = Rows::MakeBookingRow(seat, person, phone);
    // The seat row is built from the same seat text, so that both ways of building a row are held
    // to the same replacement.
    const QString seatRow = Rows::MakeSeatRow(seat);
    QCOMPARE(bookingRow.size(), Rows::BookingRowWidth);
    QCOMPARE(seatRow.size(), Rows::SeatWidth);
    QCOMPARE(Rows::Trim(seatRow), seatField);
    const Rows::BookingFields built = Rows::SplitBookingRow(bookingRow);
    QCOMPARE(built.seat, seatField);
    QCOMPARE(built.person, personField);
    QCOMPARE(built.phone, phoneField);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("evento.eve"));
    // "Z9" goes last as a marker: if a control character had split a row or ended the file early,
    // the count would not be 3 or "Z9" would not be at index 2.
    QVERIFY(Rows::SaveRows(path, {bookingRow, seatRow, QStringLiteral("Z9")}));
    const auto loaded = LoadedRows(path);
    QVERIFY(loaded);
    QCOMPARE(loaded->size(), 3);
    const Rows::BookingFields back = Rows::SplitBookingRow(loaded->at(0));
    QCOMPARE(back.seat, seatField);
    QCOMPARE(back.person, personField);
    QCOMPARE(back.phone, phoneField);
    // Loading trims the padded seat row down to the bare seat.
    QCOMPARE(loaded->at(1), seatField);
    QCOMPARE(loaded->at(2), QStringLiteral("Z9"));
}

void TestRows::programFolder()
{
    QVERIFY(Rows::ProgramFolder().endsWith(QLatin1Char('/')));
    QCOMPARE(Rows::ProgramFolder(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    // The folder is given without a slash at the end, and ProgramFolder adds it.
    Rows::SetProgramFolderForTesting(QStringLiteral("/tmp/velmora-folder"));
    QCOMPARE(Rows::ProgramFolder(), QStringLiteral("/tmp/velmora-folder/"));
    // The override lasts beyond the call that set it. A null string takes it away again, and the
    // application's own folder comes back.
    Rows::SetProgramFolderForTesting(QString());
    QCOMPARE(Rows::ProgramFolder(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}

// Creates a QCoreApplication without a GUI; applicationDirPath needs one to exist.
QTEST_GUILESS_MAIN(TestRows)
#include "tst_rows.moc"
