/*
 * Drives the seat-numbering dialog through the seat configuration screen and checks which keys its
 * field takes, what applying does and when the old list survives. A test opens the screen through
 * SeatFixture, with a list file written first where old rows matter, and queues what is to happen
 * in the dialog before it clicks btnNumera, since that click opens it. Handlers that look inside
 * the dialog copy what they see into locals of the test, and these are compared after the click
 * has returned. The clipboard is shared by the whole application, so tests that depend on it set
 * it themselves.
 */
#include "SeatScreenDriver.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace SeatScreen;

namespace {
const QString SeatList = QStringLiteral("Elenco_Posti.lst");
const QString NoTotal =
    QStringLiteral("Attenzione: non è stato indicato il numero totale dei posti da aggiungere.");
// None of these looks like a numbered row ("Posto n"), so rows that survived cannot be confused
// with rows that were built anew.
const QStringList OldRows{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3")};

// One key press of a table row. The default modifier lets a plain key be written as {Qt::Key_2}.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
} // namespace

// Makes the list known to Qt's type system for addColumn and QFETCH. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Key>)

/// The numbered-seats dialog: its key filter, its exit rule and the list it
/// builds, which never replaces the old rows with nothing.
class TestNumeraPosti : public QObject {
    Q_OBJECT
private slots:
    void numberingReplacesList_data();
    void numberingReplacesList();
    void keyFilter_data();
    void keyFilter();
    void refusedTextKeepsList_data();
    void refusedTextKeepsList();
    void emptyFieldPressedWithoutLeavingIt();
    void enterMovesToApplyThenApplies();
};

void TestNumeraPosti::numberingReplacesList_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("total");
    QTest::newRow("one") << QStringLiteral("1") << 1;
    QTest::newRow("nine hundred ninety-nine") << QStringLiteral("999") << 999;
    // The last row must read "Posto 7", not "Posto 007".
    QTest::newRow("leading zeros count by value") << QStringLiteral("007") << 7;
    QTest::newRow("zeros only become 1 on leaving") << QStringLiteral("000") << 1;
    QTest::newRow("empty field becomes 1 on leaving") << QString() << 1;
}

void TestNumeraPosti::numberingReplacesList()
{
    QFETCH(QString, typed);
    QFETCH(int, total);
    SeatFixture fx;
    fx.writeFile(SeatList, ListFile(OldRows));
    TfrmConfigura_Posti* screen = fx.open();
    // A row is selected first, so that the -1 checked at the end shows that numbering cleared the
    // selection.
    ClickRow(screen->lstRecords, 1);
    TypeAndClick(typed, "btnApplica");
    Click(screen, "btnNumera");
    QCOMPARE(Modal::Seam::opened(), QList<QString>{QStringLiteral("frmNumera_Posti")});
    const QStringList rows = ShownRows(screen);
    QCOMPARE(rows.size(), total);
    // "Posto 1" has 7 characters and 43 spaces bring it to 50. The width is spelled out here
    // rather than taken from Padded, so the two check each other.
    QCOMPARE(rows.constFirst(), QStringLiteral("Posto 1") + QString(43, QLatin1Char(' ')));
    const QString last = QStringLiteral("Posto ") + QString::number(total);
    QCOMPARE(rows.constLast(), Padded(last));
    QCOMPARE(Selected(screen), -1);
    QVERIFY(ScreenFixture::messages().isEmpty());
}

