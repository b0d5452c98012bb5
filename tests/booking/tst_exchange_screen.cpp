#include "BookingTestSupport.h"

#include "core/rows/Rows.h"
#include "kit/FileDialogs.h"

#include <QRadioButton>

using namespace Qt::StringLiterals;

namespace {

QString b(const QString& seat, const QString& person, const QString& phone = {})
{
    return Rows::MakeBookingRow(seat, person, phone);
}

const QString UnsavedNote =
    u"\r\n\r\nIl file contiene l'elenco come appare sullo schermo, comprese le modifiche non ancora salvate."_s;

} // namespace

/// "Esporta" and "Importa da file" on the event screen: what goes out is
/// what the screen shows, and what comes in is the screen's own unsaved
/// change, kept and merged like any other until "Salva e chiudi".
class TestEventExchange : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_fx = std::make_unique<EventFixture>();
        FileDialogs::Seam::install(FileDialogs::Seam::Cancel());
    }
    void cleanup()
    {
        FileDialogs::Seam::uninstall();
        m_fx.reset();
    }
    void exportWritesWhatTheScreenShows_data();
    void exportWritesWhatTheScreenShows();
    void importedBookingsAreUnsavedChanges();
    void importedBookingsMergeWithAnotherDesksSave();

private:
    void importFile(TfrmEvento* screen, const QByteArray& csv);
    std::unique_ptr<EventFixture> m_fx;
    QTemporaryDir m_out;
};

void TestEventExchange::exportWritesWhatTheScreenShows_data()
{
    QTest::addColumn<bool>("bookFirst");
    QTest::newRow("saved list") << false;
    QTest::newRow("a booking not saved yet") << true;
}

void TestEventExchange::exportWritesWhatTheScreenShows()
{
    QFETCH(bool, bookFirst);
    TfrmEvento* screen = m_fx->openEvent(u"Gita"_s, "A1\r\nA2\r\n");
    if (bookFirst)
        BookSeat(screen, 1, u"Rossi"_s);
    const QString path = m_out.filePath(u"gita.csv"_s);
    FileDialogs::Seam::install(FileDialogs::Seam::Choose(path));
    // The dialog says so before the file is chosen, and the message after.
    Modal::Seam::push([bookFirst](QDialog& dialog) {
        QCOMPARE(child<QLabel>(&dialog, "lblSchermo")
                     ->text()
                     .contains(u"comprese le modifiche non ancora salvate"),
                 bookFirst);
        QTest::mouseClick(child<QRadioButton>(&dialog, "optCsv"), Qt::LeftButton, {}, QPoint(4, 8));
        QTest::mouseClick(child<PictureButton>(&dialog, "btnEsporta"), Qt::LeftButton);
    });
    QTest::mouseClick(screen->btnEsporta, Qt::LeftButton);
    QCOMPARE(FileDialogs::Seam::lastRequest().proposed.section(u'/', -1), u"Gita.csv"_s);
    QCOMPARE(ReadFile(path), bookFirst ? QByteArray("Posto;Persona;Telefono\r\nA1;;\r\nA2;Rossi;\r\n")
                                       : QByteArray("Posto;Persona;Telefono\r\nA1;;\r\nA2;;\r\n"));
    QCOMPARE(m_fx->readFile(u"Gita.eve"_s), QByteArray("A1\r\nA2\r\n"));
    const QString told =
        u"L'elenco è stato esportato nel file %1 (2 righe oltre all'intestazione)."_s.arg(path);
    QCOMPARE(m_fx->messages().last().text, bookFirst ? told + UnsavedNote : told);
}

void TestEventExchange::importFile(TfrmEvento* screen, const QByteArray& csv)
{
    const QString path = m_out.filePath(u"iscritti.csv"_s);
    WriteFile(path, csv);
    FileDialogs::Seam::install(FileDialogs::Seam::Choose(path));
    Modal::Seam::push([](QDialog& dialog) {
        QTest::mouseClick(child<PictureButton>(&dialog, "btnApplica"), Qt::LeftButton);
    });
    QTest::mouseClick(screen->btnImportaFile, Qt::LeftButton);
}

void TestEventExchange::importedBookingsAreUnsavedChanges()
{
    TfrmEvento* screen = m_fx->openEvent(u"Gita"_s, "A1\r\nA2\r\n");
    importFile(screen, "Posto;Persona;Telefono\r\nA2;Verdi;0521\r\nB1;Neri;\r\n");
    const QStringList imported{u"A1"_s, b(u"A2"_s, u"Verdi"_s, u"0521"_s), b(u"B1"_s, u"Neri"_s)};
    QCOMPARE(m_fx->shownRows(), imported);
    QCOMPARE(m_fx->readFile(u"Gita.eve"_s), QByteArray("A1\r\nA2\r\n"));
    // Unsaved: the close box asks before dropping them.
    Messages::Seam::queueAnswer(false);
    screen->close();
    QCOMPARE(ScreenFixture::visibleWindows(), QStringList{u"frmEvento"_s});
    QCOMPARE(m_fx->messages().last().kind, Messages::Kind::Confirmation);
    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
    QCOMPARE(m_fx->readFile(u"Gita.eve"_s), ListFile(imported));
    QCOMPARE(m_fx->leavings(), 1);
}

// Another desk saves the archive after the import: the save merges them
// seat by seat, as it merges every change made on screen.
void TestEventExchange::importedBookingsMergeWithAnotherDesksSave()
{
    TfrmEvento* screen = m_fx->openEvent(u"Gita"_s, "A1\r\nA2\r\n");
    importFile(screen, "A2;Verdi\r\n");
    m_fx->writeFile(u"Gita.eve"_s, ListFile({b(u"A1"_s, u"Bianchi"_s), u"A2"_s}));
    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
    // The other desk's row as its save left it, this desk's as the import made it.
    QCOMPARE(m_fx->readFile(u"Gita.eve"_s),
             ListFile({b(u"A1"_s, u"Bianchi"_s).trimmed(), b(u"A2"_s, u"Verdi"_s)}));
}

QTEST_MAIN(TestEventExchange)
#include "tst_exchange_screen.moc"
