/*
 * Drives the two dialogs of the event screen, the one that adds a seat and the one that books it,
 * and checks the rows and the file that result. A test opens an archive through the fixture,
 * selects a row, hands Modal::Seam a handler and then presses the screen's button; the handler
 * acts as the operator while the dialog is up. The handler must therefore be pushed before the
 * press. Results are read after the press, from the list on screen or, where single bytes matter,
 * from the archive once saved.
 */
#include "BookingTestSupport.h"

#include "booking/AggiungiPosto.h"
#include "booking/Prenota_Posto.h"
#include "core/rows/Rows.h"
#include "kit/ModalDialog.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

const QString NoSeatName = u"Attenzione: non è stato indicato alcun nome da attribuire al posto."_s;
const QString NoSeat = u"Attenzione: non è stato indicato il numero o nome del posto."_s;

// Replaces a field's content with key presses, not setText(), so that the field's length limit
// applies as it does to the operator. An empty text just clears the field.
void Retype(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    TypeText(field, text);
}

// Gives exactly width characters: "Posto 9" at 50 gets 43 spaces after it, and a longer text is
// cut.
QString Pad(const QString& text, int width)
{
    return text.leftJustified(width, u' ', true);
}

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    // QTest runs init() and cleanup() around each data row, so no row sees the archive, dialogs or
    // messages of the one before. m_fx is null outside that span.
    void init() { m_fx = std::make_unique<EventFixture>(); }
    void cleanup() { m_fx.reset(); }

    void addSeat_data();
    void addSeat();
    void addSeatByEnterKeys();
    void blankSeatStaysOpen_data();
    void blankSeatStaysOpen();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void bookingPrefilledFromRow_data();
    void bookingPrefilledFromRow();
    void bookingSavedByteExact_data();
    void bookingSavedByteExact();
    void bookingKeepsTheSeatFieldAsLoaded_data();
    void bookingKeepsTheSeatFieldAsLoaded();
    void bookingByEnterKeys();
    void bookingFirstAndLastRowInPlace_data();
    void bookingFirstAndLastRowInPlace();
    void bookingDialogOpensAfreshForEachSeat_data();
    void bookingDialogOpensAfreshForEachSeat();

private:
    // The archive becomes Concerto.eve in the temporary folder, the name under which the tests
    // read it back after saving.
    TfrmEvento* open(const QByteArray& archive) { return m_fx->openEvent(u"Concerto"_s, archive); }
    std::unique_ptr<EventFixture> m_fx;
};

void TestDialogs::addSeat_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("row");
    // The outer spaces go, and the 7 characters left are filled up to the 50 of the seat field.
    QTest::newRow("trimmed and fitted") << u"  Posto 9 "_s << Pad(u"Posto 9"_s, 50);
    QTest::newRow("typing stops at 50") << QString(60, u'x') << QString(50, u'x');
    QTest::newRow("accented name") << u"Poltrona È"_s << Pad(u"Poltrona È"_s, 50);
}

// A new seat goes to the end of the list, whichever row is selected, and leaves the selection
// where it was.
void TestDialogs::addSeat()
{
    QFETCH(QString, typed);
    QFETCH(QString, row);
    TfrmEvento* screen = open("A1\r\nA2\r\n");
    ClickRow(screen->lstRecords, 0);
    // The locals can be captured by reference because the handler runs within the click below. A
    // failed check in it returns from the handler alone; the test function still goes on.
    Modal::Seam::push([&](QDialog& d) {
        auto& dialog = static_cast<TfrmAggiungiPosto&>(d);
        QCOMPARE(dialog.windowTitle(), u" Aggiungi posto"_s);
        TypeText(dialog.txtNomePosto, typed);
        QTest::mouseClick(dialog.btnApplica, Qt::LeftButton);
    });
    QTest::mouseClick(screen->btnAggiungi, Qt::LeftButton);
    // Only the new row is padded: the rows loaded from the file keep their own length.
    QCOMPARE(m_fx->shownRows(), (QStringList{u"A1"_s, u"A2"_s, row}));
    QCOMPARE(m_fx->selectedRow(), 0);
    QVERIFY(m_fx->messages().isEmpty());
}

