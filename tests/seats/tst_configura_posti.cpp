/*
 * Exercises the seat configuration screen through the fixture's private folder: a test writes the
 * list file, opens the screen, clicks commands by object name and checks the rows shown, the
 * messages caught and the bytes on disk. A dialog or question is dealt with inside the click that
 * raises it, so its handler or answer is queued before that click. Edits live in the screen's rows
 * until btnChiudi saves them. A second fx.open() shows the same screen object again, which lets
 * tests see what survives between showings; fx.leavings() counts how many times the screen has
 * been left.
 */
#include "SeatScreenDriver.h"

#include "core/history/FolderHistory.h"
#include "core/history/HistoryListModel.h"
#include "core/history/SaveEntries.h"
#include "core/rows/Rows.h"
#include "history/Cronologia.h"
#include "seats/Conta_Posti.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace SeatScreen;

namespace {
const QString SeatList = QStringLiteral("Elenco_Posti.lst");
const QString SelectToRename =
    QStringLiteral("Attenzione: selezionare dall'elenco il posto a cui si vuole cambiare "
                   "il nome prima di premere il pulsante di modifica.");
const QString SelectToDelete =
    QStringLiteral("Attenzione: selezionare dall'elenco il posto che si vuole eliminare "
                   "prima di premere il pulsante di cancellazione.");
const QString ClearQuestion =
    QStringLiteral("Si sta per eliminare l'intera lista dei posti. Si ricorda che i dati "
                   "cancellati non potranno essere recuperati.\r\n\r\nSi conferma "
                   "l'eliminazione?");
const QString EmptyListWarning = QStringLiteral("Attenzione: l'elenco non contiene nessuna voce.");
// The order of the line ends differs from the other messages and belongs to the expected text,
// since messages are compared exactly.
const QString SaveFailed =
    QStringLiteral("Attenzione: il sistema non permette di salvare i dati.\n\r\n\rAccertarsi "
                   "che il file non sia già aperto.");
const QString IdleHint = QStringLiteral("Pronto per archiviare la configurazione dei posti...");

// The pointer arriving over a control and moving on it.
void Hover(QWidget* widget)
{
    // Both events are built by hand and delivered at once, so the result does not depend on where
    // the real pointer is. The centre is given in the widget's own coordinates and again in screen
    // coordinates, as Qt expects of pointer events.
    const QPointF local = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(local);
    QEnterEvent enter(local, local, global);
    QApplication::sendEvent(widget, &enter);
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}
} // namespace

/// The seat configuration screen: loading, editing and saving the master
/// seat list, its warnings and its hint line.
class TestConfiguraPosti : public QObject {
    Q_OBJECT
private slots:
    void firstUseWithoutFile();
    void rowsRoundTrip_data();
    void rowsRoundTrip();
    void addedRowIsSavedPadded();
    void deleteLeavesNothingSelected();
    void renameNeedsSelection();
    void clearList_data();
    void clearList();
    void printEmptyListWarns();
    void countShowsRows_data();
    void countShowsRows();
    void closeBoxDropsUnsavedChanges_data();
    void closeBoxDropsUnsavedChanges();
    void failedSaveKeepsScreenOpen();
    void unreadableListReturnsToStart_data();
    void unreadableListReturnsToStart();
    void hintFollowsPointer_data();
    void hintFollowsPointer();
    void idleHintNeverReturns();
    void commandsReachableByKeyboard();
    void historyUndoesOnTheScreensRows();
};

void TestConfiguraPosti::firstUseWithoutFile()
{
    // No file is a normal start: an empty list and no warning. Saving it still creates the file,
    // with no bytes in it.
    SeatFixture fx;
    TfrmConfigura_Posti* screen = fx.open();
    QCOMPARE(ScreenFixture::visibleWindows(), QStringList{QStringLiteral("frmConfigura_Posti")});
    QVERIFY(ShownRows(screen).isEmpty());
    QVERIFY(ScreenFixture::messages().isEmpty());
    Click(screen, "btnChiudi");
    QVERIFY(QFile::exists(fx.path(SeatList)));
    QCOMPARE(fx.readFile(SeatList), QByteArray());
    QCOMPARE(fx.leavings(), 1);
    QVERIFY(ScreenFixture::visibleWindows().isEmpty());
}

