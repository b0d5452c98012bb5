/*
 * Drives the event screen as a user would, through its buttons, fields and title bar, and checks
 * four outcomes: the rows on screen, the bytes in the event's archive file, the messages shown and
 * the number of times the screen was left. A test usually opens an event from given archive bytes,
 * queues the answer or dialog handler the next action will need, performs that action and then
 * compares. The queueing has to come first, because questions and dialogs are dealt with while the
 * click or close is still running. Edits live in the screen's rows until a save writes them, so
 * several tests read both the rows and the file.
 */
#include "BookingTestSupport.h"

#include "core/history/FolderHistory.h"
#include "core/history/HistoryListModel.h"
#include "core/history/SaveEntries.h"
#include "core/rows/Rows.h"
#include "history/Cronologia.h"
#include "kit/ModalDialog.h"
#include "kit/PictureButton.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// The expected text is compared as a whole message, so the spaces at the joins between the pieces
// and the \r\n pairs are part of what is checked.
const QString ImportQuestion = QStringLiteral(
    "Si sta per sostituire l'elenco dei posti attuale con quello creato nell'ambiente di configurazione dei "
    "posti. "
    "Si ricorda che i dati cancellati non potranno essere recuperati.\r\n\r\nSi conferma l'importazione "
    "dell'elenco dei posti?");
const QString ClearQuestion = QStringLiteral(
    "Si sta per eliminare l'intera lista dei posti. Si ricorda che i dati cancellati non potranno essere "
    "recuperati.\r\n\r\nSi conferma l'eliminazione?");
// The breaks here are \n\r, not the \r\n of the two questions above; the comparison sees that
// order, so keep it as it stands.
const QString SaveFailed = QStringLiteral("Attenzione: il sistema non permette di salvare i "
                                          "dati.\n\r\n\rAccertarsi che il file non sia già aperto.");

} // namespace

// Qt Test runs a slot ending in _data before its namesake, then calls the namesake once for each
// row added there. The first string of a row is just the label in the test log; the streamed
// values must follow the order and types of the addColumn calls.
class TestEvento : public QObject {
    Q_OBJECT

private slots:
    // Runs before each data row as well as each plain test, so messages, leavings and files start
    // afresh every time.
    void init() { m_fx = std::make_unique<EventFixture>(); }
    // Destroying the fixture here means the old one is gone before init builds the next. With the
    // assignment in init alone, the new fixture would be constructed while the old one still
    // existed.
    void cleanup() { m_fx.reset(); }

    void loadsArchiveOnShow_data();
    void loadsArchiveOnShow();
    void titleBarCloseAsksBeforeDroppingChanges_data();
    void titleBarCloseAsksBeforeDroppingChanges();
    void titleBarCloseWithoutChangesAsksNothing();
    void import_data();
    void import();
    void deleteLeavesNoSelection();
    void commandsWithoutSelectionWarn_data();
    void commandsWithoutSelectionWarn();
    void clearList_data();
    void clearList();
    void printEmptyListWarns();
    void saveWritesRowsAsHeld();
    void failedSaveKeepsScreenOpen();
    void unreadableArchiveReturnsToStart();
    void enterInSearchFieldOnlyMovesFocus();
    void hintLine_data();
    void hintLine();
    void historyUndoesOnTheScreensRows();

private:
    // The tests rely on the fixture reusing one screen: a pointer from a first openEvent is still
    // used after a second one.
    std::unique_ptr<EventFixture> m_fx;
};

void TestEvento::loadsArchiveOnShow_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("empty archive") << QByteArray() << QStringList{};
    // Three rows come from this: the blank line stays as an empty row, "  B2  " loses its outer
    // blanks, and the final \r\n adds no fourth row.
    QTest::newRow("blank line kept") << QByteArray("A1\r\n\r\n  B2  \r\n")
                                     << QStringList{u"A1"_s, u""_s, u"B2"_s};
    QTest::newRow("booked row trimmed")
        << ListFile({Rows::MakeBookingRow(u"A1"_s, u"Rossi"_s, QString())})
        << QStringList{Rows::MakeBookingRow(u"A1"_s, u"Rossi"_s, QString()).trimmed()};
}

