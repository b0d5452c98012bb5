/*
 * Pins down how event archives are named, listed, created and deleted, with real files in a
 * temporary folder wherever the disk matters. The _data functions fill tables, and Qt Test runs
 * the function of the matching name once per row, which fetches its columns by name. The disk
 * tests put entries in place with Qt or POSIX calls, make the archive call, then compare both its
 * result and what the folder holds. CreateArchive and ListArchives get the folder with a trailing
 * slash, DeleteArchive the full path of one file. Each disk test makes its own folder, so none
 * leans on what another left.
 */
#include "core/store/EventArchives.h"

#include "core/history/FolderHistory.h"
#include "core/history/FolderHistoryReader.h"
#include "core/history/SaveEntries.h"
#include "core/rows/Rows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace EventArchives;

// The tests need a file system that keeps "a.eve" and "A.eve" apart and has symbolic links and
// FIFOs: the sorting test puts both spellings in one folder, and others create such links and
// FIFOs for real.
class TestArchives : public QObject {
    Q_OBJECT
private slots:
    void plainNames_data();
    void plainNames();
    void fileNameByteLimit_data();
    void fileNameByteLimit();
    void eventName_data();
    void eventName();
    void listingSkipsFoldersAndSubfolders();
    void listingOfAMissingFolderIsNothing();
    void listingLeavesOutLinksSpecialAndSideFiles();
    void listingIsByNameIgnoringCase();
    void creationComparesNamesIgnoringCase_data();
    void creationComparesNamesIgnoringCase();
    void deletingAMissingArchiveSaysItIsGone();
    void anArchiveTakesItsHistoryWhenDeleted();
};

// Names have to suit Windows as well as the local system, so a colon or a vertical bar is refused
// even where the local file system would take it. Dots are refused when "." or ".." is the whole
// name, since those mean the folder itself and its parent; ".riservato" and "a..b" pass.
void TestArchives::plainNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("words and spaces") << QStringLiteral("Convegno di primavera 2015") << true;
    QTest::newRow("accents") << QStringLiteral("Festa dell'Unità, Città di Castello") << true;
    QTest::newRow("leading dot") << QStringLiteral(".riservato") << true;
    QTest::newRow("dots inside") << QStringLiteral("a..b") << true;
    QTest::newRow("dot") << QStringLiteral(".") << false;
    QTest::newRow("dot dot") << QStringLiteral("..") << false;
    QTest::newRow("slash") << QStringLiteral("sotto/evento") << false;
    QTest::newRow("climbing out") << QStringLiteral("../fuori") << false;
    QTest::newRow("backslash") << QStringLiteral("..\\fuori") << false;
    QTest::newRow("vertical bar") << QStringLiteral("a|b") << false;
    QTest::newRow("colon") << QStringLiteral("C:evento") << false;
    QTest::newRow("question mark") << QStringLiteral("chi?") << false;
    QTest::newRow("tab inside") << QStringLiteral("a\tb") << false;
    QTest::newRow("line feed inside") << QStringLiteral("a\nb") << false;
    // The NUL is joined on as a QChar so that it is really part of the name; text read as a C
    // string would end there and leave a plain "a".
    QTest::newRow("NUL inside") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << false;
    QTest::newRow("DEL inside") << QString(QStringLiteral("a") + QChar(0x7F) + QStringLiteral("b")) << false;
    // Windows opens a device for these, with any extension and in any case.
    for (const char* device : {"CON", "con", "Prn", "aux", "NUL", "nul.eve", "COM1", "com9", "Lpt1", "LPT9",
                               "CON.txt", "aux.tar.gz", "NUL .x", "COM0", "LPT0"})
        QTest::addRow("device %s", device) << QString::fromLatin1(device) << false;
    // Windows takes the superscript digits one, two and three for port numbers too, so a check for
    // ASCII digits alone would let these through.
    QTest::newRow("device COM with superscript one") << QStringLiteral("COM\u00B9") << false;
    QTest::newRow("device lpt with superscript three") << QStringLiteral("lpt\u00B3.doc") << false;
    // What counts is the part before the first dot, without the spaces at its end: "NUL .x" and
    // "aux.tar.gz" are devices, while "x.CON" is judged by its "x". "con te" goes on after the
    // space, "COM10" has one digit too many and "LPT" has none, so all three pass.
    for (const char* near : {"CONvegno", "Console", "con te", "COM10", "LPT", "COMA", "NULLA", "AUX-1",
                             "PRN2", "x.CON", "Il CON"})
        QTest::addRow("not a device: %s", near) << QString::fromLatin1(near) << true;
    // The start ".~vlm-", in capitals or not, is kept for side files, which the listing leaves
    // out; an event of such a name would never show up there. The dot belongs to it, so "~vlm-x"
    // is an ordinary name.
    QTest::newRow("side file") << QStringLiteral(".~vlm-lock") << false;
    QTest::newRow("side file in capitals") << QStringLiteral(".~VLM-x") << false;
    QTest::newRow("not a side file") << QStringLiteral("~vlm-x") << true;
}

