/*
 * Checks the dialogs that add and rename a seat: how the typed name becomes a row, which names are
 * refused and what happens to the selection. A test opens the screen on a prepared list, selects a
 * row where the command or the check needs one, queues the dialog's handling and only then clicks
 * the button that opens it. Several tests run over a "command" column that holds the button's
 * name, so one body covers both add and rename. Results seen inside the dialog are kept in locals
 * and compared after the click has returned.
 */
#include "SeatScreenDriver.h"

#include "core/rows/Rows.h"

using namespace SeatScreen;

namespace {
const QString SeatList = QStringLiteral("Elenco_Posti.lst");
const QString NoName = QStringLiteral("Attenzione: non è stato indicato alcun nome da attribuire al posto.");
const QStringList FiveRows{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3"),
                           QStringLiteral("A4"), QStringLiteral("A5")};
} // namespace

/// The add-seat and rename dialogs of the seat configuration screen.
class TestSeatNameDialogs : public QObject {
    Q_OBJECT
private slots:
    void addAppendsKeepingSelection_data();
    void addAppendsKeepingSelection();
    void renameKeepsPlace_data();
    void renameKeepsPlace();
    void renameOpensWithTrimmedRow();
    void blankNameRefused_data();
    void blankNameRefused();
    void fiftyCharacterName_data();
    void fiftyCharacterName();
    void enterMovesToApplyThenApplies_data();
    void enterMovesToApplyThenApplies();
    void annullaLeavesList_data();
    void annullaLeavesList();
    void freshDialogEachOpening();
};

void TestSeatNameDialogs::addAppendsKeepingSelection_data()
{
    QTest::addColumn<int>("selected");
    // Selected gives -1 when no row is selected; the test then clicks no row at all.
    QTest::newRow("nothing selected") << -1;
    QTest::newRow("first selected") << 0;
    QTest::newRow("last selected") << 4;
}

void TestSeatNameDialogs::addAppendsKeepingSelection()
{
    QFETCH(int, selected);
    SeatFixture fx;
    fx.writeFile(SeatList, ListFile(FiveRows));
    TfrmConfigura_Posti* screen = fx.open();
    if (selected >= 0)
        ClickRow(screen->lstRecords, selected);
    // The spaces around the name must go before the row is padded: the new row is "Palco 3" filled
    // up to full width.
    TypeAndClick(QStringLiteral("  Palco 3 "), "btnApplica");
    Click(screen, "btnAggiungi");
    QCOMPARE(Modal::Seam::opened(), QList<QString>{QStringLiteral("frmAggiungi_Posto")});
    QCOMPARE(ShownRows(screen), FiveRows + QStringList{Padded(QStringLiteral("Palco 3"))});
    // The new row goes to the end, so the index of the selected row stays valid and must not
    // change.
    QCOMPARE(Selected(screen), selected);
    QVERIFY(ScreenFixture::messages().isEmpty());
}

void TestSeatNameDialogs::renameKeepsPlace_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::newRow("first row") << 0 << QStringLiteral("Palco 1");
    // The outer spaces are dropped and the inner one stays: the row becomes "A3 riservato",
    // padded.
    QTest::newRow("middle row") << 2 << QStringLiteral("  A3 riservato  ");
    QTest::newRow("last row") << 4 << QStringLiteral("Tribuna");
}

void TestSeatNameDialogs::renameKeepsPlace()
{
    QFETCH(int, row);
    QFETCH(QString, typed);
    SeatFixture fx;
    fx.writeFile(SeatList, ListFile(FiveRows));
    TfrmConfigura_Posti* screen = fx.open();
    ClickRow(screen->lstRecords, row);
    TypeAndClick(typed, "btnApplica");
    Click(screen, "btnModifica");
    QStringList expected = FiveRows;
    // Only the renamed row changes; the others keep their short loaded form, so a rename that
    // padded or moved them would fail here.
    expected[row] = Padded(Rows::Trim(typed));
    QCOMPARE(ShownRows(screen), expected);
    // Unlike adding, renaming leaves nothing selected. The view's own selection model is asked as
    // well, so a highlighted row cannot remain behind an index of -1.
    QCOMPARE(Selected(screen), -1);
    QVERIFY(screen->lstRecords->selectionModel()->selectedIndexes().isEmpty());
}