void TestEvento::loadsArchiveOnShow()
{
    QFETCH(QByteArray, archive);
    QFETCH(QStringList, rows);
    // A different event is opened first and left with a selected row and search text, so the
    // checks below prove that the next opening resets both rather than finding them empty anyway.
    TfrmEvento* screen = m_fx->openEvent(u"Other"_s, "X1\r\nX2\r\n");
    screen->records()->select(1);
    screen->txtTrova->setText(u"old"_s);
    // Selecting a row and typing in the search field are not changes to the list, so this close
    // needs no queued answer.
    screen->close();

    m_fx->openEvent(u"Concerto"_s, archive);
    QCOMPARE(m_fx->shownRows(), rows);
    QCOMPARE(m_fx->selectedRow(), -1);
    QCOMPARE(screen->lstRecords->itemWidth(), 900);
    QVERIFY(screen->txtTrova->text().isEmpty());
    QCOMPARE(ScreenFixture::visibleWindows(), QStringList{u"frmEvento"_s});
}

void TestEvento::titleBarCloseAsksBeforeDroppingChanges_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("Yes drops them") << true;
    QTest::newRow("No keeps the screen with its rows") << false;
}

// The title bar writes nothing; with changes not saved it asks first.
void TestEvento::titleBarCloseAsksBeforeDroppingChanges()
{
    QFETCH(bool, answer);
    TfrmEvento* screen = m_fx->openEvent(u"Concerto"_s, "A1\r\n");
    screen->records()->append(u"B1"_s);
    // The answer must be waiting before close(), which asks its question during the call.
    Messages::Seam::queueAnswer(answer);
    screen->close();
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Confirmation,
                                           u"Attenzione: le modifiche fatte a questo evento non sono state "
                                           u"salvate.\r\n\r\nChiudere la finestra e scartarle?"_s));
    // Checked before the branch because it holds for both answers: closing never writes B1 to the
    // archive.
    QCOMPARE(m_fx->readFile(u"Concerto.eve"_s), QByteArray("A1\r\n"));
    if (!answer) {
        QCOMPARE(m_fx->leavings(), 0);
        QCOMPARE(ScreenFixture::visibleWindows(), QStringList{u"frmEvento"_s});
        QCOMPARE(m_fx->shownRows(), (QStringList{u"A1"_s, u"B1"_s}));
        return;
    }
    QCOMPARE(m_fx->leavings(), 1);
    QVERIFY(ScreenFixture::visibleWindows().isEmpty());
    // Shows the same event again without setting it anew. The rows are read back from the archive,
    // so the dropped B1 does not return.
    m_fx->open();
    QCOMPARE(m_fx->shownRows(), QStringList{u"A1"_s});
}

void TestEvento::titleBarCloseWithoutChangesAsksNothing()
{
    TfrmEvento* screen = m_fx->openEvent(u"Concerto"_s, "A1\r\n");
    screen->records()->append(u"B1"_s);
    // Row 1 is the B1 just appended, so the list is back to the single A1 that was loaded. The
    // silence expected below means that the net difference counts, not the fact that edits were
    // made.
    screen->records()->removeAt(1);
    screen->close();
    QVERIFY(m_fx->messages().isEmpty());
    QCOMPARE(m_fx->leavings(), 1);
    QVERIFY(ScreenFixture::visibleWindows().isEmpty());
}

void TestEvento::import_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<bool>("masterExists");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QStringList>("rows");
    // Two booked rows against three in the master list, so the row count alone tells which list is
    // on screen.
    const QByteArray booked = ListFile({Rows::MakeBookingRow(u"A1"_s, u"Rossi"_s, u"333"_s), u"B1"_s});
    const QStringList bookedRows{Rows::Trim(Rows::MakeBookingRow(u"A1"_s, u"Rossi"_s, u"333"_s)), u"B1"_s};
    const QStringList master{u"Posto 1"_s, u""_s, u"Posto 2"_s};
    // The answer in this row is never queued, since asked is false; an empty list has nothing to
    // lose and is replaced at once.
    QTest::newRow("empty list, no question") << QByteArray() << true << false << false << master;
    QTest::newRow("bookings replaced on yes") << booked << true << true << true << master;
    QTest::newRow("no keeps every row") << booked << true << false << true << bookedRows;
    // The question comes before the missing master matters: after a yes the booked rows are still
    // there, and no further message is expected.
    QTest::newRow("missing master after yes") << booked << false << true << true << bookedRows;
    QTest::newRow("missing master, empty list") << QByteArray() << false << true << false << QStringList{};
}