void TestConfiguraPosti::rowsRoundTrip_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QByteArray>("saved");
    // Spaces and tabs around a name are dropped on loading, the one inside "Palco 1" stays, and
    // the saved file holds the bare names.
    QTest::newRow("names between spaces are kept bare")
        << QByteArray("  Palco 1   \r\n\tB2 \r\n")
        << QStringList{QStringLiteral("Palco 1"), QStringLiteral("B2")} << QByteArray("Palco 1\r\nB2\r\n");
    // The blank row keeps its place between A1 and A3 and is saved as an empty line; dropping it
    // would change the count of seats.
    QTest::newRow("a blank line is a row")
        << QByteArray("A1\r\n   \r\nA3\r\n")
        << QStringList{QStringLiteral("A1"), QString(), QStringLiteral("A3")}
        << QByteArray("A1\r\n\r\nA3\r\n");
    // The missing line end is added on saving.
    QTest::newRow("last line without line end")
        << QByteArray("A1\r\nA2") << QStringList{QStringLiteral("A1"), QStringLiteral("A2")}
        << QByteArray("A1\r\nA2\r\n");
    // An empty file means no rows, not one blank row.
    QTest::newRow("empty file") << QByteArray() << QStringList{} << QByteArray();
}

void TestConfiguraPosti::rowsRoundTrip()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, shown);
    QFETCH(QByteArray, saved);
    SeatFixture fx;
    fx.writeFile(SeatList, file);
    TfrmConfigura_Posti* screen = fx.open();
    QCOMPARE(ShownRows(screen), shown);
    // Loading selects nothing, so Modifica and Elimina need a click on a row first.
    QCOMPARE(Selected(screen), -1);
    QCOMPARE(screen->lstRecords->itemWidth(), 420);
    Click(screen, "btnChiudi");
    QCOMPARE(fx.readFile(SeatList), saved);
    QVERIFY(ScreenFixture::messages().isEmpty());
}

void TestConfiguraPosti::addedRowIsSavedPadded()
{
    SeatFixture fx;
    fx.writeFile(SeatList, "A1\r\n");
    TfrmConfigura_Posti* screen = fx.open();
    // The handler must be in place before Aggiungi is clicked, because the dialog runs within that
    // click.
    TypeAndClick(QStringLiteral("Palco 12"), "btnApplica");
    Click(screen, "btnAggiungi");
    Click(screen, "btnChiudi");
    // A name typed in the dialog is filled up to 50 characters: "Palco 12" has 8, so 42 spaces
    // follow. A1, read from the file, stays as it was.
    QCOMPARE(fx.readFile(SeatList), QByteArray("A1\r\nPalco 12") + QByteArray(42, ' ') + "\r\n");
}

void TestConfiguraPosti::deleteLeavesNothingSelected()
{
    SeatFixture fx;
    fx.writeFile(SeatList, ListFile({QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3")}));
    TfrmConfigura_Posti* screen = fx.open();
    ClickRow(screen->lstRecords, 1);
    QCOMPARE(Selected(screen), 1);
    Click(screen, "btnElimina");
    QCOMPARE(ShownRows(screen), (QStringList{QStringLiteral("A1"), QStringLiteral("A3")}));
    // A3 has moved up to index 1. Were that index still selected, a second click on Elimina would
    // take a seat nobody chose.
    QCOMPARE(Selected(screen), -1);
    // The model's index and the view's own selection are separate states and must both be empty.
    QVERIFY(screen->lstRecords->selectionModel()->selectedIndexes().isEmpty());
    QVERIFY(ScreenFixture::messages().isEmpty());

    // With no selection left, the same command warns and both remaining rows stay.
    Click(screen, "btnElimina");
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Warning, SelectToDelete));
    QCOMPARE(ShownRows(screen).size(), 2);
}

void TestConfiguraPosti::renameNeedsSelection()
{
    SeatFixture fx;
    fx.writeFile(SeatList, "A1\r\n");
    TfrmConfigura_Posti* screen = fx.open();
    Click(screen, "btnModifica");
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Warning, SelectToRename));
    // The warning comes in place of the rename dialog, not after it.
    QVERIFY(Modal::Seam::opened().isEmpty());
    QCOMPARE(ShownRows(screen), QStringList{QStringLiteral("A1")});
}