// The field opens with the row trimmed; applying it unchanged still makes a
// full-width seat row of the loaded one.
void TestSeatNameDialogs::renameOpensWithTrimmedRow()
{
    SeatFixture fx;
    // Written as raw bytes because the second row needs spaces on both sides for the trimming to
    // show.
    fx.writeFile(SeatList, "A1\r\n  Palco 2  \r\n");
    TfrmConfigura_Posti* screen = fx.open();
    ClickRow(screen->lstRecords, 1);
    QString opened;
    Modal::Seam::push([&](QDialog& dialog) {
        opened = child<QLineEdit>(&dialog, "txtNomePosto")->text();
        QTest::mouseClick(child<QAbstractButton>(&dialog, "btnApplica"), Qt::LeftButton);
    });
    Click(screen, "btnModifica");
    QCOMPARE(opened, QStringLiteral("Palco 2"));
    // A1 was not applied and keeps its loaded width. The extra parentheses keep the comma inside
    // the braces from splitting the macro's arguments.
    QCOMPARE(ShownRows(screen), (QStringList{QStringLiteral("A1"), Padded(QStringLiteral("Palco 2"))}));
}

void TestSeatNameDialogs::blankNameRefused_data()
{
    // The button that opens the dialog, kept as bytes because Click is given a plain C string.
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("typed");
    QTest::newRow("add, spaces only") << QByteArray("btnAggiungi") << QStringLiteral("   ");
    QTest::newRow("add, empty") << QByteArray("btnAggiungi") << QString();
    QTest::newRow("rename, spaces only") << QByteArray("btnModifica") << QStringLiteral("   ");
    QTest::newRow("rename, empty") << QByteArray("btnModifica") << QString();
    // Pasted: control characters become spaces in the row.
    QTest::newRow("add, control characters only") << QByteArray("btnAggiungi") << QStringLiteral("\u0001\u0085");
}

void TestSeatNameDialogs::blankNameRefused()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, typed);
    SeatFixture fx;
    fx.writeFile(SeatList, ListFile(FiveRows));
    TfrmConfigura_Posti* screen = fx.open();
    ClickRow(screen->lstRecords, 1);
    bool stayedOpen = false;
    QString kept;
    bool focusBack = false;
    Modal::Seam::push([&](QDialog& dialog) {
        auto* field = child<QLineEdit>(&dialog, "txtNomePosto");
        // Renaming opens with the row's text, here "A2", which has to go before the sample is
        // entered.
        field->clear();
        // Spaces and the empty text are typed. trimmed() does not remove U+0001, so the control
        // characters take the other branch and are inserted directly.
        if (typed.trimmed().isEmpty())
            QTest::keyClicks(field, typed);
        else // no key types a control character
            field->insert(typed);
        // The mouse click takes the focus to the button, so finding it in the field afterwards
        // shows that the refusal gave it back.
        QTest::mouseClick(child<QAbstractButton>(&dialog, "btnApplica"), Qt::LeftButton);
        stayedOpen = dialog.isVisible();
        kept = field->text();
        focusBack = dialog.focusWidget() == field;
        QTest::mouseClick(child<QAbstractButton>(&dialog, "btnAnnulla"), Qt::LeftButton);
    });
    Click(screen, command.constData());
    QVERIFY(stayedOpen);
    // The refused text stays exactly as entered: three spaces are still three spaces.
    QCOMPARE(kept, typed);
    QVERIFY(focusBack);
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Warning, NoName));
    QCOMPARE(ShownRows(screen), FiveRows);
    QCOMPARE(Selected(screen), 1);
}

void TestSeatNameDialogs::fiftyCharacterName_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("add") << QByteArray("btnAggiungi");
    QTest::newRow("rename") << QByteArray("btnModifica");
}

void TestSeatNameDialogs::fiftyCharacterName()
{
    QFETCH(QByteArray, command);
    SeatFixture fx;
    fx.writeFile(SeatList, "A1\r\n");
    TfrmConfigura_Posti* screen = fx.open();
    ClickRow(screen->lstRecords, 0);
    const QString fifty = QStringLiteral("Galleria superiore, fila B, posto centrale num. 12");
    // Guards the sample itself: with fewer characters the row would be padded and the "X" would
    // fit.
    QCOMPARE(fifty.size(), 50);
    // The 51st character cannot be typed.
    TypeAndClick(fifty + QStringLiteral("X"), "btnApplica");
    Click(screen, command.constData());
    // The list starts with one row, so the new name is last in both cases: as the second row after
    // adding, as the only one after renaming. At 50 characters it needs no padding.
    QCOMPARE(ShownRows(screen).constLast(), fifty);
    Click(screen, "btnChiudi");
    // Read after the screen was closed, to show that the name reaches the file whole. It is plain
    // ASCII, so toLatin1 loses nothing.
    QVERIFY(fx.readFile(SeatList).endsWith(fifty.toLatin1() + "\r\n"));
}