void TestNumeraPosti::keyFilter_data()
{
    QTest::addColumn<QList<Key>>("keys");
    QTest::addColumn<QString>("text");
    // The field opens holding "1" with the cursor after it.
    QTest::newRow("digits") << QList<Key>{{Qt::Key_2}, {Qt::Key_5}} << QStringLiteral("125");
    // "1", 2 and 3 fill the three places, and the 4 is dropped.
    QTest::newRow("a fourth digit cannot be typed")
        << QList<Key>{{Qt::Key_2}, {Qt::Key_3}, {Qt::Key_4}} << QStringLiteral("123");
    QTest::newRow("keypad digits") << QList<Key>{{Qt::Key_7, Qt::KeypadModifier}} << QStringLiteral("17");
    QTest::newRow("letter, minus and space ignored")
        << QList<Key>{{Qt::Key_A}, {Qt::Key_Minus}, {Qt::Key_Space}, {Qt::Key_Plus}} << QStringLiteral("1");
    QTest::newRow("Backspace and digits")
        << QList<Key>{{Qt::Key_Backspace}, {Qt::Key_4}} << QStringLiteral("4");
    QTest::newRow("Left, then a digit before")
        << QList<Key>{{Qt::Key_Left}, {Qt::Key_9}} << QStringLiteral("91");
    // "12" with the cursor moved left twice stands before the 1; Delete leaves "2", Right passes
    // it and 8 gives "28".
    QTest::newRow("Left, Delete, Right") << QList<Key>{{Qt::Key_2},      {Qt::Key_Left},  {Qt::Key_Left},
                                                       {Qt::Key_Delete}, {Qt::Key_Right}, {Qt::Key_8}}
                                         << QStringLiteral("28");
    // Had Home worked, the 5 would land before the 1 and give "51".
    QTest::newRow("Home, End, Up, Down ignored")
        << QList<Key>{{Qt::Key_Home}, {Qt::Key_5}, {Qt::Key_Up}, {Qt::Key_Down}, {Qt::Key_End}}
        << QStringLiteral("15");
    // The clipboard holds "ab" in this test, so a paste that got through would show in the text.
    QTest::newRow("paste shortcuts ignored")
        << QList<Key>{{Qt::Key_V, Qt::ControlModifier}, {Qt::Key_Insert, Qt::ShiftModifier}}
        << QStringLiteral("1");
    // Had select-all worked, the 3 would replace the text and leave "3" instead of "13".
    QTest::newRow("select all and cut ignored")
        << QList<Key>{{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_X, Qt::ControlModifier}, {Qt::Key_3}}
        << QStringLiteral("13");
}

void TestNumeraPosti::keyFilter()
{
    QFETCH(QList<Key>, keys);
    QFETCH(QString, text);
    SeatFixture fx;
    TfrmConfigura_Posti* screen = fx.open();
    QGuiApplication::clipboard()->setText(QStringLiteral("ab"));
    // Stays null until the handler has sent the keys. The expected texts are never empty, so a
    // handler that did not run cannot pass.
    QString shown;
    Modal::Seam::push([&](QDialog& dialog) {
        auto* field = child<QLineEdit>(&dialog, "txtNomePosto");
        QCOMPARE(field->text(), QStringLiteral("1"));
        QCOMPARE(dialog.focusWidget(), field);
        // Puts the cursor after the "1" without selecting; with a selection left, the first digit
        // would replace the "1".
        field->end(false);
        for (const Key& key : keys)
            QTest::keyClick(field, key.key, key.modifiers);
        shown = field->text();
        QTest::mouseClick(child<QAbstractButton>(&dialog, "btnAnnulla"), Qt::LeftButton);
    });
    Click(screen, "btnNumera");
    QCOMPARE(shown, text);
    // No list file was written, so the list starts empty and must still be empty after Annulla.
    QVERIFY(ShownRows(screen).isEmpty());
}

// Text that reaches the field other than by typing (the context menu's
// paste) is refused at apply, before the list is touched.
void TestNumeraPosti::refusedTextKeepsList_data()
{
    // The samples have at most three characters, the length the field takes, so the paste is not
    // cut and the kept text can be compared with the whole sample.
    QTest::addColumn<QString>("pasted");
    QTest::newRow("letters") << QStringLiteral("ab");
    QTest::newRow("digits and a letter") << QStringLiteral("12a");
    QTest::newRow("negative number") << QStringLiteral("-5");
    // QString::toInt would read this as 7, so a successful conversion is not enough to accept the
    // text.
    QTest::newRow("signed number") << QStringLiteral("+7");
    QTest::newRow("inner space") << QStringLiteral("1 2");
}