void TestConfiguraPosti::clearList_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("yes");
    const QByteArray rows = ListFile({QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3")});
    QTest::newRow("answered Yes") << rows << true;
    QTest::newRow("answered No") << rows << false;
    // The question does not depend on there being rows to lose.
    QTest::newRow("empty list, still asked") << QByteArray() << true;
}

void TestConfiguraPosti::clearList()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, yes);
    SeatFixture fx;
    fx.writeFile(SeatList, file);
    TfrmConfigura_Posti* screen = fx.open();
    const QStringList before = ShownRows(screen);
    // An empty list has no row to click, so its selection stays at -1 before and after.
    if (!before.isEmpty())
        ClickRow(screen->lstRecords, 1);
    // Kept for the No case, where the selection must still be on row 1; after Yes it must be -1.
    const int selected = Selected(screen);
    Messages::Seam::queueAnswer(yes);
    Click(screen, "btnCancellaLista");
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Confirmation, ClearQuestion));
    QCOMPARE(ShownRows(screen), yes ? QStringList{} : before);
    QCOMPARE(Selected(screen), yes ? -1 : selected);
    // Even after Yes the file is as before: clearing empties the rows on screen, and the file
    // changes with a save.
    QCOMPARE(fx.readFile(SeatList), file);
}

void TestConfiguraPosti::printEmptyListWarns()
{
    SeatFixture fx;
    // No file has been written, so the list is empty.
    TfrmConfigura_Posti* screen = fx.open();
    Click(screen, "btnStampa");
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Warning, EmptyListWarning));
}

void TestConfiguraPosti::countShowsRows_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("total");
    QTest::newRow("empty list") << QByteArray() << QStringLiteral("0");
    // A1, two blank rows and A4 make 4: the count is of rows, not of names.
    QTest::newRow("empty rows count") << QByteArray("A1\r\n\r\n\r\nA4\r\n") << QStringLiteral("4");
}

void TestConfiguraPosti::countShowsRows()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, total);
    SeatFixture fx;
    fx.writeFile(SeatList, file);
    TfrmConfigura_Posti* screen = fx.open();
    QString shown;
    bool closed = false;
    // The handler writes to locals by reference, which is sound because it runs during the click
    // below, while they still exist. Checks come after the click, where a failure can end the test
    // itself.
    Modal::Seam::push([&](QDialog& dialog) {
        shown = child<QLabel>(&dialog, "txtTotale")->text();
        QTest::mouseClick(child<QAbstractButton>(&dialog, "btnConta_Posti"), Qt::LeftButton);
        // Read inside the handler, right after the button is pressed, to show that the press is
        // what closes the dialog.
        closed = !dialog.isVisible();
    });
    Click(screen, "btnContaPosti");
    QCOMPARE(Modal::Seam::opened(), QList<QString>{QStringLiteral("frmConta_Posti")});
    QCOMPARE(shown, total);
    QVERIFY(closed);
}

void TestConfiguraPosti::closeBoxDropsUnsavedChanges_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::newRow("the file is shown again") << true;
    // With no file to load from, the next showing has nothing to put in place of the rows already
    // there.
    QTest::newRow("no file: the unsaved rows stay") << false;
}