void TestSeatNameDialogs::enterMovesToApplyThenApplies_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("add") << QByteArray("btnAggiungi");
    QTest::newRow("rename") << QByteArray("btnModifica");
}

void TestSeatNameDialogs::enterMovesToApplyThenApplies()
{
    QFETCH(QByteArray, command);
    SeatFixture fx;
    fx.writeFile(SeatList, "A1\r\n");
    TfrmConfigura_Posti* screen = fx.open();
    ClickRow(screen->lstRecords, 0);
    bool focusOnApply = false;
    bool openAfterFirstEnter = false;
    QStringList rowsAfterFirstEnter;
    Modal::Seam::push([&](QDialog& dialog) {
        auto* field = child<QLineEdit>(&dialog, "txtNomePosto");
        QCOMPARE(dialog.focusWidget(), field);
        // Needed for renaming, where the field opens with "A1" and the result could otherwise mix
        // both names.
        field->clear();
        QTest::keyClicks(field, QStringLiteral("B9"));
        QTest::keyClick(field, Qt::Key_Return);
        focusOnApply = dialog.focusWidget() == child<QWidget>(&dialog, "btnApplica");
        // The first Enter must neither close the dialog nor touch the list. Both are noted here,
        // before the second Enter applies.
        openAfterFirstEnter = dialog.isVisible();
        rowsAfterFirstEnter = ShownRows(screen);
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
    });
    Click(screen, command.constData());
    QVERIFY(focusOnApply);
    QVERIFY(openAfterFirstEnter);
    QCOMPARE(rowsAfterFirstEnter, QStringList{QStringLiteral("A1")});
    QCOMPARE(ShownRows(screen).constLast(), Padded(QStringLiteral("B9")));
}

void TestSeatNameDialogs::annullaLeavesList_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("add") << QByteArray("btnAggiungi");
    QTest::newRow("rename") << QByteArray("btnModifica");
    QTest::newRow("numbering") << QByteArray("btnNumera");
}

void TestSeatNameDialogs::annullaLeavesList()
{
    QFETCH(QByteArray, command);
    SeatFixture fx;
    fx.writeFile(SeatList, ListFile(FiveRows));
    TfrmConfigura_Posti* screen = fx.open();
    ClickRow(screen->lstRecords, 3);
    // "12" is acceptable as a seat name and as a number of seats, so it is Annulla, not a refusal,
    // that leaves the list alone.
    TypeAndClick(QStringLiteral("12"), "btnAnnulla");
    Click(screen, command.constData());
    // Shows that the dialog did open; without this, an unchanged list would prove nothing.
    QCOMPARE(Modal::Seam::opened().size(), 1);
    QCOMPARE(ShownRows(screen), FiveRows);
    QCOMPARE(Selected(screen), 3);
    QVERIFY(ScreenFixture::messages().isEmpty());
}

void TestSeatNameDialogs::freshDialogEachOpening()
{
    SeatFixture fx;
    TfrmConfigura_Posti* screen = fx.open();
    // A value the field cannot hold on opening. Starting from an empty string, the last comparison
    // would pass even if the second handler never ran.
    QString secondField = QStringLiteral("?");
    // Both handlers are queued before the first click and serve the openings in turn: this one
    // types "B1" and cancels, the next one only reads the field.
    Modal::Seam::push([](QDialog& dialog) {
        QTest::keyClicks(child<QLineEdit>(&dialog, "txtNomePosto"), QStringLiteral("B1"));
        QTest::mouseClick(child<QAbstractButton>(&dialog, "btnAnnulla"), Qt::LeftButton);
    });
    Modal::Seam::push(
        [&](QDialog& dialog) { secondField = child<QLineEdit>(&dialog, "txtNomePosto")->text(); });
    Click(screen, "btnAggiungi");
    Click(screen, "btnAggiungi");
    QCOMPARE(secondField, QString());
    // A closed dialog must not stay behind as a child of the screen, or each opening would add one
    // more.
    QVERIFY(screen->findChildren<QDialog*>().isEmpty());
}

QTEST_MAIN(TestSeatNameDialogs)
#include "tst_seat_name_dialogs.moc"
