/*
 * Runs exports and imports of row lists through their real dialogs, with scripted answers in place
 * of a person. Typically a test installs the file dialog's answer and pushes a handler for the
 * next modal dialog, then calls ExportList, ImportBookings or ImportSeatNames. That order matters,
 * since the dialogs open and close inside the call. The handler clicks and checks controls while
 * the dialog is open; afterwards the test compares the written file, the returned rows or the
 * shown messages. The fixture is made anew around each test, while the temporary folder lasts for
 * the whole run.
 */
#include "support/GuiFixture.h"
#include "support/TestFiles.h"

#include "core/rows/Rows.h"
#include "exchange/Esporta.h"
#include "exchange/ExchangeList.h"
#include "exchange/Importa.h"
#include "kit/FileDialogs.h"
#include "kit/ModalDialog.h"
#include "kit/PictureButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString b(const QString& seat, const QString& person, const QString& phone = {})
{
    return Rows::MakeBookingRow(seat, person, phone);
}

// Three rows that tell the filters apart: A1 booked with a phone, A2 free, A3 booked without a
// phone. So "all" gives 3 rows, "booked" 2 and "free" 1, the counts exportsWhatTheDialogChose
// expects. A3's person starts with an equals sign to show how the CSV export writes such text.
const RowList EventRows(QStringList{b(u"A1"_s, u"Rossi"_s, u"0521123456"_s), u"A2"_s,
                                    b(u"A3"_s, u"=1+1 (nome ostile)"_s)});

// Fills the export dialog as a person would: the format, the rows, the
// encoding, then "Esporta...".
Modal::Seam::Handler exportAs(const QString& format, const QString& rows = u"optTutti"_s,
                              const QString& encoding = QString())
{
    // Captures by value, because the handler runs when the dialog opens, after exportAs has
    // returned and its parameters are gone.
    return [=](QDialog& dialog) {
        // A failed QVERIFY2 leaves just this inner lambda: the failure is recorded, and the steps
        // after the call still run.
        const auto choose = [&dialog](const QString& name) {
            auto* option = dialog.findChild<QRadioButton*>(name);
            QVERIFY2(option, qPrintable(name));
            // A hidden option cannot be clicked by a person, so it is passed over. The click lands
            // near the left edge, on the round mark, because a radio button reacts to its mark and
            // label and not to empty space in the middle of a wide widget.
            if (option->isVisible())
                QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(4, 8));
        };
        // The format goes first: the encoding options are shown for CSV alone, so an encoding
        // chosen before it could still be hidden and be skipped.
        choose(format);
        choose(rows);
        // An empty name leaves the encoding at whatever the dialog starts with.
        if (!encoding.isEmpty())
            choose(encoding);
        QTest::mouseClick(child<PictureButton>(&dialog, "btnEsporta"), Qt::LeftButton);
    };
}

// Closing step of the import handlers that accept the preview; their checks of the table and
// labels come before it.
void pressApply(QDialog& dialog)
{
    QTest::mouseClick(child<PictureButton>(&dialog, "btnApplica"), Qt::LeftButton);
}

} // namespace

/// The export dialog, the file dialogs and the import preview, driven as a
/// person drives them.
class TestExchange : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void exportsWhatTheDialogChose_data();
    void exportsWhatTheDialogChose();
    void exportProposesTheEventsName();
    void cancelledExportWritesNothing();
    void failedExportNamesTheCause();
    void previewGuessesColumnsAndApplies();
    void previewFollowsTheOperatorsChoices();
    void previewWithNothingToChange();
    void cancelledImportChangesNothing();
    void unreadableFileIsToldWithItsCause();
    void seatNamesPreview();
    void everyControlIsReachedAndNamed();

private:
    // Builds a path without creating anything. The folder belongs to the one test object, so files
    // outlive the test that wrote them: r.csv is used by three tests, and each writes it again
    // before importing. A test that expects a file to be absent needs a name no other test writes.
    QString outside(const QString& name) const { return m_outside.filePath(name); }
    std::unique_ptr<ScreenFixture> m_fx;
    QTemporaryDir m_outside;
    QWidget m_owner;
};

void TestExchange::init()
{
    m_fx = std::make_unique<ScreenFixture>();
    // Cancelling is the default answer, so a test that installs nothing gets a cancelled file
    // dialog. exportProposesTheEventsName and the first half of cancelledImportChangesNothing rely
    // on this.
    FileDialogs::Seam::install(FileDialogs::Seam::Cancel());
}

void TestExchange::cleanup()
{
    FileDialogs::Seam::uninstall();
    m_fx.reset();
}