void TestEvento::import()
{
    QFETCH(QByteArray, archive);
    QFETCH(bool, masterExists);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(QStringList, rows);
    // The padding around "Posto 1" and the blank line check that the master is read like an
    // archive: trimmed, with empty rows kept.
    if (masterExists)
        m_fx->writeFile(u"Elenco_Posti.lst"_s, "  Posto 1 \r\n\r\nPosto 2\r\n");
    TfrmEvento* screen = m_fx->openEvent(u"Concerto"_s, archive);
    // A row is selected so that the -1 expected after the import shows a selection being cleared.
    // An empty list has no row 0 to click.
    if (!screen->records()->isEmpty())
        ClickRow(screen->lstRecords, 0);
    Messages::Seam::clearShown();
    if (asked)
        Messages::Seam::queueAnswer(answer);

    QTest::mouseClick(screen->btnImporta, Qt::LeftButton);

    QCOMPARE(m_fx->shownRows(), rows);
    QCOMPARE(ShownMessages(), asked ? OnlyMessage(Messages::Kind::Confirmation, ImportQuestion) : QString());
    // Three rows occur only when the master was imported; the refused import keeps two and is not
    // checked for its selection.
    if (rows.size() == 3 && masterExists)
        QCOMPARE(m_fx->selectedRow(), -1);
}

void TestEvento::deleteLeavesNoSelection()
{
    TfrmEvento* screen = m_fx->openEvent(u"Concerto"_s, "A1\r\nA2\r\nA3\r\n");
    ClickRow(screen->lstRecords, 1);
    QCOMPARE(m_fx->selectedRow(), 1);
    QTest::mouseClick(screen->btnElimina, Qt::LeftButton);
    QCOMPARE(m_fx->shownRows(), (QStringList{u"A1"_s, u"A3"_s}));
    // Deleting row 1 moves A3 up into its place. The selection must not pass to it, or a second
    // click would delete a row the user never chose.
    QCOMPARE(m_fx->selectedRow(), -1);
    QVERIFY(m_fx->messages().isEmpty());

    // With nothing selected the same button removes nothing and shows one message, the first of
    // this test.
    QTest::mouseClick(screen->btnElimina, Qt::LeftButton);
    QCOMPARE(m_fx->shownRows(), (QStringList{u"A1"_s, u"A3"_s}));
    QCOMPARE(m_fx->messages().size(), 1);
}

void TestEvento::commandsWithoutSelectionWarn_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("warning");
    QTest::newRow("Elimina posto")
        << u"btnElimina"_s
        << u"Attenzione: selezionare dall'elenco il posto che si vuole eliminare prima di "_s
           "premere il pulsante.";
    QTest::newRow("Prenota / Disdici")
        << u"btnPrenota"_s
        << u"Attenzione: selezionare dall'elenco il posto da prenotare o da disdire "_s
           "prima di premere il pulsante.";
}

void TestEvento::commandsWithoutSelectionWarn()
{
    QFETCH(QString, command);
    QFETCH(QString, warning);
    TfrmEvento* screen = m_fx->openEvent(u"Concerto"_s, "A1\r\nA2\r\n");
    // The data row carries the button's object name. The common base class lets one lookup serve
    // whichever kind of button it is.
    QTest::mouseClick(child<QAbstractButton>(screen, qPrintable(command)), Qt::LeftButton);
    QCOMPARE(m_fx->shownRows(), (QStringList{u"A1"_s, u"A2"_s}));
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Warning, warning));
    // The warning takes the place of a dialog: no modal window may have been opened, which matters
    // for the booking command.
    QVERIFY(Modal::Seam::opened().isEmpty());
}