void TestArchives::plainNames()
{
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(IsPlainName(name), plain);
}

// The archive file name (name + ".eve") has at most 255 bytes in the file
// system's encoding, where an accented letter takes two and the euro sign
// three.
void TestArchives::fileNameByteLimit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    const QString e = QStringLiteral("\u00E8");
    const QString euro = QStringLiteral("\u20AC");
    // The extension takes 4 bytes, which leaves 251 for the name. 125 letters of two bytes and one
    // "x" make 251 and just fit; 126 letters make 252.
    QTest::newRow("accented, 255 bytes") << e.repeated(125) + QStringLiteral("x") << true;
    QTest::newRow("accented, 256 bytes") << e.repeated(126) << false;
    // 83 euro signs are 249 bytes and "ab" brings them to 251; 84 signs are 252. These sums hold
    // where file names are stored as UTF-8.
    QTest::newRow("euro, 255 bytes") << euro.repeated(83) + QStringLiteral("ab") << true;
    QTest::newRow("euro, 256 bytes") << euro.repeated(84) << false;
    // In ASCII a count of characters would give the same answer as a count of bytes. The rows
    // above tell the two apart: 126 accented letters are refused, though they are far fewer than
    // 251 characters.
    QTest::newRow("ASCII, 255 bytes") << QString(251, QLatin1Char('a')) << true;
    QTest::newRow("ASCII, 256 bytes") << QString(252, QLatin1Char('a')) << false;
}

// The limit is asked of the name check and of creation itself, so the two can't drift apart
// unnoticed.
void TestArchives::fileNameByteLimit()
{
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(IsPlainName(name), plain);
    QTemporaryDir dir;
    QString path;
    const CreateResult result = CreateArchive(dir.path() + QLatin1Char('/'), name, &path);
    // size() counts UTF-16 units, not bytes, and the path includes the folder. The long ASCII name
    // makes 255 units with its extension, so a folder part of five or more passes 259; the
    // accented one makes 125 + 1 + 4 = 130 and leaves ample room.
    if (path.size() > 259)
        return; // the path rule decides there
    QCOMPARE(result, plain ? CreateResult::Created : CreateResult::Refused);
    // The disk is asked too: a refusal must leave no file of that name, and Created must mean that
    // there is one.
    QCOMPARE(QFileInfo::exists(dir.filePath(name + QStringLiteral(".eve"))), plain);
}

// The extension comes off in small letters or capitals, and the rest stays untouched: "a  b .eve"
// keeps the space before its dot. A file called just ".eve" gives an empty name.
void TestArchives::eventName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("name");
    QTest::newRow("lower case") << QStringLiteral("Convegno 2015.eve") << QStringLiteral("Convegno 2015");
    QTest::newRow("capitals") << QStringLiteral("GALA.EVE") << QStringLiteral("GALA");
    QTest::newRow("inner spaces kept") << QStringLiteral("a  b .eve") << QStringLiteral("a  b ");
    QTest::newRow("bare extension") << QStringLiteral(".eve") << QString();
}

void TestArchives::eventName()
{
    QFETCH(QString, fileName);
    QFETCH(QString, name);
    QCOMPARE(EventName(fileName), name);
}

// The extension has to end the name and bring its dot, which rules out "uno.eve.bak" and "eve". A
// leading dot hides a file on Unix but doesn't keep it out of the list.
void TestArchives::listingSkipsFoldersAndSubfolders()
{
    QTemporaryDir dir;
    QDir folder(dir.path());
    for (const char* file :
         {"uno.eve", "DUE.EVE", "Tre.Eve", ".nascosto.eve", "note.txt", "uno.eve.bak", "eve"}) {
        QFile f(folder.filePath(QString::fromLatin1(file)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(folder.mkdir(QStringLiteral("cartella.eve")));
    QVERIFY(folder.mkdir(QStringLiteral("sotto")));
    QFile inner(folder.filePath(QStringLiteral("sotto/interno.eve")));
    QVERIFY(inner.open(QIODevice::WriteOnly));

    const auto listed = ListArchives(dir.path() + QLatin1Char('/'));
    QVERIFY(listed);
    QStringList names = *listed;
    // Sorted because the order has a test of its own. sort() goes by character code: the dot
    // first, then the capitals D and T, then the small u.
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral(".nascosto.eve"), QStringLiteral("DUE.EVE"),
                                 QStringLiteral("Tre.Eve"), QStringLiteral("uno.eve")}));
}