void TestExchange::exportsWhatTheDialogChose_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("start");
    // XLSX and ODS are both ZIP packages, so the expected start is the ZIP signature and says
    // nothing about the cells inside.
    QTest::newRow("Excel, all") << u"optXlsx"_s << u"optTutti"_s << QString() << false << u"Convegno.xlsx"_s
                                << u"Convegno.xlsx"_s << QByteArray("PK\x03\x04");
    // The suffix is matched without regard to case: liberi.ODS is kept as typed and does not
    // become liberi.ODS.ods.
    QTest::newRow("LibreOffice, free only, suffix in capitals")
        << u"optOds"_s << u"optLiberi"_s << QString() << true << u"liberi.ODS"_s << u"liberi.ODS"_s
        << QByteArray("PK\x03\x04");
    // The content begins with the UTF-8 byte order mark. A2 is left out as free, and an apostrophe
    // precedes the phone with a leading zero and the person starting with an equals sign, while
    // Rossi and A3's empty phone get none.
    QTest::newRow("CSV, booked only, UTF-8, suffix added")
        << u"optCsv"_s << u"optPrenotati"_s << u"optUtf8"_s << true << u"prenotati"_s << u"prenotati.csv"_s
        << QByteArray(
               "\xEF\xBB\xBFPosto;Persona;Telefono\r\nA1;Rossi;'0521123456\r\nA3;'=1+1 (nome ostile);\r\n");
    // A foreign suffix counts as part of the name, so .csv is added after .lst. With no encoding
    // chosen the file starts directly with the header, without a mark, and the free seat A2 is
    // written with two empty fields.
    QTest::newRow("CSV, another suffix kept apart")
        << u"optCsv"_s << u"optTutti"_s << QString() << false << u"Elenco_Posti.lst"_s
        << u"Elenco_Posti.lst.csv"_s
        << QByteArray("Posto;Persona;Telefono\r\nA1;Rossi;'0521123456\r\nA2;;\r\n");
}

void TestExchange::exportsWhatTheDialogChose()
{
    QFETCH(QString, format);
    QFETCH(QString, rows);
    QFETCH(QString, encoding);
    QFETCH(bool, unsaved);
    QFETCH(QString, answer);
    QFETCH(QString, written);
    QFETCH(QByteArray, start);
    FileDialogs::Seam::install(FileDialogs::Seam::Choose(outside(answer)));
    Modal::Seam::push(exportAs(format, rows, encoding));
    ExportList(&m_owner, {ExportRequest::List::Event, EventRows, u"Convegno"_s, unsaved});
    QCOMPARE(Modal::Seam::opened(), QList<QString>{u"frmEsporta"_s});
    QCOMPARE(FileDialogs::Seam::asked(), 1);
    // Compares the beginning alone, which lets the workbook rows give just a signature and the
    // last CSV row stop after A2.
    QVERIFY(ReadFile(outside(written)).startsWith(start));
    // Counts follow EventRows and leave out the header line. A count of 1 is worded "una riga" and
    // not "1 righe", which the free-only row covers.
    const qsizetype count = rows == u"optTutti" ? 3 : rows == u"optPrenotati" ? 2 : 1;
    QString text = u"L'elenco è stato esportato nel file %1 (%2 oltre all'intestazione)."_s.arg(
        outside(written), count == 1 ? u"una riga"_s : u"%1 righe"_s.arg(count));
    if (unsaved)
        text +=
            u"\r\n\r\nIl file contiene l'elenco come appare sullo schermo, comprese le modifiche non ancora salvate."_s;
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Information, text));
}

void TestExchange::exportProposesTheEventsName()
{
    // The file dialog is cancelled by the answer from init, so nothing is written; the request it
    // received is still kept and can be examined.
    Modal::Seam::push(exportAs(u"optOds"_s));
    ExportList(&m_owner, {ExportRequest::List::Event, EventRows, u"Gita a Roma"_s, false});
    const FileDialogs::Request& asked = FileDialogs::Seam::lastRequest();
    QCOMPARE(asked.kind, FileDialogs::Request::Kind::Save);
    QCOMPARE(QFileInfo(asked.proposed).fileName(), u"Gita a Roma.ods"_s);
    QCOMPARE(QFileInfo(asked.proposed).absolutePath(),
             QFileInfo(FileDialogs::StartFolder()).absoluteFilePath());
    QCOMPARE(asked.filters, QStringList{u"LibreOffice (*.ods)"_s});
    Modal::Seam::push([](QDialog& dialog) {
        // The seat list has no booked or free rows to choose among.
        QVERIFY(!child<QRadioButton>(&dialog, "optPrenotati")->isVisible());
        QTest::mouseClick(child<PictureButton>(&dialog, "btnEsporta"), Qt::LeftButton);
    });
    // A seat list has no event name, so a fixed one is proposed. The handler picks no format, and
    // the .xlsx suffix therefore shows the format the dialog starts with.
    ExportList(&m_owner, {ExportRequest::List::SeatList, RowList(QStringList{u"A1"_s}), QString(), false});
    QCOMPARE(QFileInfo(FileDialogs::Seam::lastRequest().proposed).fileName(), u"Elenco posti.xlsx"_s);
    QVERIFY(m_fx->messages().isEmpty()); // both file dialogs were cancelled
}