void TestConfiguraPosti::closeBoxDropsUnsavedChanges()
{
    QFETCH(bool, fileExists);
    SeatFixture fx;
    if (fileExists)
        fx.writeFile(SeatList, "A1\r\n");
    TfrmConfigura_Posti* screen = fx.open();
    const QStringList loaded = ShownRows(screen);
    TypeAndClick(QStringLiteral("B7"), "btnApplica");
    Click(screen, "btnAggiungi");
    // No answer is queued for the question this raises; the leaving counted next shows that the
    // window was allowed to close.
    screen->close();
    QCOMPARE(fx.leavings(), 1);
    QVERIFY(ScreenFixture::visibleWindows().isEmpty());
    // Closing this way writes nothing: a missing file is still missing afterwards.
    QCOMPARE(QFile::exists(fx.path(SeatList)), fileExists);

    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Confirmation,
                                           QStringLiteral("Attenzione: le modifiche fatte all'elenco dei posti "
                                                          "non sono state salvate.\r\n\r\nChiudere la finestra e "
                                                          "scartarle?")));
    // Clears the question already checked, so the last line sees messages of the second showing
    // alone.
    Messages::Seam::clearShown();

    fx.open();
    // With a file the screen is back to A1. Without one B7 is still there, filled up to 50
    // characters by the dialog.
    QCOMPARE(ShownRows(screen), fileExists ? loaded : QStringList{Padded(QStringLiteral("B7"))});
    QVERIFY(ScreenFixture::messages().isEmpty());
}

// A directory in the file's place refuses writing (and reading) even to root.
void TestConfiguraPosti::failedSaveKeepsScreenOpen()
{
    SeatFixture fx;
    TfrmConfigura_Posti* screen = fx.open();
    TypeAndClick(QStringLiteral("B7"), "btnApplica");
    Click(screen, "btnAggiungi");
    // Made after the screen has opened, so that loading meets a plain missing file and the folder
    // hinders the save alone.
    QVERIFY(QDir(fx.folder()).mkdir(SeatList));

    Click(screen, "btnChiudi");
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Plain, SaveFailed));
    // A failed save must not leave the screen, or the rows typed in would go out of the user's
    // sight unsaved.
    QCOMPARE(fx.leavings(), 0);
    QCOMPARE(ScreenFixture::visibleWindows(), QStringList{QStringLiteral("frmConfigura_Posti")});
    QCOMPARE(ShownRows(screen), QStringList{Padded(QStringLiteral("B7"))});

    // Once the obstacle is gone the same rows are saved.
    QVERIFY(QDir(fx.folder()).rmdir(SeatList));
    Click(screen, "btnChiudi");
    // B7 with its 48 spaces and the line end: 52 bytes.
    QCOMPARE(fx.readFile(SeatList), Padded(QStringLiteral("B7")).toLatin1() + "\r\n");
    QCOMPARE(fx.leavings(), 1);
    QVERIFY(ScreenFixture::visibleWindows().isEmpty());
}

void TestConfiguraPosti::unreadableListReturnsToStart_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("link to a file elsewhere") << QStringLiteral("link");
    // The link's target is not created, so a save that followed the link would bring it into
    // being.
    QTest::newRow("dangling link") << QStringLiteral("dangling");
    QTest::newRow("fifo") << QStringLiteral("fifo");
}