// The result is no list rather than an empty one, so a caller can tell a missing folder from one
// without archives, and must test the result before using it.
void TestArchives::listingOfAMissingFolderIsNothing()
{
    QTemporaryDir dir;
    QVERIFY(!ListArchives(dir.path() + QStringLiteral("/manca/")));
}

// A link is left out whatever it points to: a real archive, a text file, nothing at all or a
// folder. A check that followed links would take link.eve and testo.eve for regular files.
void TestArchives::listingLeavesOutLinksSpecialAndSideFiles()
{
    QTemporaryDir dir;
    QDir folder(dir.path());
    for (const char* file :
         {"vero.eve", ".~vlm-vero.eve.lock", ".~vlm-nuovo.eve", ".~VLM-tmp.EVE", "fuori.txt"}) {
        QFile f(folder.filePath(QString::fromLatin1(file)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("vero.eve")),
                        folder.filePath(QStringLiteral("link.eve"))));
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("fuori.txt")),
                        folder.filePath(QStringLiteral("testo.eve"))));
    QVERIFY(
        QFile::link(folder.filePath(QStringLiteral("manca")), folder.filePath(QStringLiteral("rotto.eve"))));
    QVERIFY(folder.mkdir(QStringLiteral("cartella")));
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("cartella")),
                        folder.filePath(QStringLiteral("cartella.eve"))));
    // A FIFO is neither a regular file nor a folder. Opening one to read normally blocks until
    // something opens it to write, so the listing has to rule it out without opening it.
    QCOMPARE(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("coda.eve"))).constData(), 0600), 0);

    const auto listed = ListArchives(dir.path() + QLatin1Char('/'));
    QVERIFY(listed);
    QCOMPARE(*listed, QStringList{QStringLiteral("vero.eve")});
}