void TestExchange::cancelledExportWritesNothing()
{
    // A path is installed although the dialog is cancelled: if the export went on regardless,
    // x.xlsx would appear and asked() would be 1.
    FileDialogs::Seam::install(FileDialogs::Seam::Choose(outside(u"x.xlsx"_s)));
    Modal::Seam::push([](QDialog& dialog) {
        QTest::mouseClick(child<PictureButton>(&dialog, "btnAnnulla"), Qt::LeftButton);
    });
    ExportList(&m_owner, {ExportRequest::List::Event, EventRows, u"E"_s, false});
    QCOMPARE(FileDialogs::Seam::asked(), 0);
    QVERIFY(!QFileInfo::exists(outside(u"x.xlsx"_s)));
    QVERIFY(m_fx->messages().isEmpty());
}

void TestExchange::failedExportNamesTheCause()
{
    // Nothing creates the folder "manca", so the write fails after the dialogs have been answered.
    // The warning carries the full path and the cause after the colon.
    FileDialogs::Seam::install(FileDialogs::Seam::Choose(outside(u"manca/x.csv"_s)));
    Modal::Seam::push(exportAs(u"optCsv"_s));
    ExportList(&m_owner, {ExportRequest::List::Event, EventRows, u"E"_s, false});
    QCOMPARE(
        ShownMessages(),
        OnlyMessage(
            Messages::Kind::Warning,
            u"Attenzione: non è stato possibile esportare l'elenco nel file %1: la cartella non esiste."_s
                .arg(outside(u"manca/x.csv"_s))));
}

void TestExchange::previewGuessesColumnsAndApplies()
{
    // The columns stand in the order phone, person, seat, so a correct guess must come from the
    // headings and not from position. The last line holds separators alone and is not counted:
    // header, A2 and A1 make the 3 rows expected below.
    WriteFile(outside(u"iscritti.csv"_s),
              "Cellulare;Nome e cognome;Posto\r\n0521;Verdi;A2\r\n333;Bianchi;A1\r\n;;\r\n");
    FileDialogs::Seam::install(FileDialogs::Seam::Choose(outside(u"iscritti.csv"_s)));
    Modal::Seam::push([](QDialog& dialog) {
        QCOMPARE(child<QComboBox>(&dialog, "cmbPosto")->currentText(), u"Colonna C: Posto"_s);
        QCOMPARE(child<QComboBox>(&dialog, "cmbPersona")->currentText(), u"Colonna B: Nome e cognome"_s);
        QCOMPARE(child<QComboBox>(&dialog, "cmbTelefono")->currentText(), u"Colonna A: Cellulare"_s);
        QVERIFY(child<QCheckBox>(&dialog, "chkIntestazione")->isChecked());
        QCOMPARE(child<QLabel>(&dialog, "lblFile")->text(),
                 u"File: iscritti.csv — CSV, separatore «;», Windows-1252 — 3 righe"_s);
        QTableView* table = child<QTableView>(&dialog, "tblAnteprima");
        QCOMPARE(table->model()->rowCount(), 3);
        // Table row 0 is the header, so row 1 is A2, which is free, and row 2 is A1, which Rossi
        // holds. The summary counts one booking and one skipped row and leaves the header out.
        QCOMPARE(table->model()->index(1, 4).data().toString(), u"Prenota il posto libero"_s);
        QCOMPARE(table->model()->index(2, 4).data().toString(),
                 u"Saltata: il posto è già prenotato a Rossi"_s);
        QCOMPARE(table->model()->index(1, 2).data().toString(), u"Verdi"_s);
        QCOMPARE(child<QLabel>(&dialog, "lblRiepilogo")->text(),
                 u"Righe da prenotare: 1 · da aggiungere: 0 · invariate: 0 · saltate: 1 · rifiutate: 0"_s);
        pressApply(dialog);
    });
    const std::optional<RowList> rows = ImportBookings(&m_owner, EventRows);
    QVERIFY(rows);
    // The booking takes the place of the free A2 row, so the order of the list stays as it was. A1
    // keeps Rossi, and the phone 0521 keeps its leading zero.
    QCOMPARE(rows->toStrings(),
             (QStringList{EventRows.at(0), b(u"A2"_s, u"Verdi"_s, u"0521"_s), EventRows.at(2)}));
    QVERIFY(m_fx->messages().isEmpty());
    QCOMPARE(FileDialogs::Seam::lastRequest().kind, FileDialogs::Request::Kind::Open);
}

