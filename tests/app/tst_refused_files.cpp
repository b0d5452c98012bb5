/*
 * Puts an obstacle in place of the seat list or an event archive, opens it through the program's
 * own screens and checks the warning the operator gets. A data row names the file, the obstacle,
 * the way in and the window that must be left on screen. put() builds the obstacle, the switch in
 * the test walks the chosen way in, and one shared ending compares the windows and the whole
 * message, joined from lead() and cause(). The moment matters: four ways in need the obstacle
 * there before the opening, the fifth only after the chooser has listed the file.
 */
#include "app/Avvio.h"
#include "app/WindowSet.h"
#include "booking/Evento.h"
#include "core/rows/RowListModel.h"
#include "events/ApriEvento.h"
#include "events/EventListModel.h"
#include "kit/PictureButton.h"
#include "kit/RowListView.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// Every list file Velmora refuses to load, by what stands in its place, and
// the message each gets where a person meets it: the cause as it is, and
// what to do about it.
class TestRefusedFiles : public QObject {
    Q_OBJECT
private slots:
    void refusedFileIsToldByItsCause_data();
    void refusedFileIsToldByItsCause();
};

namespace {

const QString SeatList = u"Elenco_Posti.lst"_s;
const QString Archive = u"Gala.eve"_s;

// What stands in the file's place.
enum class Obstacle { Nul, Fifo, Folder, Link, DanglingLink, TooLarge };
// Where the person opens it, and who tells.
enum class Opening { SeatScreen, Import, Chooser, ReplacedAfterListing, EventScreen };

// First half of the expected sentence. It has no full stop, because cause() goes on from it with a
// leading space; only the archive's wording takes the file name as an argument.
QString lead(const QString& file)
{
    return file == SeatList
               ? u"Attenzione: non è stato possibile leggere l'elenco dei posti (Elenco_Posti.lst)"_s
               : u"Attenzione: non è stato possibile leggere l'archivio dell'evento (%1)"_s.arg(file);
}

// Second half of the expected sentence. Two pairs of obstacles share a text: a FIFO with a folder,
// and a working link with a dangling one.
QString cause(Obstacle obstacle)
{
    switch (obstacle) {
    case Obstacle::Nul:
        return u" perché il file contiene altro testo dopo un carattere nullo: le righe che seguono quel "
               u"carattere "
               u"andrebbero perse al primo salvataggio.\r\n\r\nAprire il file con un editor di testo ed "
               u"eliminare il "
               u"carattere nullo, oppure rimettere nella cartella del programma una copia di backup del "
               u"file, poi "
               u"riprovare."_s;
    case Obstacle::Fifo:
    case Obstacle::Folder:
        return u" perché non è un file normale ma una cartella o un file speciale del sistema (per esempio "
               u"una pipe "
               u"o un dispositivo).\r\n\r\nSpostare o rinominare ciò che porta questo nome nella cartella "
               u"del "
               u"programma, poi riprovare."_s;
    case Obstacle::Link:
    case Obstacle::DanglingLink:
        return u" perché il file è un collegamento a un altro file: Velmora non segue i collegamenti, per "
               u"non "
               u"leggere né scrivere mai fuori dalla cartella del programma.\r\n\r\nSostituire il "
               u"collegamento con "
               u"una copia del file vero, poi riprovare."_s;
    case Obstacle::TooLarge:
        return u" perché il file è troppo grande: supera 2 GB, il limite dei file che Velmora può "
               u"aprire.\r\n\r\n"
               u"Rimettere nella cartella del programma una copia di backup del file, oppure dividere "
               u"l'elenco in "
               u"più file, poi riprovare."_s;
    }
    return {};
}

// Returns false when the obstacle could not be made, so that the caller stops there instead of
// testing an ordinary file. Only the two link cases use elsewhere.
bool put(const ScreenFixture& fx, const QString& file, Obstacle obstacle, const QString& elsewhere)
{
    const QString path = fx.path(file);
    // The name must be free first: mkfifo, mkdir and link all fail on one that exists, as it does
    // in the rows that replace a listed file. Finding nothing to remove is no failure.
    QFile::remove(path);
    switch (obstacle) {
    case Obstacle::Nul:
        // The length is given because the text holds a NUL: 3 bytes for the first line, 5 for the
        // second, 3 for the third. Without it the array would end after "A\r\nE".
        fx.writeFile(file, QByteArray("A\r\nE\0F\r\nG\r\n", 11));
        return true;
    case Obstacle::Fifo:
        // Opening a FIFO for reading normally blocks until a writer comes, so a program that
        // opened it before looking at its type would hang here.
        return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
    case Obstacle::Folder:
        return QDir(fx.folder()).mkdir(file);
    case Obstacle::Link:
        WriteFile(elsewhere, "B1\r\n");
        return QFile::link(elsewhere, path);
    case Obstacle::DanglingLink:
        // The target is not created, so the link itself exists while a check that follows it finds
        // no file.
        return QFile::link(elsewhere + u".manca"_s, path);
    case Obstacle::TooLarge: {
        // Sparse: two gigabytes that take no room on the disk.
        QFile big(path);
        // 2147483648 bytes, one more than a signed 32-bit size can hold. The shift is done in 64
        // bits because an int would overflow.
        return big.open(QIODevice::WriteOnly) && big.resize(qint64(1) << 31);
    }
    }
    return false;
}

// Reaches the chooser through the start window, as the operator does. The archive must already be
// in the folder, since callers count on it being listed or opened from here.
TfrmApriEvento* openChooser()
{
    Windows()->avvio()->ShowWindow();
    Windows()->avvio()->imgAssegnaClick();
    return Windows()->apriEvento();
}

} // namespace