// A list Velmora may not read must never be replaced by the rows shown, and
// a link must never lead a save outside the program folder.
void TestConfiguraPosti::unreadableListReturnsToStart()
{
    QFETCH(QString, obstacle);
    SeatFixture fx;
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("lista.lst"));
    // The first showing loads A1 from a proper file. When the screen opens again over the
    // obstacle, it therefore has rows that a careless save could write in its place.
    fx.writeFile(SeatList, "A1\r\n");
    TfrmConfigura_Posti* screen = fx.open();
    screen->close();
    QVERIFY(QFile::remove(fx.path(SeatList)));
    if (obstacle == QStringLiteral("folder")) {
        QVERIFY(QDir(fx.folder()).mkdir(SeatList));
    } else if (obstacle == QStringLiteral("fifo")) {
        // Opening a fifo for reading waits until somebody writes to it, so a screen that simply
        // opened it would hang here.
        QVERIFY(::mkfifo(QFile::encodeName(fx.path(SeatList)).constData(), 0644) == 0);
    } else {
        if (obstacle == QStringLiteral("link"))
            WriteFile(outside, "B1\r\n");
        // The first argument is the target, the second the name of the link.
        QVERIFY(QFile::link(outside, fx.path(SeatList)));
    }

    fx.open();
    // The screen asks to leave once the showing is over; the window set hides it.
    QTRY_COMPARE(fx.leavings(), 2);
    // One message in all: closing the unchanged list raised no question, and the failed reading
    // gives a single warning.
    QCOMPARE(ScreenFixture::messages().size(), 1);
    const Messages::Record warning = ScreenFixture::messages().constFirst();
    QCOMPARE(warning.kind, Messages::Kind::Warning);
    QVERIFY(warning.text.startsWith(QStringLiteral("Attenzione: ")));
    QVERIFY(warning.text.contains(QStringLiteral("leggere l'elenco dei posti")));
    // No ordinary file may have taken the obstacle's place. isFile() follows links and is true for
    // the link to an existing file, hence the second condition.
    QVERIFY(!QFileInfo(fx.path(SeatList)).isFile() || QFileInfo(fx.path(SeatList)).isSymLink());
    // The screen must be usable at its next showing, so its controls may not stay disabled.
    QVERIFY(screen->container()->isEnabled());
    // The file outside keeps its B1 in the link case. In the others it must not exist, which
    // ReadFile reports as "<unreadable>".
    QCOMPARE(ReadFile(outside),
             obstacle == QStringLiteral("link") ? QByteArray("B1\r\n") : QByteArray("<unreadable>"));
}

void TestConfiguraPosti::hintFollowsPointer_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("hint");
    // Control names are plain ASCII; hints are read as UTF-8.
    const auto row = [](const char* name, const char* control, const char* hint) {
        QTest::newRow(name) << QString::fromLatin1(control) << QString::fromUtf8(hint);
    };
    row("Numera", "btnNumera", "Aggiungi posti numerati all'elenco partendo da 1.");
    row("Aggiungi", "btnAggiungi", "Aggiungi un posto all'elenco.");
    row("Modifica", "btnModifica", "Modifica il nome del posto selezionato.");
    row("Elimina", "btnElimina", "Elimina dall'elenco il posto selezionato.");
    row("Cancella", "btnCancellaLista", "Cancella l'intera lista dei posti.");
    row("Stampa", "btnStampa", "Stampa l'elenco dei posti.");
    row("Conta", "btnContaPosti", "Conta il numero totale dei posti in elenco.");
    row("Chiudi", "btnChiudi", "Salva l'elenco dei posti e chiudi questa schermata.");
    row("Guida", "btnGuida", "Visualizza la guida in linea.");
    row("Importa da file", "btnImportaFile",
        "Aggiungi all'elenco i posti di una colonna di un foglio di calcolo (Excel, LibreOffice o CSV).");
    row("Esporta", "btnEsporta", "Esporta l'elenco dei posti in un file per Excel, LibreOffice o CSV.");
}

void TestConfiguraPosti::hintFollowsPointer()
{
    QFETCH(QString, control);
    QFETCH(QString, hint);
    SeatFixture fx;
    TfrmConfigura_Posti* screen = fx.open();
    // The control is found by its object name, so the names in the data must match those on the
    // screen.
    Hover(child<QWidget>(screen, qPrintable(control)));
    QCOMPARE(screen->panInfo->text(), hint);
    // The hint strip is no background: the hint stays.
    Hover(child<QWidget>(screen, "shpInfo"));
    QCOMPARE(screen->panInfo->text(), hint);
    // The list has no hint of its own, and moving onto it empties the line.
    Hover(screen->lstRecords->viewport());
    QCOMPARE(screen->panInfo->text(), QString());
}

void TestConfiguraPosti::idleHintNeverReturns()
{
    SeatFixture fx;
    TfrmConfigura_Posti* screen = fx.open();
    QCOMPARE(screen->panInfo->text(), IdleHint);
    // The first move over the background wipes the opening text.
    Hover(screen->container());
    QCOMPARE(screen->panInfo->text(), QString());
    screen->close();
    fx.open();
    // The screen object outlives its closing, so the line is still empty at the second showing and
    // the opening text is not set again.
    QCOMPARE(screen->panInfo->text(), QString());
}

