/*
 * Checks how Server::ReadSettings turns an ini file into Server::Settings, and how those settings
 * become a libpq connection string. The tests write the ini into one shared temporary folder, read
 * it back, and pass the strings of connectOptions() and hostOptions() through libpq's own parser,
 * so that they compare the options libpq understood and not the text. No running server is needed.
 * Accepted and refused files are rows of read_data; timeouts, quoting, a machine without server
 * binaries, and a missing or linked file have slots of their own.
 */
#include "ServerTestSupport.h"

#include "core/rows/Rows.h"
#include "server/ServerSettings.h"
#include "support/PgCluster.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <libpq-fe.h>

#include <map>

using Options = std::map<QString, QString>;

namespace {

// What libpq itself makes of a connection string.
Options parsed(const QString& conninfo, QString* error = nullptr)
{
    char* message = nullptr;
    // The QByteArray made by toUtf8() lives until the end of this statement, so the pointer is
    // valid for the whole call. The array that comes back belongs to the caller.
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &message);
    Options found;
    // Null means that libpq could not parse the string. The map comes back empty, so a caller that
    // then uses at() gets an exception and not a wrong value. The message can itself be null when
    // memory runs out, hence the "?".
    if (!options) {
        if (error)
            *error = QString::fromUtf8(message ? message : "?");
        PQfreemem(message);
        return found;
    }
    // The array ends at an entry with a null keyword. It lists every option libpq knows, with a
    // null val where the string gave none; leaving those out lets count() tell a given option from
    // an absent one.
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        if (option->val)
            found[QString::fromUtf8(option->keyword)] = QString::fromUtf8(option->val);
    }
    PQconninfoFree(options);
    return found;
}

} // namespace

class TestServerSettings : public QObject {
    Q_OBJECT

private:
    // One folder for the whole run. The ini of one test is still there when the next starts, which
    // is why fileThatIsNoSettings removes it before it looks for a missing file.
    QTemporaryDir m_dir;

    // Each call replaces the file of the call before at the same path, so a caller must have read
    // the first file before it writes a second, as defaultsAndTimeouts does.
    QString writeSettings(const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("Velmora_Server.ini"));
        QFile::remove(path);
        WriteFile(path, bytes);
        return path;
    }

