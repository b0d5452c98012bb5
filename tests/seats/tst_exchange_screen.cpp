/*
 * Clicks through the export and import of the seat configuration screen and compares, byte for
 * byte, what ends up on disk. A test writes a seat list into the fixture, opens the screen, then
 * sets the file dialog's answer and queues the handler of the next dialog before the click that
 * opens it. Both tests put their CSV into one temporary folder, under different names.
 */
#include "SeatScreenDriver.h"

#include "core/rows/Rows.h"
#include "kit/FileDialogs.h"
#include "support/TestFiles.h"

#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

/// "Esporta" and "Importa da file" on the seat configuration screen: the
/// list out as shown, and a column of seat names in as unsaved new seats.
class TestSeatExchange : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_fx = std::make_unique<SeatFixture>();
        // Until a test installs its own choice, a file dialog is cancelled.
        FileDialogs::Seam::install(FileDialogs::Seam::Cancel());
    }
    void cleanup()
    {
        FileDialogs::Seam::uninstall();
        m_fx.reset();
    }
    void exportWritesTheShownSeats();
    void importedSeatNamesAreUnsavedNewSeats();

private:
    std::unique_ptr<SeatFixture> m_fx;
    QTemporaryDir m_out;
};

void TestSeatExchange::exportWritesTheShownSeats()
{
    m_fx->writeFile(u"Elenco_Posti.lst"_s, "Posto 1\r\n007\r\n");
    TfrmConfigura_Posti* screen = m_fx->open();
    screen->rows()->append(Rows::MakeSeatRow(u"Palco à"_s));
    const QString path = m_out.filePath(u"posti.csv"_s);
    FileDialogs::Seam::install(FileDialogs::Seam::Choose(path));
    Modal::Seam::push([](QDialog& dialog) {
        QVERIFY(!child<QRadioButton>(&dialog, "optLiberi")->isVisible());
        QVERIFY(child<QLabel>(&dialog, "lblSchermo")->text().contains(u"non ancora salvate"));
        QTest::mouseClick(child<QRadioButton>(&dialog, "optCsv"), Qt::LeftButton, {}, QPoint(4, 8));
        QTest::mouseClick(child<PictureButton>(&dialog, "btnEsporta"), Qt::LeftButton);
    });
    SeatScreen::Click(screen, "btnEsporta");
    QCOMPARE(QFileInfo(FileDialogs::Seam::lastRequest().proposed).fileName(), u"Elenco posti.csv"_s);
    // Palco à, not yet saved, is exported too, with à as the single byte E0. The 007 gains an
    // apostrophe here but not in the list's own file.
    QCOMPARE(ReadFile(path), QByteArray("Posto\r\nPosto 1\r\n'007\r\nPalco \xE0\r\n"));
    QCOMPARE(m_fx->readFile(u"Elenco_Posti.lst"_s), QByteArray("Posto 1\r\n007\r\n"));
}

void TestSeatExchange::importedSeatNamesAreUnsavedNewSeats()
{
    m_fx->writeFile(u"Elenco_Posti.lst"_s, "Posto 1\r\n");
    TfrmConfigura_Posti* screen = m_fx->open();
    const QString path = m_out.filePath(u"sala.csv"_s);
    // posto 1 differs from the listed Posto 1 only in case, so Palco 2 alone is new.
    WriteFile(path, "Posto;Zona\r\nposto 1;Platea\r\nPalco 2;Palchi\r\n");
    FileDialogs::Seam::install(FileDialogs::Seam::Choose(path));
    Modal::Seam::push([](QDialog& dialog) {
        QTest::mouseClick(child<PictureButton>(&dialog, "btnApplica"), Qt::LeftButton);
    });
    SeatScreen::Click(screen, "btnImportaFile");
    QCOMPARE(SeatScreen::ShownRows(screen), (QStringList{u"Posto 1"_s, SeatScreen::Padded(u"Palco 2"_s)}));
    QCOMPARE(m_fx->readFile(u"Elenco_Posti.lst"_s), QByteArray("Posto 1\r\n"));
    SeatScreen::Click(screen, "btnChiudi");
    // The imported seat reaches the file on btnChiudi, padded.
    QCOMPARE(m_fx->readFile(u"Elenco_Posti.lst"_s),
             "Posto 1\r\n" + SeatScreen::Padded(u"Palco 2"_s).toLatin1() + "\r\n");
}

QTEST_MAIN(TestSeatExchange)
#include "tst_exchange_screen.moc"