void TestExchange::previewFollowsTheOperatorsChoices()
{
    // Without headings the first line is data: the header box starts unticked and the column
    // choices show a sample value, "es. A1".
    WriteFile(outside(u"r.csv"_s), "A1;Bianchi;1\r\nB9;Neri;2\r\n");
    FileDialogs::Seam::install(FileDialogs::Seam::Choose(outside(u"r.csv"_s)));
    Modal::Seam::push([](QDialog& dialog) {
        QVERIFY(!child<QCheckBox>(&dialog, "chkIntestazione")->isChecked());
        QCOMPARE(child<QComboBox>(&dialog, "cmbPosto")->currentText(), u"Colonna A: es. A1"_s);
        QTableView* table = child<QTableView>(&dialog, "tblAnteprima");
        QCOMPARE(table->model()->index(0, 4).data().toString(),
                 u"Saltata: il posto è già prenotato a Rossi"_s);
        // Ticking the box must judge the rows again at once: the same table cell changes from
        // skipped to replaced.
        QTest::mouseClick(child<QCheckBox>(&dialog, "chkSostituisci"), Qt::LeftButton, {}, QPoint(4, 8));
        QCOMPARE(table->model()->index(0, 4).data().toString(), u"Sostituisce la prenotazione di Rossi"_s);
        child<QComboBox>(&dialog, "cmbTelefono")->setCurrentIndex(0); // "Nessuna"
        QCOMPARE(table->model()->index(1, 3).data().toString(), u""_s);
        pressApply(dialog);
    });
    const std::optional<RowList> rows = ImportBookings(&m_owner, EventRows);
    QVERIFY(rows);
    // A1 is replaced in its place and loses the old phone too, since the phone column was set to
    // none. B9 is not in the list, so it is added at the end, also without the 2 from the file.
    QCOMPARE(rows->toStrings(), (QStringList{b(u"A1"_s, u"Bianchi"_s), EventRows.at(1), EventRows.at(2),
                                             b(u"B9"_s, u"Neri"_s)}));
}

void TestExchange::previewWithNothingToChange()
{
    // A1 repeats the booking already there, and A2 names a listed seat without a person, so
    // neither row changes anything. The button stays disabled, the click has no effect and no list
    // is returned.
    WriteFile(outside(u"n.csv"_s), "A1;Rossi;0521123456\r\nA2\r\n");
    FileDialogs::Seam::install(FileDialogs::Seam::Choose(outside(u"n.csv"_s)));
    Modal::Seam::push([](QDialog& dialog) {
        QVERIFY(!child<PictureButton>(&dialog, "btnApplica")->isEnabled());
        pressApply(dialog);
    });
    QVERIFY(!ImportBookings(&m_owner, EventRows));
}

void TestExchange::cancelledImportChangesNothing()
{
    QVERIFY(!ImportBookings(&m_owner, EventRows)); // the file dialog cancelled
    QVERIFY(Modal::Seam::opened().isEmpty());
    WriteFile(outside(u"r.csv"_s), "A2;Verdi\r\n");
    FileDialogs::Seam::install(FileDialogs::Seam::Choose(outside(u"r.csv"_s)));
    Modal::Seam::push([](QDialog& dialog) {
        QTest::mouseClick(child<PictureButton>(&dialog, "btnAnnulla"), Qt::LeftButton);
    });
    QVERIFY(!ImportBookings(&m_owner, EventRows));
    QVERIFY(m_fx->messages().isEmpty());
}