void TestNumeraPosti::refusedTextKeepsList()
{
    QFETCH(QString, pasted);
    SeatFixture fx;
    fx.writeFile(SeatList, ListFile(OldRows));
    TfrmConfigura_Posti* screen = fx.open();
    ClickRow(screen->lstRecords, 2);
    QGuiApplication::clipboard()->setText(pasted);
    bool stayedOpen = false;
    QString kept;
    Modal::Seam::push([&](QDialog& dialog) {
        auto* field = child<QLineEdit>(&dialog, "txtNomePosto");
        // The paste has to replace the opening "1"; otherwise "ab" would become "1ab".
        field->selectAll();
        field->paste();
        QTest::mouseClick(child<QAbstractButton>(&dialog, "btnApplica"), Qt::LeftButton);
        // Read before Annulla is clicked, because that click closes the dialog whether or not the
        // apply was refused.
        stayedOpen = dialog.isVisible();
        kept = field->text();
        QTest::mouseClick(child<QAbstractButton>(&dialog, "btnAnnulla"), Qt::LeftButton);
    });
    Click(screen, "btnNumera");
    QVERIFY(stayedOpen);
    QCOMPARE(kept, pasted);
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Warning, NoTotal));
    QCOMPARE(ShownRows(screen), OldRows);
    QCOMPARE(Selected(screen), 2);
}

// An assistive tool presses the button without moving the focus, so the
// exit rule never runs: the empty field is refused with the warning.
void TestNumeraPosti::emptyFieldPressedWithoutLeavingIt()
{
    SeatFixture fx;
    fx.writeFile(SeatList, ListFile(OldRows));
    TfrmConfigura_Posti* screen = fx.open();
    bool stayedOpen = false;
    bool focusInField = false;
    Modal::Seam::push([&](QDialog& dialog) {
        auto* field = child<QLineEdit>(&dialog, "txtNomePosto");
        QTest::keyClick(field, Qt::Key_Backspace);
        // click() activates the button directly, while the mouseClick of the other tests also
        // moves the focus to it and so sets off the exit rule.
        child<QAbstractButton>(&dialog, "btnApplica")->click();
        stayedOpen = dialog.isVisible();
        focusInField = dialog.focusWidget() == field;
    });
    Click(screen, "btnNumera");
    QVERIFY(stayedOpen);
    QVERIFY(focusInField);
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Warning, NoTotal));
    QCOMPARE(ShownRows(screen), OldRows);
}

void TestNumeraPosti::enterMovesToApplyThenApplies()
{
    SeatFixture fx;
    fx.writeFile(SeatList, ListFile(OldRows));
    TfrmConfigura_Posti* screen = fx.open();
    bool focusOnApply = false;
    QStringList rowsAfterFirstEnter;
    Modal::Seam::push([&](QDialog& dialog) {
        auto* field = child<QLineEdit>(&dialog, "txtNomePosto");
        field->end(false);
        QTest::keyClick(field, Qt::Key_4);
        QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        focusOnApply = dialog.focusWidget() == child<QWidget>(&dialog, "btnApplica");
        // Read between the two Enters, from the screen behind the dialog: the first Enter may only
        // move the focus.
        rowsAfterFirstEnter = ShownRows(screen);
        // Sent to whichever widget has the focus, as a real key press would be, so it reaches the
        // button only if the first Enter moved there.
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
    });
    Click(screen, "btnNumera");
    QVERIFY(focusOnApply);
    QCOMPARE(rowsAfterFirstEnter, OldRows);
    // The 4 typed after the opening "1" makes 14.
    QCOMPARE(ShownRows(screen).size(), 14);
}

QTEST_MAIN(TestNumeraPosti)
#include "tst_numera_posti.moc"