// Enter in the field only moves the focus to the button; a second press, on the button, applies.
// The keypad's Enter and the main Return are both tried.
void TestDialogs::addSeatByEnterKeys()
{
    TfrmEvento* screen = open(QByteArray());
    Modal::Seam::push([](QDialog& d) {
        auto& dialog = static_cast<TfrmAggiungiPosto&>(d);
        // Focus may arrive only after some turns of the event loop, so it is waited for before
        // typing.
        QTRY_VERIFY(dialog.txtNomePosto->hasFocus());
        QTest::keyClicks(dialog.txtNomePosto, u"B7"_s);
        QTest::keyClick(dialog.txtNomePosto, Qt::Key_Enter);
        QVERIFY(dialog.btnApplica->hasFocus());
        QVERIFY(dialog.isVisible());
        QTest::keyClick(dialog.btnApplica, Qt::Key_Return);
        QVERIFY(!dialog.isVisible());
    });
    QTest::mouseClick(screen->btnAggiungi, Qt::LeftButton);
    QCOMPARE(m_fx->shownRows(), QStringList{Pad(u"B7"_s, 50)});
}

void TestDialogs::blankSeatStaysOpen_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("warning");
    QTest::newRow("Aggiungi posto") << u"btnAggiungi"_s << u"   "_s << NoSeatName;
    QTest::newRow("Prenota / Disdici") << u"btnPrenota"_s << u"   "_s << NoSeat;
    // Control characters become spaces in the row: a booking would begin
    // with blanks and load back with its fields shifted.
    QTest::newRow("Aggiungi posto, control characters only")
        << u"btnAggiungi"_s << u"\u0001\u0085"_s << NoSeatName;
    QTest::newRow("Prenota / Disdici, control characters only")
        << u"btnPrenota"_s << u"\u0001\u0085"_s << NoSeat;
}

// Runs on both dialogs, so the widgets are looked up by object name and not through a dialog type.
// The dialog must stay open with the focus back on the seat field.
void TestDialogs::blankSeatStaysOpen()
{
    QFETCH(QString, command);
    QFETCH(QString, typed);
    QFETCH(QString, warning);
    TfrmEvento* screen = open("A1\r\n");
    ClickRow(screen->lstRecords, 0);
    Modal::Seam::push([&](QDialog& dialog) {
        auto* seat = child<QLineEdit>(&dialog, "txtNomePosto");
        // Tells the two kinds of row apart: three spaces trim to nothing and are typed, while
        // U+0001 is no white space, so that row is not empty after trimming and takes the other
        // way.
        if (typed.trimmed().isEmpty()) {
            Retype(seat, typed);
        } else { // no key types a control character: pasted
            seat->selectAll();
            seat->insert(typed);
        }
        // Only the booking dialog has this field. Filling it shows that a person's name does not
        // make up for a blank seat.
        auto* persona = dialog.findChild<QLineEdit*>(u"txtPersona"_s);
        if (persona)
            QTest::keyClicks(persona, u"Rossi"_s);
        child<QPushButton>(&dialog, "btnApplica")->click();
        QVERIFY(dialog.isVisible());
        QTRY_VERIFY(seat->hasFocus());
        QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Warning, warning));
    });
    QTest::mouseClick(child<QAbstractButton>(screen, qPrintable(command)), Qt::LeftButton);
    QCOMPARE(m_fx->shownRows(), QStringList{u"A1"_s});
}

void TestDialogs::cancelChangesNothing_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("Aggiungi posto") << u"btnAggiungi"_s;
    QTest::newRow("Prenota / Disdici") << u"btnPrenota"_s;
}