void TestArchives::listingIsByNameIgnoringCase()
{
    QTemporaryDir dir;
    QDir folder(dir.path());
    // Created out of order, and compared below without sorting, because the order of the list is
    // what is tested.
    const QStringList created{
        QStringLiteral("zeta.eve"), QStringLiteral("b.EVE"),     QStringLiteral("a.eve"),
        QStringLiteral("9.eve"),    QStringLiteral("Città.eve"), QStringLiteral("A.eve"),
        QStringLiteral(".x.eve"),   QStringLiteral("citta.eve"), QStringLiteral("10.eve"),
        QStringLiteral("B.eve"),    QStringLiteral("Ärzte.eve"), QStringLiteral("Citta.eve")};
    for (const QString& name : created) {
        QFile f(folder.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const auto listed = ListArchives(dir.path() + QLatin1Char('/'));
    QVERIFY(listed);
    // Names compare character by character, so "10" comes before "9". Where they differ only in
    // case, the capital goes first: "A.eve", then "a.eve". Accented letters follow the plain ones
    // by character code, not by the rules of a language, which puts "Città" after "citta" and
    // "Ärzte" after "zeta".
    QCOMPARE(
        *listed,
        (QStringList{QStringLiteral(".x.eve"), QStringLiteral("10.eve"), QStringLiteral("9.eve"),
                     QStringLiteral("A.eve"), QStringLiteral("a.eve"), QStringLiteral("B.eve"),
                     QStringLiteral("b.EVE"), QStringLiteral("Citta.eve"), QStringLiteral("citta.eve"),
                     QStringLiteral("Città.eve"), QStringLiteral("zeta.eve"), QStringLiteral("Ärzte.eve")}));
}

// On the sticks and workstations the folder travels to, names that differ
// only in letter case are one file.
void TestArchives::creationComparesNamesIgnoringCase_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<CreateResult>("result");
    // The two names are read as UTF-8 because some carry accents; the kind is a plain ASCII word
    // that the test branches on.
    const auto row = [](const char* tag, const char* existing, const char* kind, const char* name,
                        CreateResult result) {
        QTest::newRow(tag) << QString::fromUtf8(existing) << QString::fromLatin1(kind)
                           << QString::fromUtf8(name) << result;
    };
    row("same name", "Gala.eve", "file", "Gala", CreateResult::AlreadyUsed);
    row("capitals", "Gala.eve", "file", "GALA", CreateResult::AlreadyUsed);
    row("small letters", "Gala.eve", "file", "gala", CreateResult::AlreadyUsed);
    row("mixed", "Gala.eve", "file", "gAlA", CreateResult::AlreadyUsed);
    row("extension in capitals", "GALA.EVE", "file", "Gala", CreateResult::AlreadyUsed);
    // Ignoring case must reach beyond ASCII, so "à" and "À" are one letter here. The accent itself
    // still counts: "CITTA" is a different event from "Città".
    row("accented capital", "Città.eve", "file", "CITTÀ", CreateResult::AlreadyUsed);
    row("accent differs", "Città.eve", "file", "CITTA", CreateResult::Created);
    row("other extension", "Gala.eve.bak", "file", "GALA", CreateResult::Created);
    // A regular file under the name means that the event exists; a folder, a link or a FIFO there
    // is no event, and creation answers Refused instead of AlreadyUsed.
    row("folder in other case", "gala.eve", "folder", "Gala", CreateResult::Refused);
    row("link in other case", "gala.eve", "link", "Gala", CreateResult::Refused);
    row("special file in other case", "GALA.eve", "fifo", "Gala", CreateResult::Refused);
}

void TestArchives::creationComparesNamesIgnoringCase()
{
    QFETCH(QString, existing);
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(CreateResult, result);
    QTemporaryDir dir;
    QDir folder(dir.path());
    const QString existingPath = folder.filePath(existing);
    if (kind == QLatin1String("file")) {
        QFile f(existingPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write("Posto 1\r\n"), 9);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(folder.mkdir(existing));
    } else if (kind == QLatin1String("link")) {
        QFile f(folder.filePath(QStringLiteral("altrove")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(f.fileName(), existingPath));
    } else {
        QCOMPARE(::mkfifo(QFile::encodeName(existingPath).constData(), 0600), 0);
    }
    // Taken after the setup, so it includes the link's target "altrove". QDir::System is needed
    // for the FIFO, which the listing would otherwise pass over.
    const QStringList before = folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);

    QCOMPARE(CreateArchive(dir.path() + QLatin1Char('/'), name), result);
    // Created may add one entry, spelled as asked: "CITTA.eve" joins "Città.eve". With the other
    // results the folder must look as it did before.
    QStringList expected = before;
    if (result == CreateResult::Created)
        expected.append(name + QStringLiteral(".eve"));
    expected.sort();
    QStringList after = folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    after.sort();
    QCOMPARE(after, expected);
    // The file that was there keeps its content, even when creation answers that the name is in
    // use.
    if (kind == QLatin1String("file")) {
        QFile f(existingPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("Posto 1\r\n"));
    }
}

// A file that has already gone gets an answer of its own, so a caller can tell it from a deletion
// that did its work.
void TestArchives::deletingAMissingArchiveSaysItIsGone()
{
    QTemporaryDir dir;
    QCOMPARE(DeleteArchive(dir.filePath(QStringLiteral("sparito.eve"))), DeleteResult::AlreadyGone);
}

// The event's history goes with it; a new event of that name, even one
// whose predecessor went by hand, starts with none.
void TestArchives::anArchiveTakesItsHistoryWhenDeleted()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // Gives the archive one history entry, the booking of "Posto 1" to Rossi, and then the
    // matching rows. The entry is logged before the rows are saved, and the count of 1 shows that
    // it can be read back.
    const auto withHistory = [&](const QString& path) {
        const RowList base(QStringList{QStringLiteral("Posto 1")});
        const RowList shown(
            QStringList{Rows::MakeBookingRow(QStringLiteral("Posto 1"), QStringLiteral("Rossi"), {})});
        History::FolderLog log(path, {QStringLiteral("CASSA"), QStringLiteral("mario")});
        QVERIFY(log.begin(base, shown, History::Derive(base, shown, RowMerge::Identity::SeatField)).recorded);
        QVERIFY(Rows::SaveRows(path, shown));
        QCOMPARE(History::FolderReader(path, false).count(), 1);
    };
    QString path;
    QCOMPARE(CreateArchive(folder, QStringLiteral("Gita"), &path), CreateResult::Created);
    withHistory(path);
    QCOMPARE(DeleteArchive(path), DeleteResult::Deleted);
    // QDir::Hidden makes files with a leading dot count too, so a leftover history file can't go
    // unseen.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    QCOMPARE(CreateArchive(folder, QStringLiteral("Gita"), &path), CreateResult::Created);
    // The count of 1 inside also proves that the deleted event's entry has not come back;
    // otherwise there would be 2.
    withHistory(path);
    QVERIFY(QFile::remove(path)); // by hand, its history left behind
    // Asked for in small letters, while the history left behind belongs to "Gita": leftovers have
    // to be found ignoring case as well. The folder must then hold the new file and nothing else.
    QCOMPARE(CreateArchive(folder, QStringLiteral("gita"), &path), CreateResult::Created);
    QCOMPARE(History::FolderReader(path, false).count(), 0);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("gita.eve")});
}

// Supplies main() with a QCoreApplication, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestArchives)
#include "tst_archives.moc"
