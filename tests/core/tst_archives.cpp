/*
 * Checks the archive helpers with Qt Test: which names count as plain, how an event name is cut
 * from a file name, what a folder listing contains, and how a missing folder or file is answered.
 * The first two checks are table driven: a function ending in _data supplies rows, and the
 * function of the same name reads them with QFETCH. The other three each create their own
 * temporary folder, so they share no state and can run in any order.
 */
#include "core/EventArchives.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace EventArchives;

class TestArchives : public QObject {
    Q_OBJECT
private slots:
    void plainNames_data();
    void plainNames();
    void eventName_data();
    void eventName();
    void listingSkipsFoldersAndSubfolders();
    void listingOfAMissingFolderIsNothing();
    void deletingAMissingArchiveSaysItIsGone();
};

void TestArchives::plainNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("words and spaces") << QStringLiteral("Convegno di primavera 2015") << true;
    QTest::newRow("accents") << QStringLiteral("Festa dell'Unità, Città di Castello") << true;
    // Dots inside or in front of a name do not rule it out; the exact names "." and ".." are
    // refused.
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
    // The NUL is joined in as a QChar, and the outer QString gives the cell the exact type of the
    // column.
    QTest::newRow("NUL inside") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << false;
    QTest::newRow("DEL inside") << QString(QStringLiteral("a") + QChar(0x7F) + QStringLiteral("b")) << false;
}

void TestArchives::plainNames()
{
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(IsPlainName(name), plain);
}

void TestArchives::eventName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("name");
    QTest::newRow("lower case") << QStringLiteral("Convegno 2015.eve") << QStringLiteral("Convegno 2015");
    QTest::newRow("capitals") << QStringLiteral("GALA.EVE") << QStringLiteral("GALA");
    // Just the four characters of the extension go: the space before the dot stays in the expected
    // name.
    QTest::newRow("inner spaces kept") << QStringLiteral("a  b .eve") << QStringLiteral("a  b ");
    QTest::newRow("bare extension") << QStringLiteral(".eve") << QString();
}

void TestArchives::eventName()
{
    QFETCH(QString, fileName);
    QFETCH(QString, name);
    QCOMPARE(EventName(fileName), name);
}

void TestArchives::listingSkipsFoldersAndSubfolders()
{
    QTemporaryDir dir;
    QDir folder(dir.path());
    // Four of these seven end in .eve in some mix of case. "uno.eve.bak" has it in the middle, and
    // "eve" lacks the dot.
    for (const char* file :
         {"uno.eve", "DUE.EVE", "Tre.Eve", ".nascosto.eve", "note.txt", "uno.eve.bak", "eve"}) {
        QFile f(folder.filePath(QString::fromLatin1(file)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // A folder with a matching name, and a matching file one level down, must both stay out of the
    // listing.
    QVERIFY(folder.mkdir(QStringLiteral("cartella.eve")));
    QVERIFY(folder.mkdir(QStringLiteral("sotto")));
    QFile inner(folder.filePath(QStringLiteral("sotto/interno.eve")));
    QVERIFY(inner.open(QIODevice::WriteOnly));

    const auto listed = ListArchives(dir.path() + QLatin1Char('/'));
    QVERIFY(listed);
    QStringList names = *listed;
    // Sorted so that the check does not depend on listing order. The comparison is case sensitive,
    // which puts "." before capitals and capitals before "uno.eve".
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral(".nascosto.eve"), QStringLiteral("DUE.EVE"),
                                 QStringLiteral("Tre.Eve"), QStringLiteral("uno.eve")}));
}

void TestArchives::listingOfAMissingFolderIsNothing()
{
    QTemporaryDir dir;
    // A missing folder gives no result at all, which callers can tell from a list without entries.
    QVERIFY(!ListArchives(dir.path() + QStringLiteral("/manca/")));
}

void TestArchives::deletingAMissingArchiveSaysItIsGone()
{
    QTemporaryDir dir;
    QCOMPARE(DeleteArchive(dir.filePath(QStringLiteral("sparito.eve"))), DeleteResult::AlreadyGone);
}

QTEST_GUILESS_MAIN(TestArchives)
#include "tst_archives.moc"