void TestEvento::clearList_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("yes clears") << QByteArray("A1\r\nA2\r\n") << true << QStringList{};
    QTest::newRow("no keeps") << QByteArray("A1\r\nA2\r\n") << false << QStringList{u"A1"_s, u"A2"_s};
    // Unlike the import, clearing asks even when there is nothing to remove.
    QTest::newRow("empty list still asks") << QByteArray() << true << QStringList{};
}

void TestEvento::clearList()
{
    QFETCH(QByteArray, archive);
    QFETCH(bool, answer);
    QFETCH(QStringList, rows);
    TfrmEvento* screen = m_fx->openEvent(u"Concerto"_s, archive);
    Messages::Seam::queueAnswer(answer);
    QTest::mouseClick(screen->btnCancellaLista, Qt::LeftButton);
    QCOMPARE(m_fx->shownRows(), rows);
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Confirmation, ClearQuestion));
    // Clearing touches just the rows on screen, so even after a yes the archive keeps its bytes
    // until a save.
    QCOMPARE(m_fx->readFile(u"Concerto.eve"_s), archive);
}

void TestEvento::printEmptyListWarns()
{
    TfrmEvento* screen = m_fx->openEvent(u"Concerto"_s, QByteArray());
    QTest::mouseClick(screen->btnStampa, Qt::LeftButton);
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Warning,
                                          QStringLiteral("Attenzione: l'elenco non contiene nessuna voce.")));
}

void TestEvento::saveWritesRowsAsHeld()
{
    TfrmEvento* screen = m_fx->openEvent(u"Concerto"_s, "A1\r\n\r\nB2\r\n");
    screen->records()->append(Rows::MakeSeatRow(u"C3"_s));
    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
    // The blank second row must come out as an empty line, and the added seat as the last line
    // with its own \r\n.
    QCOMPARE(m_fx->readFile(u"Concerto.eve"_s),
             "A1\r\n\r\nB2\r\n" + Rows::MakeSeatRow(u"C3"_s).toLatin1() + "\r\n");
    QCOMPARE(m_fx->leavings(), 1);
    QVERIFY(ScreenFixture::visibleWindows().isEmpty());
    QVERIFY(m_fx->messages().isEmpty());

    // The saved screen is opened again for another event, and the earlier pointer is used to clear
    // and save it.
    m_fx->openEvent(u"Vuoto"_s, QByteArray("A1\r\n"));
    screen->records()->clear();
    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
    // No rows means a file of zero bytes, not a lone line ending.
    QCOMPARE(m_fx->readFile(u"Vuoto.eve"_s), QByteArray());
}

void TestEvento::failedSaveKeepsScreenOpen()
{
    TfrmEvento* screen = m_fx->openEvent(u"Concerto"_s, "A1\r\nA2\r\n");
    screen->records()->append(u"A3"_s);
    // Something that cannot be written over now stands where the archive was.
    QVERIFY(QFile::remove(m_fx->path(u"Concerto.eve"_s)));
    // A directory of the same name blocks the save, since a file cannot be written in its place.
    QVERIFY(QDir(m_fx->folder()).mkdir(u"Concerto.eve"_s));

    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Plain, SaveFailed));
    QCOMPARE(m_fx->leavings(), 0);
    QCOMPARE(ScreenFixture::visibleWindows(), QStringList{u"frmEvento"_s});
    QCOMPARE(m_fx->shownRows(), (QStringList{u"A1"_s, u"A2"_s, u"A3"_s}));

    // rmdir succeeds only on an empty directory, so this also proves that the failed save left
    // nothing inside it.
    QVERIFY(QDir(m_fx->folder()).rmdir(u"Concerto.eve"_s));
    // The same click now works with the rows kept from the failed attempt, including the unsaved
    // A3, and creates the archive again.
    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
    QCOMPARE(m_fx->readFile(u"Concerto.eve"_s), QByteArray("A1\r\nA2\r\nA3\r\n"));
    QCOMPARE(m_fx->leavings(), 1);
    QVERIFY(ScreenFixture::visibleWindows().isEmpty());
}