void TestDialogs::cancelChangesNothing()
{
    QFETCH(QString, command);
    TfrmEvento* screen = open("A1\r\nA2\r\n");
    ClickRow(screen->lstRecords, 1);
    Modal::Seam::push([](QDialog& dialog) {
        QTest::keyClicks(child<QLineEdit>(&dialog, "txtNomePosto"), u"Z9"_s);
        child<QPushButton>(&dialog, "btnAnnulla")->click();
    });
    QTest::mouseClick(child<QAbstractButton>(screen, qPrintable(command)), Qt::LeftButton);
    // Shows that a dialog did open; without this, an unchanged list could also mean that the
    // button did nothing.
    QCOMPARE(Modal::Seam::opened().size(), 1);
    QCOMPARE(m_fx->shownRows(), (QStringList{u"A1"_s, u"A2"_s}));
    // Cancelling keeps the selection, whereas applying a booking clears it.
    QCOMPARE(m_fx->selectedRow(), 1);
}

void TestDialogs::bookingPrefilledFromRow_data()
{
    QTest::addColumn<QString>("seat");
    QTest::addColumn<QString>("person");
    QTest::addColumn<QString>("phone");
    QTest::newRow("ordinary") << u"Fila B 3"_s << u"Maria Rossi"_s << u"+39 333 12"_s;
    // A field read at the wrong place would lose its last character.
    QTest::newRow("every field at its width") << QString(49, u's') + u'S' << QString(29, u'p') + u'P'
                                              << u"+39 0521 123456 789012 34567 9"_s;
}

// A booking row has fixed columns: the seat in 0 to 49, the person from 52, the phone from 89. The
// dialog must take its fields from there and show them without the padding.
void TestDialogs::bookingPrefilledFromRow()
{
    QFETCH(QString, seat);
    QFETCH(QString, person);
    QFETCH(QString, phone);
    TfrmEvento* screen = open(ListFile({u"A1"_s, Rows::MakeBookingRow(seat, person, phone)}));
    ClickRow(screen->lstRecords, 1);
    QStringList seen;
    Modal::Seam::push([&](QDialog& d) {
        auto& dialog = static_cast<TfrmPrenota_Posto&>(d);
        seen << dialog.txtNomePosto->text() << dialog.txtPersona->text() << dialog.txtRecapito->text();
        QTRY_VERIFY(dialog.txtPersona->hasFocus());
        QCOMPARE(dialog.txtNomePosto->maxLength(), 50);
        QCOMPARE(dialog.txtPersona->maxLength(), 30);
        QCOMPARE(dialog.txtRecapito->maxLength(), 30);
    });
    QTest::mouseClick(screen->btnPrenota, Qt::LeftButton);
    QCOMPARE(Modal::Seam::opened(), QList<QString>{u"frmPrenota_Posto"_s});
    QCOMPARE(seen, (QStringList{seat, person, phone}));
}

// A saved booking is 119 bytes: 50 for the seat, 2 spaces, 30 for the person, 7 for the label and
// 30 for the phone. For "A2" and "Rossi" that is 2 + 50, 5 + 25, 7 and 30.
void TestDialogs::bookingSavedByteExact_data()
{
    QTest::addColumn<QString>("seat");
    QTest::addColumn<QString>("person");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QByteArray>("saved");
    const QByteArray tel = "  Tel. ";
    QTest::newRow("person without phone")
        << u"A2"_s << u"Rossi"_s << QString()
        << "A2" + QByteArray(50, ' ') + "Rossi" + QByteArray(25, ' ') + tel + QByteArray(30, ' ');
    // Without a person there is no booking: the phone and even the label are dropped, and "A2" is
    // followed by 117 blanks, which keeps the row at 119 bytes.
    QTest::newRow("phone without person")
        << u"A2"_s << QString() << u"333 1234"_s << "A2" + QByteArray(117, ' ');
    QTest::newRow("spaces as person") << u"A2"_s << u"   "_s << u"333"_s << "A2" + QByteArray(117, ' ');
    QTest::newRow("full fields") << QString(50, u's') << QString(30, u'p') << QString(30, u't')
                                 << QByteArray(50, 's') + "  " + QByteArray(30, 'p') + tel +
                                        QByteArray(30, 't');
    // The excess 5 characters of each field are refused while typing, so the row equals the one of
    // the full fields.
    QTest::newRow("typing stops at the widths")
        << QString(55, u's') << QString(35, u'p') << QString(35, u't')
        << QByteArray(50, 's') + "  " + QByteArray(30, 'p') + tel + QByteArray(30, 't');
    QTest::newRow("renamed and booked") << u"Palco 1"_s << u"Bianchi"_s << u"02 555"_s
                                        << "Palco 1" + QByteArray(45, ' ') + "Bianchi" + QByteArray(23, ' ') +
                                               tel + "02 555" + QByteArray(24, ' ');
    // Each accented letter is one byte in the file, so the 9 characters of the name leave 21
    // spaces.
    QTest::newRow("accented person") << u"A2"_s << u"Niccolò È"_s << QString()
                                     << "A2" + QByteArray(50, ' ') + "Niccol\xF2 \xC8" + QByteArray(21, ' ') +
                                            tel + QByteArray(30, ' ');
}