void TestRefusedFiles::refusedFileIsToldByItsCause_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<Opening>("opening");
    QTest::addColumn<QString>("after"); // the window left on screen

    const auto row = [](const char* name, const QString& file, Obstacle obstacle, Opening opening,
                        const char* after) {
        QTest::newRow(name) << file << obstacle << opening << QString::fromLatin1(after);
    };
    row("seat list: text after a NUL", SeatList, Obstacle::Nul, Opening::SeatScreen, "frmAvvio");
    row("seat list: a FIFO", SeatList, Obstacle::Fifo, Opening::SeatScreen, "frmAvvio");
    row("seat list: a folder", SeatList, Obstacle::Folder, Opening::SeatScreen, "frmAvvio");
    row("seat list: a link out of the folder", SeatList, Obstacle::Link, Opening::SeatScreen, "frmAvvio");
    row("seat list: a dangling link", SeatList, Obstacle::DanglingLink, Opening::SeatScreen, "frmAvvio");
    row("seat list: too large", SeatList, Obstacle::TooLarge, Opening::SeatScreen, "frmAvvio");
    row("import: text after a NUL", SeatList, Obstacle::Nul, Opening::Import, "frmEvento");
    row("import: a link out of the folder", SeatList, Obstacle::Link, Opening::Import, "frmEvento");
    row("import: a FIFO", SeatList, Obstacle::Fifo, Opening::Import, "frmEvento");
    row("import: too large", SeatList, Obstacle::TooLarge, Opening::Import, "frmEvento");
    // The same way in leaves different windows: the start window for a NUL, the chooser for a file
    // too large. Hence the expected window is a column and not derived from the opening.
    row("event: text after a NUL", Archive, Obstacle::Nul, Opening::Chooser, "frmAvvio");
    row("event: too large", Archive, Obstacle::TooLarge, Opening::Chooser, "frmApriEvento");
    // In these three rows an ordinary archive is listed first and changes its nature before it is
    // opened, so the refusal has to come at the opening and not at the listing.
    row("event: a link once listed", Archive, Obstacle::Link, Opening::ReplacedAfterListing, "frmApriEvento");
    row("event: a FIFO once listed", Archive, Obstacle::Fifo, Opening::ReplacedAfterListing, "frmApriEvento");
    row("event: a folder once listed", Archive, Obstacle::Folder, Opening::ReplacedAfterListing,
        "frmApriEvento");
    row("event screen: a link", Archive, Obstacle::Link, Opening::EventScreen, "frmAvvio");
    row("event screen: a FIFO", Archive, Obstacle::Fifo, Opening::EventScreen, "frmAvvio");
}

void TestRefusedFiles::refusedFileIsToldByItsCause()
{
    QFETCH(QString, file);
    QFETCH(Obstacle, obstacle);
    QFETCH(Opening, opening);
    QFETCH(QString, after);
    ProgramFixture fx;
    QTemporaryDir elsewhere;
    // In a temporary folder of its own, so that a link to it leads out of the program folder.
    const QString outside = elsewhere.filePath(u"lista.lst"_s);

    switch (opening) {
    case Opening::SeatScreen:
        QVERIFY(put(fx, file, obstacle, outside));
        Windows()->avvio()->ShowWindow();
        Windows()->avvio()->imgConfiguraClick();
        break;
    case Opening::Import: {
        // The archive is sound and empty: the event screen opens on it, and rows found there later
        // could only come from the import.
        fx.writeFile(Archive, {});
        QVERIFY(put(fx, file, obstacle, outside));
        emit openChooser()->eventChosen(fx.path(Archive), ListRef::Event(u"Gala"_s));
        // Makes sure the event screen is up before the import, so that a failure to open is not
        // taken for a refused import.
        QCOMPARE(ProgramFixture::visibleWindows(), QStringList{u"frmEvento"_s});
        QTest::mouseClick(Windows()->evento()->btnImporta, Qt::LeftButton);
        QVERIFY(Windows()->evento()->records()->isEmpty());
        break;
    }
    case Opening::Chooser:
    case Opening::ReplacedAfterListing: {
        // The chooser rows overwrite this at once, the others only after the count below has shown
        // that the file was listed.
        fx.writeFile(file, "A1\r\n");
        if (opening == Opening::Chooser)
            QVERIFY(put(fx, file, obstacle, outside));
        TfrmApriEvento* chooser = openChooser();
        QCOMPARE(chooser->files->count(), 1);
        if (opening == Opening::ReplacedAfterListing)
            QVERIFY(put(fx, file, obstacle, outside));
        ClickRow(chooser->lstFiles, 0);
        chooser->btnApriClick();
        break;
    }
    case Opening::EventScreen:
        QVERIFY(put(fx, file, obstacle, outside));
        // The choice is signalled directly, so the event screen gets this path whether or not the
        // chooser listed it.
        emit openChooser()->eventChosen(fx.path(file), ListRef::Event(u"Gala"_s));
        break;
    }

    // Waits for the windows to settle, and requires that this one alone is visible.
    QTRY_COMPARE(ProgramFixture::visibleWindows(), QStringList{after});
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Warning, lead(file) + cause(obstacle)));
    // Nothing was written over what stands there, nor where a link leads.
    if (obstacle == Obstacle::Link)
        QCOMPARE(ReadFile(outside), QByteArray("B1\r\n"));
    // The bytes after the NUL must still be there: a save of a list cut at that point would have
    // lost them.
    if (obstacle == Obstacle::Nul)
        QCOMPARE(fx.readFile(file), QByteArray("A\r\nE\0F\r\nG\r\n", 11));
}

QTEST_MAIN(TestRefusedFiles)
#include "tst_refused_files.moc"