void TestEvento::unreadableArchiveReturnsToStart()
{
    TfrmEvento* screen = m_fx->openEvent(u"Primo"_s, "A1\r\nA2\r\n");
    screen->close();
    // No file is written for this event, so the opening that follows has nothing to read.
    screen->SetEvent(m_fx->path(u"Secondo.eve"_s), u"Secondo"_s);
    m_fx->open();

    QVERIFY(m_fx->shownRows().isEmpty());
    // The close above counts as the first leaving and the failed load as the second. QTRY_COMPARE
    // keeps the event loop running, so the second may come after open() has returned.
    QTRY_COMPARE(m_fx->leavings(), 2);
    QVERIFY(ScreenFixture::visibleWindows().isEmpty());
    QCOMPARE(m_fx->messages().size(), 1);
    QCOMPARE(m_fx->messages().first().kind, Messages::Kind::Warning);
    QVERIFY(m_fx->lastMessage().startsWith(u"Attenzione: "_s));
    QVERIFY(m_fx->lastMessage().contains(u"archivio dell'evento"_s));
    // Failing to load must neither create the missing archive nor, as the next check shows,
    // disturb the one opened before.
    QVERIFY(!QFile::exists(m_fx->path(u"Secondo.eve"_s)));
    QCOMPARE(m_fx->readFile(u"Primo.eve"_s), QByteArray("A1\r\nA2\r\n"));
}

void TestEvento::enterInSearchFieldOnlyMovesFocus()
{
    TfrmEvento* screen = m_fx->openEvent(u"Concerto"_s, QByteArray());
    // A widget gets keyboard focus only in an active window, so the focus check below depends on
    // this wait.
    QVERIFY(QTest::qWaitForWindowActive(screen));
    screen->txtTrova->setFocus();
    QTest::keyClicks(screen->txtTrova, u"abc"_s);
    QTest::keyClick(screen->txtTrova, Qt::Key_Return, Qt::ShiftModifier);
    QTRY_VERIFY(screen->btnTrova->hasFocus());
    // The list is empty, and a search on an empty list shows a message, as the end of this test
    // confirms. No message here therefore means that Enter ran no search.
    QVERIFY(m_fx->messages().isEmpty());
    QCOMPARE(screen->txtTrova->text(), u"abc"_s);

    QTest::keyClick(screen->btnTrova, Qt::Key_Return);
    QCOMPARE(ShownMessages(),
             OnlyMessage(Messages::Kind::Plain,
                         QStringLiteral("Ricerca non applicabile: la lista non contiene nessuna voce.")));
}

void TestEvento::hintLine_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("hint");
    // A marker distinct from the empty string: "" means the hint line is emptied, while this means
    // it keeps the text it had.
    const QString unchanged = QStringLiteral("<unchanged>");
    QTest::newRow("Importa")
        << u"btnImporta"_s << u"Alimenta l'elenco dei posti importando i dati dal file di configurazione."_s;
    QTest::newRow("Aggiungi") << u"btnAggiungi"_s << u"Aggiungi un posto all'elenco."_s;
    QTest::newRow("Elimina") << u"btnElimina"_s << u"Elimina dall'elenco il posto selezionato."_s;
    QTest::newRow("Cancella") << u"btnCancellaLista"_s << u"Cancella l'intera lista dei posti."_s;
    QTest::newRow("Stampa") << u"btnStampa"_s << u"Stampa l'elenco dei posti prenotati."_s;
    QTest::newRow("Salva") << u"btnSalva_e_Chiudi"_s
                           << u"Salva l'elenco dei posti prenotati e chiudi questa schermata."_s;
    QTest::newRow("Prenota") << u"btnPrenota"_s
                             << u"Prenota il posto selezionato o disdici la prenotazione."_s;
    QTest::newRow("Guida") << u"btnGuida"_s << u"Visualizza la guida in linea."_s;
    QTest::newRow("Trova") << u"btnTrova"_s << u"Cerca un posto o una persona in elenco."_s;
    QTest::newRow("Conta") << u"btnContaPosti"_s
                           << u"Riepiloga i posti totali, i posti prenotati e i posti liberi."_s;
    QTest::newRow("Importa da file")
        << u"btnImportaFile"_s << u"Importa le prenotazioni da un foglio di calcolo (Excel, LibreOffice o CSV)."_s;
    QTest::newRow("Esporta") << u"btnEsporta"_s
                             << u"Esporta l'elenco dei posti in un file per Excel, LibreOffice o CSV."_s;
    QTest::newRow("section empties") << u"shpSezione01"_s << u""_s;
    QTest::newRow("title empties") << u"lblNome"_s << u""_s;
    QTest::newRow("list empties") << u"lstRecords"_s << u""_s;
    QTest::newRow("search field keeps") << u"txtTrova"_s << unchanged;
    QTest::newRow("magnifier keeps") << u"icoLente"_s << unchanged;
    QTest::newRow("chairs keep") << u"imgIcona"_s << unchanged;
}