// The seat starts out booked to someone else, so anything left of the old person or phone would
// show in the saved bytes.
void TestDialogs::bookingSavedByteExact()
{
    QFETCH(QString, seat);
    QFETCH(QString, person);
    QFETCH(QString, phone);
    QFETCH(QByteArray, saved);
    TfrmEvento* screen =
        open(ListFile({u"A1"_s, Rows::Trim(Rows::MakeBookingRow(u"A2"_s, u"Verdi"_s, u"1"_s)), u"A3"_s}));
    ClickRow(screen->lstRecords, 1);
    Modal::Seam::push([&](QDialog& d) {
        auto& dialog = static_cast<TfrmPrenota_Posto&>(d);
        Retype(dialog.txtNomePosto, seat);
        Retype(dialog.txtPersona, person);
        Retype(dialog.txtRecapito, phone);
        QTest::mouseClick(dialog.btnApplica, Qt::LeftButton);
    });
    QTest::mouseClick(screen->btnPrenota, Qt::LeftButton);
    QCOMPARE(m_fx->shownRows().size(), 3);
    // Applying clears the selection, in the row model and in the view alike; the two are checked
    // apart.
    QCOMPARE(m_fx->selectedRow(), -1);
    QVERIFY(screen->lstRecords->selectionModel()->selectedIndexes().isEmpty());

    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
    // The neighbours are written back as they were, and the booked row keeps its trailing blanks.
    QCOMPARE(m_fx->readFile(u"Concerto.eve"_s), "A1\r\n" + saved + "\r\nA3\r\n");
}

// The control-character rule is for what the operator types: booking a
// seat whose name holds such bytes (a tab, DEL, the code page's undefined
// bytes, UTF-8 read as Windows-1252) must not rename it.
void TestDialogs::bookingKeepsTheSeatFieldAsLoaded_data()
{
    QTest::addColumn<QByteArray>("seat");
    // The literals are split before the digit because a hex escape takes in all the hex digits
    // that follow: "\x091" would be read as one character.
    QTest::newRow("tab") << QByteArray("Posto\x09" "1");
    QTest::newRow("delete") << QByteArray("Posto\x7F" "1");
    QTest::newRow("undefined bytes") << QByteArray("P\x81\x8D\x8F\x90\x9D" "1");
    // The two bytes of the accented letter count as two characters here, so they take two places
    // of the 50.
    QTest::newRow("UTF-8 read as the code page") << QByteArray("Posto \xC3\x81 1");
    // Fills the field completely, with the odd byte in the last place and no padding after it.
    QTest::newRow("fifty characters") << QByteArray(49, 'x') + '\x7F';
}