void TestExchange::unreadableFileIsToldWithItsCause()
{
    // The file begins like a ZIP package but holds no valid one, so it is reported as damaged. No
    // handler is pushed in this test, because a failure must be told before any preview opens.
    WriteFile(outside(u"rotto.xlsx"_s), "PK\x03\x04 broken");
    FileDialogs::Seam::install(FileDialogs::Seam::Choose(outside(u"rotto.xlsx"_s)));
    QVERIFY(!ImportBookings(&m_owner, EventRows));
    QCOMPARE(ShownMessages(),
             OnlyMessage(Messages::Kind::Warning,
                         u"Attenzione: non è stato possibile importare il file rotto.xlsx: il file è "
                         u"danneggiato o non è un foglio di calcolo."_s));
    // Forgets the first warning, so that the next comparison again finds exactly one message.
    Messages::Seam::clearShown();
    WriteFile(outside(u"vuoto.csv"_s), "\r\n\r\n");
    FileDialogs::Seam::install(FileDialogs::Seam::Choose(outside(u"vuoto.csv"_s)));
    QVERIFY(!ImportBookings(&m_owner, EventRows));
    QCOMPARE(ShownMessages(),
             OnlyMessage(Messages::Kind::Warning,
                         u"Attenzione: il file vuoto.csv non contiene righe da importare."_s));
    QVERIFY(Modal::Seam::opened().isEmpty());
}

void TestExchange::seatNamesPreview()
{
    // A1 is already in the list and B1 is not, which gives one unchanged and one added row.
    // Importing seat names needs no person and no replacing, so those controls are hidden and the
    // table has 3 columns.
    WriteFile(outside(u"posti.csv"_s), "Posto\r\nA1\r\nB1\r\n");
    FileDialogs::Seam::install(FileDialogs::Seam::Choose(outside(u"posti.csv"_s)));
    Modal::Seam::push([](QDialog& dialog) {
        QVERIFY(!child<QComboBox>(&dialog, "cmbPersona")->isVisible());
        QVERIFY(!child<QCheckBox>(&dialog, "chkSostituisci")->isVisible());
        QCOMPARE(child<QTableView>(&dialog, "tblAnteprima")->model()->columnCount(), 3);
        QCOMPARE(child<QLabel>(&dialog, "lblRiepilogo")->text(),
                 u"Righe da aggiungere: 1 · invariate: 1 · saltate: 0 · rifiutate: 0"_s);
        pressApply(dialog);
    });
    const std::optional<RowList> rows = ImportSeatNames(&m_owner, RowList(QStringList{u"A1"_s}));
    QVERIFY(rows);
    QCOMPARE(rows->toStrings(), (QStringList{u"A1"_s, Rows::MakeSeatRow(u"B1"_s)}));
}

// Tab reaches every control of both dialogs, and each has a name a screen
// reader says.
void TestExchange::everyControlIsReachedAndNamed()
{
    // Built directly and shown without ExportList, so the test itself can walk the focus through
    // it.
    TfrmEsporta exporting(&m_owner, true, false);
    WriteFile(outside(u"r.csv"_s), "Posto;Persona\r\nA2;Verdi\r\n");
    FileDialogs::Seam::install(FileDialogs::Seam::Choose(outside(u"r.csv"_s)));
    for (QDialog* dialog : {static_cast<QDialog*>(&exporting)}) {
        dialog->show();
        exporting.optCsv->setChecked(true); // the encoding is asked for a CSV alone
        // Keys go to the focus widget, which exists only while a window of the application is
        // active.
        QApplication::setActiveWindow(dialog);
        QSet<QWidget*> reached;
        // Twenty steps are more than the controls to visit, so the focus goes round at least once.
        // The widget is noted before Tab is pressed, which counts the one focused at the start.
        for (int i = 0; i < 20; ++i) {
            reached.insert(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        for (const char* name : {"optXlsx", "optTutti", "optWindows1252", "btnEsporta", "btnAnnulla"})
            QVERIFY2(reached.contains(dialog->findChild<QWidget*>(QLatin1String(name))), name);
        dialog->hide();
    }
    Modal::Seam::push([](QDialog& dialog) {
        QApplication::setActiveWindow(&dialog);
        QSet<QWidget*> reached;
        for (int i = 0; i < 20; ++i) {
            reached.insert(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        for (const char* name : {"cmbPosto", "cmbPersona", "cmbTelefono", "chkIntestazione", "chkSostituisci",
                                 "tblAnteprima", "btnApplica", "btnAnnulla"}) {
            QWidget* widget = dialog.findChild<QWidget*>(QLatin1String(name));
            QVERIFY2(reached.contains(widget), name);
            // Check boxes can be read out by their text. Combo boxes and the table have no such
            // property, so for them the result is empty unless an accessible name is set.
            const QString spoken = widget->accessibleName().isEmpty() ? widget->property("text").toString()
                                                                      : widget->accessibleName();
            QVERIFY2(!spoken.isEmpty(), name);
        }
    });
    QVERIFY(!ImportBookings(&m_owner, EventRows));
}

// Creates the QApplication before the test object, which m_owner needs as a QWidget member. The
// moc file is included below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestExchange)
#include "tst_exchange.moc"