void TestEvento::hintLine()
{
    QFETCH(QString, control);
    QFETCH(QString, hint);
    TfrmEvento* screen = m_fx->openEvent(u"Concerto"_s, "A1\r\n");
    const QString before = QStringLiteral("Pronto per assegnare un nuovo posto...");
    QCOMPARE(screen->panInfo->text(), before);
    QWidget* widget = child<QWidget>(screen, qPrintable(control));
    // A scroll area receives mouse events on its viewport, so the move has to be sent there for
    // the list.
    if (auto* list = qobject_cast<QAbstractScrollArea*>(widget))
        widget = list->viewport();
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers the move before it returns and needs no real pointer, so the hint can be
    // read on the next line.
    QApplication::sendEvent(widget, &move);
    QCOMPARE(screen->panInfo->text(), hint == QStringLiteral("<unchanged>") ? before : hint);
}

// "Cronologia" lists the event's history over the screen; its undo is a
// change of the screen's rows, left unsaved.
void TestEvento::historyUndoesOnTheScreensRows()
{
    const QString path = m_fx->path(u"Concerto.eve"_s);
    m_fx->writeFile(u"Concerto.eve"_s, "A1\r\nA2\r\n");
    const RowList base = *Rows::LoadRows(path);
    const RowList shown(QStringList{u"A1"_s, Rows::MakeBookingRow(u"A2"_s, u"Rossi"_s, QString())});
    History::FolderLog log(path, {u"CASSA"_s, u"mario"_s});
    // The order matters: the change is begun in the log before the file is written and marked as
    // landed only once the save has succeeded.
    const auto pending = log.begin(base, shown, History::Derive(base, shown, RowMerge::Identity::SeatField));
    QVERIFY(Rows::SaveRows(path, shown));
    QVERIFY(log.landed(pending));
    // The archive's current bytes are passed back in, so opening the event leaves the booking just
    // saved as it is.
    TfrmEvento* screen = m_fx->openEvent(u"Concerto"_s, m_fx->readFile(u"Concerto.eve"_s));
    // Stays -1 if the dialog handler never runs or stops at its name check, so the later
    // comparison with 1 catches both.
    int listed = -1;
    // QCOMPARE returns from the handler on a mismatch, so the cast is reached only when the dialog
    // carries the expected name. The handler also closes the window; the click that opened it can
    // then finish.
    Modal::Seam::push([&listed](QDialog& d) {
        QCOMPARE(d.objectName(), u"frmCronologia"_s);
        auto& window = static_cast<TfrmCronologia&>(d);
        listed = window.entries()->count();
        window.entries()->select(0);
        QTest::mouseClick(window.btnAnnullaModifica, Qt::LeftButton);
        QTest::mouseClick(window.btnChiudi, Qt::LeftButton);
    });
    QTest::mouseClick(screen->btnCronologia, Qt::LeftButton);
    QCOMPARE(listed, 1);
    // The undo turned the booked A2 back into the bare seat it was in base.
    QCOMPARE(m_fx->shownRows(), (QStringList{u"A1"_s, u"A2"_s}));
    // Unsaved: the file still holds the booking.
    QCOMPARE(Rows::LoadRows(path)->at(1), Rows::Trim(shown.at(1)));
    QVERIFY(screen->btnCronologia->accessibleName().contains(u"Cronologia"_s));
}

// The test class is declared in a .cpp file, so the generated moc code has to be included after it
// for its slots to be found.
QTEST_MAIN(TestEvento)
#include "tst_evento.moc"