void TestDialogs::bookingKeepsTheSeatFieldAsLoaded()
{
    QFETCH(QByteArray, seat);
    TfrmEvento* screen = open(seat + "\r\nA2\r\n");
    ClickRow(screen->lstRecords, 0);
    Modal::Seam::push([&](QDialog& d) {
        auto& dialog = static_cast<TfrmPrenota_Posto&>(d);
        // Only the person is typed. The seat field is left alone, since retyping it would bring in
        // the rule for typed text.
        Retype(dialog.txtPersona, u"Rossi"_s);
        QTest::mouseClick(dialog.btnApplica, Qt::LeftButton);
    });
    QTest::mouseClick(screen->btnPrenota, Qt::LeftButton);
    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
    // One byte is one character in the file, so the byte count gives the padding: the 7 bytes of
    // the tab row get 43 spaces.
    const QByteArray booked = seat + QByteArray(50 - seat.size(), ' ') + "  Rossi" + QByteArray(25, ' ') +
                              "  Tel. " + QByteArray(30, ' ');
    QCOMPARE(m_fx->readFile(u"Concerto.eve"_s), booked + "\r\nA2\r\n");
}

// Enter leads from seat to person, from person to phone and from phone to the button; only a press
// on the button itself applies.
void TestDialogs::bookingByEnterKeys()
{
    TfrmEvento* screen = open("A1\r\n");
    ClickRow(screen->lstRecords, 0);
    Modal::Seam::push([](QDialog& d) {
        auto& dialog = static_cast<TfrmPrenota_Posto&>(d);
        QTRY_VERIFY(dialog.txtPersona->hasFocus());
        QTest::keyClicks(dialog.txtPersona, u"Rossi"_s);
        // Return moves on with Ctrl held down too.
        QTest::keyClick(dialog.txtPersona, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(dialog.txtRecapito->hasFocus());
        QTest::keyClicks(dialog.txtRecapito, u"333"_s);
        QTest::keyClick(dialog.txtRecapito, Qt::Key_Enter);
        QVERIFY(dialog.btnApplica->hasFocus());
        QVERIFY(dialog.isVisible());
        // Back to the first field, to walk the whole chain once more and apply at its end. Nothing
        // is typed on this pass, so the texts entered before must survive it.
        dialog.txtNomePosto->setFocus();
        QTest::keyClick(dialog.txtNomePosto, Qt::Key_Return);
        QVERIFY(dialog.txtPersona->hasFocus());
        QTest::keyClick(dialog.txtPersona, Qt::Key_Return);
        QTest::keyClick(dialog.txtRecapito, Qt::Key_Return);
        QTest::keyClick(dialog.btnApplica, Qt::Key_Return);
    });
    QTest::mouseClick(screen->btnPrenota, Qt::LeftButton);
    QCOMPARE(m_fx->shownRows(), QStringList{Rows::MakeBookingRow(u"A1"_s, u"Rossi"_s, u"333"_s)});
}

void TestDialogs::bookingFirstAndLastRowInPlace_data()
{
    QTest::addColumn<int>("row");
    QTest::newRow("first") << 0;
    QTest::newRow("last") << 2;
}

// Takes the two ends of the list, rows 0 and 2 of three, where a wrong index would show: the
// booked row must stay in its place and the others unchanged.
void TestDialogs::bookingFirstAndLastRowInPlace()
{
    QFETCH(int, row);
    TfrmEvento* screen = open("A1\r\nA2\r\nA3\r\n");
    ClickRow(screen->lstRecords, row);
    Modal::Seam::push([](QDialog& d) {
        auto& dialog = static_cast<TfrmPrenota_Posto&>(d);
        QTest::keyClicks(dialog.txtPersona, u"Rossi"_s);
        QTest::mouseClick(dialog.btnApplica, Qt::LeftButton);
    });
    QTest::mouseClick(screen->btnPrenota, Qt::LeftButton);
    QStringList expected{u"A1"_s, u"A2"_s, u"A3"_s};
    expected[row] = Rows::MakeBookingRow(expected[row], u"Rossi"_s, QString());
    QCOMPARE(m_fx->shownRows(), expected);

    // Nothing is selected now: the next press warns instead of opening.
    QTest::mouseClick(screen->btnPrenota, Qt::LeftButton);
    // Still the one dialog of the first press; the second press adds only a message.
    QCOMPARE(Modal::Seam::opened().size(), 1);
    QCOMPARE(m_fx->messages().size(), 1);
}

void TestDialogs::bookingDialogOpensAfreshForEachSeat_data()
{
    QTest::addColumn<bool>("applied");
    // This column is looked at first: when true the dialog is cancelled by Return on its button,
    // whatever the applied column says, so it is paired with false there.
    QTest::addColumn<bool>("focusLeftOnAButton");
    QTest::newRow("the last one cancelled while typing") << false << false;
    QTest::newRow("the last one cancelled from its buttons") << false << true;
    QTest::newRow("the last one applied") << true << false;
}

// The screen keeps its booking dialog from one booking to the next: each
// opening shows the chosen seat's own fields, nothing typed the time before,
// and starts again at the person's field.
void TestDialogs::bookingDialogOpensAfreshForEachSeat()
{
    QFETCH(bool, applied);
    QFETCH(bool, focusLeftOnAButton);
    TfrmEvento* screen =
        open(ListFile({Rows::MakeBookingRow(u"A1"_s, u"Maria Rossi"_s, u"333 1"_s), u"A2"_s}));
    ClickRow(screen->lstRecords, 0);
    // Turns null by itself if the dialog is deleted, so the check after the click tells a dialog
    // that was hidden from one that was destroyed.
    QPointer<QDialog> first;
    Modal::Seam::push([&](QDialog& d) {
        first = &d;
        auto& dialog = static_cast<TfrmPrenota_Posto&>(d);
        Retype(dialog.txtPersona, u"Bianchi"_s);
        // Added to the loaded phone, not in place of it: "333 1" becomes "333 1999".
        QTest::keyClicks(dialog.txtRecapito, u"999"_s);
        // The other branch uses click(), which does not move the focus, so the dialog closes with
        // it still in a text field.
        if (focusLeftOnAButton) {
            dialog.btnAnnulla->setFocus();
            QTest::keyClick(dialog.btnAnnulla, Qt::Key_Return);
        } else {
            (applied ? dialog.btnApplica : dialog.btnAnnulla)->click();
        }
    });
    QTest::mouseClick(screen->btnPrenota, Qt::LeftButton);
    QVERIFY(first && !first->isVisible());

    // Needed in both cases: after applying no row is selected, after cancelling the first one
    // still is.
    ClickRow(screen->lstRecords, 1);
    QStringList seen;
    Modal::Seam::push([&](QDialog& d) {
        auto& dialog = static_cast<TfrmPrenota_Posto&>(d);
        seen << dialog.txtNomePosto->text() << dialog.txtPersona->text() << dialog.txtRecapito->text();
        QTRY_VERIFY(dialog.txtPersona->hasFocus());
        // Typed without clearing the field first, so any text left over from the first seat would
        // end up in the row.
        QTest::keyClicks(dialog.txtPersona, u"Verdi"_s);
        QTest::keyClick(dialog.txtPersona, Qt::Key_Return);
        QTest::keyClick(dialog.txtRecapito, Qt::Key_Return);
        QTest::keyClick(dialog.btnApplica, Qt::Key_Return);
    });
    QTest::mouseClick(screen->btnPrenota, Qt::LeftButton);
    QCOMPARE(seen, (QStringList{u"A2"_s, QString(), QString()}));
    // A cancelled booking leaves the row as loaded, without its trailing blanks; an applied one
    // shows the full-width row with the new person and the lengthened phone.
    const QString firstRow = applied ? Rows::MakeBookingRow(u"A1"_s, u"Bianchi"_s, u"333 1999"_s)
                                     : Rows::Trim(Rows::MakeBookingRow(u"A1"_s, u"Maria Rossi"_s, u"333 1"_s));
    QCOMPARE(m_fx->shownRows(), (QStringList{firstRow, Rows::MakeBookingRow(u"A2"_s, u"Verdi"_s, {})}));
    QCOMPARE(Modal::Seam::opened().size(), 2);
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