void TestConfiguraPosti::commandsReachableByKeyboard()
{
    SeatFixture fx;
    TfrmConfigura_Posti* screen = fx.open();
    // The first nine stops after the list, in order; what follows them in the chain is not
    // checked.
    const QStringList expected{
        QStringLiteral("btnNumera"),     QStringLiteral("btnAggiungi"),      QStringLiteral("btnModifica"),
        QStringLiteral("btnElimina"),    QStringLiteral("btnCancellaLista"), QStringLiteral("btnStampa"),
        QStringLiteral("btnContaPosti"), QStringLiteral("btnChiudi"),        QStringLiteral("btnGuida")};
    QStringList order;
    QWidget* widget = screen->lstRecords;
    for (int i = 0; i < expected.size(); ++i) {
        widget = widget->nextInFocusChain();
        // The focus chain also holds widgets that take no focus, such as labels; they are passed
        // over because the Tab key would not stop there.
        while (widget->focusPolicy() == Qt::NoFocus)
            widget = widget->nextInFocusChain();
        order.append(widget->objectName());
        // A picture button may carry no text, so a screen reader depends on this name.
        QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(widget->objectName()));
    }
    QCOMPARE(order, expected);
    QVERIFY(!screen->lstRecords->accessibleName().isEmpty());

    // Enter on a focused command presses it.
    screen->btnStampa->setFocus();
    // The list is empty, so the warning from Stampa proves that the key press reached the command.
    QTest::keyClick(screen->btnStampa, Qt::Key_Return);
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Warning, EmptyListWarning));
}

// "Cronologia" lists the seat list's history over the screen; undoing a
// rename gives the seat its name back on screen, unsaved.
void TestConfiguraPosti::historyUndoesOnTheScreensRows()
{
    using namespace Qt::StringLiterals;
    SeatFixture fx;
    const QString path = fx.path(SeatList);
    fx.writeFile(SeatList, "Sala A\r\nSala B\r\n");
    // The list before the rename; the history entry is derived from the difference between this
    // and the rows below.
    const RowList base = *Rows::LoadRows(path);
    // The new name is filled up to 50 characters, as the screen does with a typed name.
    const RowList shown(QStringList{u"Sala A"_s, Padded(u"Sala C"_s)});
    History::FolderLog log(path, {u"CASSA"_s, u"mario"_s});
    // The order matters: the entry is begun before the file is written and confirmed with landed()
    // after the save has succeeded.
    const auto pending = log.begin(base, shown, History::Derive(base, shown, RowMerge::Identity::WholeRow));
    QVERIFY(Rows::SaveRows(path, shown));
    QVERIFY(log.landed(pending));
    TfrmConfigura_Posti* screen = fx.open();
    QString seen;
    // Queued before the click that opens the history window. The entry's text is copied out first,
    // since undoing may alter the entries, then the newest state is undone and the window closed.
    Modal::Seam::push([&seen](QDialog& d) {
        // The cast relies on btnCronologia opening this very window as the next dialog.
        auto& window = static_cast<TfrmCronologia&>(d);
        seen = window.entries()->data(window.entries()->index(0)).toString();
        window.entries()->select(0);
        QTest::mouseClick(window.btnAnnullaModifica, Qt::LeftButton);
        QTest::mouseClick(window.btnChiudi, Qt::LeftButton);
    });
    Click(screen, "btnCronologia");
    // The names are told without their filling: the closing quote follows "Sala C" directly.
    QVERIFY2(seen.contains(u"Rinominato da \u00ABSala B\u00BB a \u00ABSala C\u00BB"_s), qPrintable(seen));
    QCOMPARE(ShownRows(screen), (QStringList{u"Sala A"_s, u"Sala B"_s}));
    // The undo changed the rows on screen alone; the file still holds "Sala C" and its 44 spaces
    // until the user saves.
    QCOMPARE(fx.readFile(SeatList),
             QByteArray("Sala A\r\nSala C                                            \r\n"));
}

QTEST_MAIN(TestConfiguraPosti)
#include "tst_configura_posti.moc"