private slots:
    // An accepted row fills hosts, ports and tls with what must come out and leaves refusal empty.
    // A refused row leaves the first three empty, because read() returns before it compares them.
    void read_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<QList<int>>("ports");
        QTest::addColumn<QString>("tls");
        QTest::addColumn<QString>("refusal"); // part of the reason, empty when accepted

        // Puts the section header before the given lines. Rows that need another section, none at
        // all or bare line feeds spell out the whole file instead.
        const auto server = [](const char* lines) { return QByteArray("[Server]\r\n") + lines; };
        const QList<int> none;
        // The file has no TLS key, so verify-full is the mode chosen for a host that is not local.
        QTest::newRow("remote host needs a verified certificate")
            << server("Host=db1.example.it\r\nDatabase=velmora\r\n")
            << QStringList{QStringLiteral("db1.example.it")} << none << QStringLiteral("verify-full")
            << QString();
        // libpq takes a host that begins with a slash as the folder of a Unix socket; no TLS mode
        // is expected for it.
        QTest::newRow("Unix socket") << server("Host=/var/run/postgresql\r\n")
                                     << QStringList{QStringLiteral("/var/run/postgresql")} << none
                                     << QString() << QString();
        // The name is recognised as local whatever its case, yet kept as written: LocalHost goes
        // in and LocalHost comes out.
        QTest::newRow("localhost") << server("Host=LocalHost\r\n") << QStringList{QStringLiteral("LocalHost")}
                                   << none << QString() << QString();
        // The blank after the comma is dropped. One port for two hosts stays a list of one, and
        // libpq uses a single port for every host.
        QTest::newRow("loopback addresses") << server("Host=127.0.0.1, ::1\r\nPort=5433\r\n")
                                            << QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("::1")}
                                            << QList<int>{5433} << QString() << QString();
        QTest::newRow("other loopback address is a network host")
            << server("Host=127.0.0.2\r\n") << QStringList{QStringLiteral("127.0.0.2")} << none
            << QStringLiteral("verify-full") << QString();
        // Ports go with hosts by position: 5432 to db1 and 6432 to db2.
        QTest::newRow("primary and standby with a port each")
            << server("Host=db1.example.it,db2.example.it\r\nPort=5432,6432\r\n")
            << QStringList{QStringLiteral("db1.example.it"), QStringLiteral("db2.example.it")}
            << QList<int>{5432, 6432} << QStringLiteral("verify-full") << QString();
        // sslmode holds for the whole connection string, so one remote host in the list is enough
        // to ask for verify-full, even with localhost beside it.
        QTest::newRow("a local and a remote host")
            << server("Host=localhost,db2.example.it\r\n")
            << QStringList{QStringLiteral("localhost"), QStringLiteral("db2.example.it")} << none
            << QStringLiteral("verify-full") << QString();
        // A mode in the file replaces the default, and Require becomes require, the spelling libpq
        // accepts.
        QTest::newRow("TLS mode given for a remote host")
            << server("Host=10.0.0.7\r\nTLS=Require\r\n") << QStringList{QStringLiteral("10.0.0.7")} << none
            << QStringLiteral("require") << QString();
        QTest::newRow("service alone")
            << server("Service=velmora\r\n") << QStringList() << none << QString() << QString();
        // Keys in comments do not count, not even Password, and a section without keys does no
        // harm. [server] and host show that names are matched without regard to case.
        QTest::newRow("comments and an empty section")
            << QByteArray(
                   "; Password=not a key\r\n[Notes]\r\n; Host=a comment\r\n[server]\r\n# Password=x\r\n"
                   "host=db1.example.it\r\n")
            << QStringList{QStringLiteral("db1.example.it")} << none << QStringLiteral("verify-full")
            << QString();

        // The reason quotes the key as the file spells it, Password here and PASSWORD in the next
        // row. That row also shows that the key's presence is refused, whatever its value.
        QTest::newRow("password") << server("Host=localhost\r\nPassword=segreta\r\n") << QStringList() << none
                                  << QString() << QStringLiteral("chiave Password");
        QTest::newRow("empty password") << server("Host=localhost\r\nPASSWORD=\r\n") << QStringList() << none
                                        << QString() << QStringLiteral("chiave PASSWORD");
        QTest::newRow("password in another section")
            << QByteArray("[Server]\nHost=localhost\n[Altro]\npassword = x\n") << QStringList() << none
            << QString() << QStringLiteral(".pgpass");
        // passfile is an option of libpq but not a key of this file, so it is refused like a
        // misspelled one.
        QTest::newRow("unknown key") << server("Host=localhost\r\nPassFile=/tmp/p\r\n") << QStringList()
                                     << none << QString() << QStringLiteral("chiave sconosciuta PassFile");
        // A key outside [Server] is read by nobody: a mistake, told as one.
        QTest::newRow("known key in another section")
            << QByteArray("[Server]\r\nHost=localhost\r\n[Notes]\r\nHost=db2.example.it\r\n") << QStringList()
            << none << QString() << QStringLiteral("contiene la chiave sconosciuta [Notes] Host");
        QTest::newRow("unknown key in another section")
            << QByteArray("[Server]\r\nHost=localhost\r\n[Altro]\r\nPassFile=/tmp/p\r\n") << QStringList()
            << none << QString() << QStringLiteral("contiene la chiave sconosciuta [Altro] PassFile");
        // With no section to name, the reason gives the bare key, without the bracketed prefix of
        // the two rows above.
        QTest::newRow("key before any section")
            << QByteArray("StatementTimeout=5\r\n[Server]\r\nHost=localhost\r\n") << QStringList() << none
            << QString() << QStringLiteral("contiene la chiave sconosciuta StatementTimeout");
        // Host and host are the same key; the second is refused and does not silently replace the
        // first.
        QTest::newRow("key twice") << server("Host=a\r\nhost=b\r\n") << QStringList() << none << QString()
                                   << QStringLiteral("più volte");
        QTest::newRow("no section") << QByteArray("Host=localhost\r\n") << QStringList() << none << QString()
                                    << QStringLiteral("sezione [Server]");
        QTest::newRow("no host nor service") << server("Database=velmora\r\n") << QStringList() << none
                                             << QString() << QStringLiteral("manca Host");
        // The list splits into db1, an empty name and db2. libpq would take an empty name as its
        // default host, so the whole list is refused.
        QTest::newRow("empty host in the list")
            << server("Host=db1,,db2\r\n") << QStringList() << none << QString() << QStringLiteral("Host");
        // 65535 is the highest TCP port, so 65536 is the first value past the range.
        QTest::newRow("port out of range") << server("Host=localhost\r\nPort=65536\r\n") << QStringList()
                                           << none << QString() << QStringLiteral("Port");
        // The whole text must be a number; the digits before the x are not enough.
        QTest::newRow("port not a number") << server("Host=localhost\r\nPort=5432x\r\n") << QStringList()
                                           << none << QString() << QStringLiteral("Port");
        // Two ports for three hosts fit neither accepted form: one port for all, or one for each
        // host.
        QTest::newRow("ports not one per host") << server("Host=a,b,c\r\nPort=5432,5433\r\n") << QStringList()
                                                << none << QString() << QStringLiteral("una per ogni server");
        QTest::newRow("unknown TLS mode") << server("Host=localhost\r\nTLS=sometimes\r\n") << QStringList()
                                          << none << QString() << QStringLiteral("TLS");
        // To libpq a connect_timeout of zero means waiting without limit, so zero is refused here,
        // while StatementTimeout=0 is accepted in defaultsAndTimeouts.
        QTest::newRow("no connect timeout")
            << server("Host=localhost\r\nConnectTimeout=0\r\n") << QStringList() << none << QString()
            << QStringLiteral("ConnectTimeout");
        QTest::newRow("no network timeout")
            << server("Host=localhost\r\nNetworkTimeout=0\r\n") << QStringList() << none << QString()
            << QStringLiteral("NetworkTimeout");
        QTest::newRow("negative lock timeout")
            << server("Host=localhost\r\nLockTimeout=-1\r\n") << QStringList() << none << QString()
            << QStringLiteral("LockTimeout");
        QTest::newRow("service with a blank") << server("Service=velmora x\r\n") << QStringList() << none
                                              << QString() << QStringLiteral("Service");

        // Values that try to add connection options of their own.
        QTest::newRow("option after a host") << server("Host=db1.example.it sslmode=disable\r\n")
                                             << QStringList() << none << QString() << QStringLiteral("Host");
        QTest::newRow("quote in a host") << server("Host=db1'sslmode='disable\r\n") << QStringList() << none
                                         << QString() << QStringLiteral("Host");
        QTest::newRow("semicolon in a database")
            << server("Host=localhost\r\nDatabase=velmora;sslmode=disable\r\n") << QStringList() << none
            << QString() << QStringLiteral("Database");
        // A hex escape in C++ goes on for as long as hex digits follow. The s is not one, so this
        // is the single byte 1 followed by sslmode.
        QTest::newRow("control character in a user")
            << server("Host=localhost\r\nUser=desk\x01sslmode\r\n") << QStringList() << none << QString()
            << QStringLiteral("User");
        QTest::newRow("semicolon in a certificate path")
            << server("Host=db1.example.it\r\nTLSRootCert=/etc/ca.crt;sslmode=disable\r\n") << QStringList()
            << none << QString() << QStringLiteral("TLSRootCert");
    }

    void read()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, hosts);
        QFETCH(QList<int>, ports);
        QFETCH(QString, tls);
        QFETCH(QString, refusal);
        StoreFailure failure;
        const std::optional<Server::Settings> settings = Server::ReadSettings(writeSettings(file), &failure);
        const QString error = settings ? QString() : Told(failure);
        // A refused row needs the read to fail and the reason to contain the given part; the rest
        // of the wording is free to change.
        if (!refusal.isEmpty()) {
            QVERIFY(!settings);
            QVERIFY2(error.contains(refusal), qPrintable(error));
            return;
        }
        QVERIFY2(settings, qPrintable(error));
        QCOMPARE(settings->hosts, hosts);
        QCOMPARE(settings->ports, ports);
        QCOMPARE(settings->tlsMode, tls);
        // The mode reaches libpq as it was decided, and no other is added.
        const Options options = parsed(settings->connectOptions());
        // An absent sslmode counts as an empty string, so for a local host, where tls is empty,
        // this checks that connectOptions() added no mode at all.
        QCOMPARE(options.count(QStringLiteral("sslmode")) ? options.at(QStringLiteral("sslmode")) : QString(),
                 tls);
        // With read-write libpq passes over a host whose sessions are read-only, such as a
        // standby, and tries the next in the list.
        QCOMPARE(options.at(QStringLiteral("target_session_attrs")), QStringLiteral("read-write"));
        QVERIFY(!options.count(QStringLiteral("password")));
    }

    void defaultsAndTimeouts()
    {
        const QString path = writeSettings("[Server]\nHost=localhost\n");
        const std::optional<Server::Settings> defaults = Server::ReadSettings(path);
        QVERIFY(defaults);
        QCOMPARE(defaults->connectTimeoutSeconds, 5);
        QCOMPARE(parsed(defaults->connectOptions()).at(QStringLiteral("connect_timeout")),
                 QStringLiteral("5"));
        // A silent network ends the connection: unacknowledged data, and
        // keepalives on an idle connection, within NetworkTimeout.
        const Options network = parsed(defaults->connectOptions());
        // tcp_user_timeout is in milliseconds and keepalives_idle in seconds: 10 seconds become
        // 10000 and, halved, 5. Below, 40 seconds become 40000, an idle time of 20 and an interval
        // of 10, a quarter.
        QCOMPARE(defaults->networkTimeoutSeconds, 10);
        QCOMPARE(network.at(QStringLiteral("tcp_user_timeout")), QStringLiteral("10000"));
        QCOMPARE(network.at(QStringLiteral("keepalives")), QStringLiteral("1"));
        QCOMPARE(network.at(QStringLiteral("keepalives_idle")), QStringLiteral("5"));

        // The adjacent literals join before the file is written, so it holds ConnectTimeout=12 on
        // one line. Host and Service together are accepted.
        const std::optional<Server::Settings> given =
            Server::ReadSettings(writeSettings("[Server]\nHost=localhost\nConnectTimeout="
                                               "12\nStatementTimeout=0\nLockTimeout=3\nService=velmora\n"
                                               "NetworkTimeout=40\n"));
        QVERIFY(given);
        QCOMPARE(given->connectTimeoutSeconds, 12);
        QCOMPARE(given->statementTimeoutSeconds, 0);
        QCOMPARE(given->lockTimeoutSeconds, 3);
        QCOMPARE(given->networkTimeoutSeconds, 40);
        const Options options = parsed(given->connectOptions());
        QCOMPARE(options.at(QStringLiteral("connect_timeout")), QStringLiteral("12"));
        QCOMPARE(options.at(QStringLiteral("tcp_user_timeout")), QStringLiteral("40000"));
        QCOMPARE(options.at(QStringLiteral("keepalives_idle")), QStringLiteral("20"));
        QCOMPARE(options.at(QStringLiteral("keepalives_interval")), QStringLiteral("10"));

        // Each host alone, any session, for the look at every host.
        Server::Settings pair = *defaults;
        // pair is a copy of the defaults, so its NetworkTimeout is still 10 and must show up again
        // as 10000 in the options for one host.
        pair.hosts = QStringList{QStringLiteral("db1"), QStringLiteral("db2")};
        pair.ports = QList<int>{5432, 6432};
        // The index counts from zero: 1 is db2, and its own port 6432 comes with it. With any, a
        // host that only accepts reads answers too.
        const Options second = parsed(pair.hostOptions(1));
        QCOMPARE(second.at(QStringLiteral("port")), QStringLiteral("6432"));
        QCOMPARE(second.at(QStringLiteral("target_session_attrs")), QStringLiteral("any"));
        QCOMPARE(second.at(QStringLiteral("tcp_user_timeout")), QStringLiteral("10000"));
        // options still comes from the file read as given, not from pair.
        QCOMPARE(options.at(QStringLiteral("service")), QStringLiteral("velmora"));
    }

    // Whatever a value holds, libpq reads back exactly that value under its
    // own key and nothing else.
    void quoting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("quote and option") << QStringLiteral("velmora' sslmode='disable");
        QTest::newRow("backslashes") << QStringLiteral("C:\\chiavi\\desk.key");
        // The value is a\' host='evil. If only the quote were escaped, libpq would read a\\' as
        // one backslash and a closing quote, and host would become an option. The backslash has to
        // be escaped as well.
        QTest::newRow("backslash before quote") << QStringLiteral("a\\' host='evil");
        // A blank ends an unquoted value, so this one survives only inside quotes.
        QTest::newRow("blanks and equals") << QStringLiteral("nome con spazi = valore");
        QTest::newRow("accented") << QStringLiteral("città");
    }

    void quoting()
    {
        QFETCH(QString, value);
        // The sslmode after the value stands guard: a value that got out of its quotes would cut
        // dbname short, change what follows or make the parse fail.
        const Options options = parsed(QStringLiteral("dbname=") + Server::QuoteOption(value) +
                                       QStringLiteral(" sslmode='verify-full'"));
        QCOMPARE(options.at(QStringLiteral("dbname")), value);
        QCOMPARE(options.at(QStringLiteral("sslmode")), QStringLiteral("verify-full"));
        QVERIFY(!options.count(QStringLiteral("host")));

        // The same value now goes through connectOptions() as the key path. The settings are
        // filled in by hand, so the refusals of ReadSettings do not apply.
        Server::Settings settings;
        settings.hosts = QStringList{QStringLiteral("db1.example.it")};
        settings.tlsMode = QStringLiteral("verify-full");
        settings.tlsKey = value;
        const Options fromSettings = parsed(settings.connectOptions());
        QCOMPARE(fromSettings.at(QStringLiteral("sslkey")), value);
        QCOMPARE(fromSettings.at(QStringLiteral("sslmode")), QStringLiteral("verify-full"));
    }

    // Tests that need a server fail, and say why, on a machine without one.
    void clusterWithoutServerBinaries()
    {
        // An empty folder stands in for the folder of server binaries, so start() has nothing to
        // run and must report it.
        QTemporaryDir empty;
        const QByteArray kept = qgetenv("VELMORA_PG_BIN");
        qputenv("VELMORA_PG_BIN", QFile::encodeName(empty.path()));
        QString error;
        {
            // The block destroys the cluster while the variable still names the empty folder,
            // before it is put back.
            PgCluster cluster;
            QVERIFY(!cluster.start(&error));
        }
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing; isNull() keeps the two apart when the old state is put back.
        if (kept.isNull())
            qunsetenv("VELMORA_PG_BIN");
        else
            qputenv("VELMORA_PG_BIN", kept);
        QVERIFY2(error.contains(QStringLiteral("postgresql-15")), qPrintable(error));
    }

    void fileThatIsNoSettings()
    {
        // No file at all: a folder installation.
        Rows::SetProgramFolderForTesting(m_dir.path());
        QFile::remove(m_dir.filePath(QStringLiteral("Velmora_Server.ini")));
        QVERIFY(!Server::Configured());
        StoreFailure failure;
        QVERIFY(!Server::ReadSettings(Server::SettingsPath(), &failure));
        // A missing file is told through the settings fault, a link further down through the cause
        // in failure.file.
        QCOMPARE(failure.settings, StoreFailure::SettingsFault::Unreadable);
        QVERIFY(!Told(failure).isEmpty());

        // A link is never followed out of the program folder.
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("other.ini"));
        WriteFile(target, "[Server]\nHost=localhost\n");
        // The target is a valid settings file, so a refusal can only come from the link.
        // Configured() is still true: a link in place does not pass for a folder installation.
        QVERIFY(QFile::link(target, Server::SettingsPath()));
        QVERIFY(Server::Configured());
        QVERIFY(!Server::ReadSettings(Server::SettingsPath(), &failure));
        QCOMPARE(failure.file.cause, FileStore::ReadFailure::Cause::Link);
        QVERIFY2(Told(failure).contains(QStringLiteral("Velmora_Server.ini")), qPrintable(Told(failure)));
        // The link goes before the program folder is reset, because SettingsPath() depends on that
        // folder. QFile::remove deletes the link and leaves its target.
        QFile::remove(Server::SettingsPath());
        Rows::SetProgramFolderForTesting(QString());
    }
};

QTEST_GUILESS_MAIN(TestServerSettings)
#include "tst_settings.moc"
