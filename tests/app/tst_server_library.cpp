#include "support/TestSupport.h"

#include "app/Program.h"
#include "core/store/ListStore.h"
#include "kit/StoreNotices.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

// A folder installation maps nothing of the server's (its library, libpq and
// what libpq brings); a server installation loads the library from the
// program folder, and one whose library is missing or broken is told so.
class TestServerLibrary : public QObject {
    Q_OBJECT
private slots:
    void loadedOnlyWhenAServerIsNamed_data();
    void loadedOnlyWhenAServerIsNamed();
};

namespace {

// Whether a file of that name is mapped into this process.
bool mapped(const QString& fileName)
{
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/maps");
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        if (line.contains('/') && path.section(u'/', -1).startsWith(fileName))
            return true;
    }
    return false;
}

} // namespace

void TestServerLibrary::loadedOnlyWhenAServerIsNamed_data()
{
    QTest::addColumn<bool>("named");         // Velmora_Server.ini in the program folder
    QTest::addColumn<QByteArray>("library"); // velmora_server.so: "built", its bytes, or none
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("told"); // the start of what the chooser would say; empty: the folder's lists
    // Once loaded the library stays for the run: the row that loads it is last.
    QTest::newRow("a folder installation, the library beside it")
        << false << QByteArray("built") << false << QString();
    QTest::newRow("a server named, no library")
        << true << QByteArray() << false
        << u"Attenzione: per usare un server PostgreSQL Velmora ha bisogno di velmora_server.so, che manca"_s;
    QTest::newRow("a server named, a library that is none")
        << true << QByteArray("not a library\n") << false
        << u"Attenzione: per usare un server PostgreSQL Velmora ha bisogno di velmora_server.so, che non si "
           u"può caricare"_s;
    QTest::newRow("a server installation")
        << true << QByteArray("built") << true << u"Attenzione: non è stato possibile collegarsi al server"_s;
}

void TestServerLibrary::loadedOnlyWhenAServerIsNamed()
{
    QFETCH(bool, named);
    QFETCH(QByteArray, library);
    QFETCH(bool, loaded);
    QFETCH(QString, told);
    ScreenFixture fx;
    if (named)
        fx.writeFile(u"Velmora_Server.ini"_s,
                     QStringLiteral("[Server]\r\nHost=%1no-server\r\nDatabase=velmora\r\n"
                                    "User=velmora_desk\r\nConnectTimeout=1\r\n")
                         .arg(fx.folder())
                         .toLatin1());
    if (library == "built")
        QVERIFY(QFile::copy(QStringLiteral(VELMORA_SERVER_LIBRARY), fx.path(u"velmora_server.so"_s)));
    else if (!library.isEmpty())
        fx.writeFile(u"velmora_server.so"_s, library);

    Program::InstallListStore();
    const ListStore::Listing listing = ListStore::Installed().events();
    Program::RemoveListStore();

    QCOMPARE(mapped(u"velmora_server.so"_s), loaded);
    QCOMPARE(mapped(u"libpq.so"_s), loaded);
    QCOMPARE(mapped(u"libgssapi_krb5.so"_s), loaded);
    if (told.isEmpty()) {
        QVERIFY(!listing.failure);
        QVERIFY(listing.events);
    } else {
        QVERIFY(listing.failure);
        const QString message = StoreNotices::Describe(*listing.failure);
        QVERIFY2(message.startsWith(told), qPrintable(message));
    }
}

QTEST_MAIN(TestServerLibrary)
#include "tst_server_library.moc"
