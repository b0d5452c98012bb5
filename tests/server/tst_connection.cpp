/*
 * Runs a real PostgreSQL cluster and checks how a desk connects to it, what the user is told when
 * it cannot, and how Velmora's tables are made, upgraded and refused. One cluster, started by
 * initTestCase, serves all the tests, so a role made or a right revoked in one is still there in
 * the next unless it is put back. Tests that touch the tables therefore make a database of their
 * own. Connections are local to a test, because notificationsAndReopen restarts the server under
 * them.
 */
#include "ServerTestSupport.h"

#include "server/Pg.h"
#include "server/ServerLists.h"
#include "server/ServerSchema.h"

#include "support/ListFiles.h"

#include <QTemporaryDir>

class TestServerConnection : public QObject {
    Q_OBJECT

private:
    PgCluster m_cluster;
    const QString m_database = QStringLiteral("velmora");

    // Asks through psql, apart from the connections under test, and trims the line end off the
    // answer. A failed statement ends the whole run with qFatal, since QVERIFY returns without a
    // value and cannot be used in a function that gives one back.
    QString scalar(const QString& database, const QString& sql)
    {
        QString output;
        if (!m_cluster.psql(database, sql, &output))
            qFatal("psql failed: %s", qPrintable(output));
        return output.trimmed();
    }

private slots:
    // If the cluster does not start, QVERIFY2 fails here and Qt Test runs none of the other tests.
    void initTestCase() { START_CLUSTER(m_cluster, m_database); }

    void connectsThroughSocketAndTcp_data()
    {
        QTest::addColumn<bool>("tcp");
        QTest::newRow("Unix socket") << false;
        QTest::newRow("127.0.0.1") << true;
    }

    void connectsThroughSocketAndTcp()
    {
        QFETCH(bool, tcp);
        Server::Settings settings = ClusterSettings(m_cluster, m_database);
        // Only the host changes. The port stays, because PostgreSQL puts the same number into the
        // name of its socket file.
        if (tcp)
            settings.hosts = QStringList{QStringLiteral("127.0.0.1")};
        Server::Connection connection;
        StoreFailure failure;
        QVERIFY2(connection.open(settings, &failure), qPrintable(Told(failure)));
        QVERIFY(connection.isOpen());
        QCOMPARE(connection.connectedHost(), settings.hosts.first());
        // Asks the server itself, which shows that the session really runs with the time limits
        // and the name, not just that they were requested.
        const Server::Pg::Result result = Server::Pg::Exec(
            connection.pg(), "SELECT current_setting('statement_timeout'), current_setting('lock_timeout'),"
                             " current_setting('application_name'), current_database()");
        QVERIFY2(result.ok(), qPrintable(result.message()));
        // PostgreSQL gives a time setting back in the largest unit that fits, so a minute reads
        // 1min whatever unit it was set in.
        QCOMPARE(result.text(0, 0), QStringLiteral("1min"));
        QCOMPARE(result.text(0, 1), QStringLiteral("10s"));
        QCOMPARE(result.text(0, 2), QStringLiteral("Velmora"));
        QCOMPARE(result.text(0, 3), m_database);
    }

    void failureNamesServerAndCause_data()
    {
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<bool>("deadPort");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("cause");
        QTest::newRow("nothing listens") << QStringList{QStringLiteral("127.0.0.1")} << true << m_database
                                         << QStringLiteral("Connection refused");
        // An empty host list keeps the cluster's socket, so the server is reached and it is the
        // server that refuses.
        QTest::newRow("no such database") << QStringList() << false << QStringLiteral("assente")
                                          << QStringLiteral("\"assente\" does not exist");
        // Quoted by libpq's rules: the name stays one name, and no user
        // option slips in with it.
        QTest::newRow("database name with an option")
            << QStringList() << false << QStringLiteral("velmora' user='nessuno")
            << QStringLiteral("database \"velmora' user='nessuno\" does not exist");
    }

    void failureNamesServerAndCause()
    {
        QFETCH(QStringList, hosts);
        QFETCH(bool, deadPort);
        QFETCH(QString, database);
        QFETCH(QString, cause);
        Server::Settings settings = ClusterSettings(m_cluster, database);
        if (!hosts.isEmpty())
            settings.hosts = hosts;
        // A port nobody holds makes the system refuse the connection at once, with no wait for a
        // timeout.
        if (deadPort)
            settings.ports = QList<int>{PgCluster::FreePort()};
        Server::Connection connection;
        StoreFailure failure;
        QVERIFY(!connection.open(settings, &failure));
        const QString error = Told(failure);
        QVERIFY(!connection.isOpen());
        // The user's sentence has a fixed opening with the hosts, then the cause as libpq or the
        // server words it, then a full stop. The cause is only searched for, as other text may
        // stand around it.
        const QString expected =
            QStringLiteral("Attenzione: non è stato possibile collegarsi al server PostgreSQL %1: ")
                .arg(settings.hosts.join(QStringLiteral(", ")));
        QVERIFY2(error.startsWith(expected), qPrintable(error));
        QVERIFY2(error.contains(cause), qPrintable(error));
        QVERIFY(error.endsWith(QLatin1Char('.')));
    }

    // The first host is down: the desk goes on to the second.
    void deadHostThenLiveHost_data()
    {
        QTest::addColumn<QString>("hosts");
        QTest::addColumn<QString>("ports");
        QTest::addColumn<QString>("reached");
        // A single port serves for both hosts of the first row.
        const QString live = QString::number(m_cluster.port());
        // Nothing listens on 127.0.0.2: the server listens on 127.0.0.1 only.
        QTest::newRow("dead address first")
            << QStringLiteral("127.0.0.2,127.0.0.1") << live << QStringLiteral("127.0.0.1");
        QTest::newRow("dead port first")
            << QStringLiteral("127.0.0.1,") + m_cluster.socketFolder()
            << QString::number(PgCluster::FreePort()) + QLatin1Char(',') + live << m_cluster.socketFolder();
    }

    // The first host is down: the desk goes on to the next, from a settings
    // file as an installation writes it.
    void deadHostThenLiveHost()
    {
        QFETCH(QString, hosts);
        QFETCH(QString, ports);
        QFETCH(QString, reached);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Velmora_Server.ini"));
        // The test server has no certificate: TLS is asked for, not required.
        WriteFile(path, QStringLiteral("[Server]\r\nHost=%1\r\nPort=%2\r\nDatabase=%3\r\nUser=postgres\r\n"
                                       "TLS=prefer\r\n")
                            .arg(hosts, ports, m_database)
                            .toUtf8());
        StoreFailure unusable;
        const std::optional<Server::Settings> settings = Server::ReadSettings(path, &unusable);
        QVERIFY2(settings, qPrintable(Told(unusable)));
        // The file above does not mention this option, so it has to come from the program. Without
        // it libpq would settle for a read-only host.
        QVERIFY(settings->connectOptions().contains(QStringLiteral("target_session_attrs='read-write'")));
        Server::Connection connection;
        StoreFailure failure;
        QVERIFY2(connection.open(*settings, &failure), qPrintable(Told(failure)));
        // The host that answered, not the first one listed.
        QCOMPARE(connection.connectedHost(), reached);
    }

    // A standby takes no saves: with target_session_attrs=read-write the desk
    // passes over a host whose sessions are read-only.
    void readOnlyHostIsPassedOver()
    {
        // Stands in for a standby without setting one up: sessions of this role start read-only,
        // which is what libpq looks at for read-write. Roles belong to the whole cluster, so any
        // database will do for creating it.
        QVERIFY(m_cluster.psql(
            QStringLiteral("postgres"),
            QStringLiteral("CREATE ROLE standby_user LOGIN;"
                           "ALTER ROLE standby_user SET default_transaction_read_only = on;")));
        Server::Settings settings = ClusterSettings(m_cluster, m_database, QStringLiteral("standby_user"));
        Server::Connection connection;
        StoreFailure failure;
        // The server does let the role in, but with no further host to try, passing over this one
        // makes open fail.
        QVERIFY(!connection.open(settings, &failure));
        const QString error = Told(failure);
        QVERIFY2(error.contains(QStringLiteral("read-only")), qPrintable(error));
    }

    // Notifications read off the socket, those read with a statement's
    // answer, and a connection made again after the server went away.
    void notificationsAndReopen()
    {
        Server::Connection connection;
        QString error;
        StoreFailure failure;
        QVERIFY2(connection.open(ClusterSettings(m_cluster, m_database), &failure),
                 qPrintable(Told(failure)));
        // LISTEN has to come before the NOTIFY: PostgreSQL delivers a notification only to
        // sessions already listening when it is sent.
        QVERIFY(Server::Pg::Exec(connection.pg(), "LISTEN velmora_test").ok());
        QVERIFY(m_cluster.psql(m_database, QStringLiteral("NOTIFY velmora_test, 'evento'")));
        QList<Server::Notification> heard;
        // QTRY_VERIFY evaluates its expression repeatedly, and once more after it has come true.
        // Taking notifications empties the queue, so a plain assignment would lose on the last
        // round what an earlier one had found; += keeps it.
        QTRY_VERIFY((heard += connection.notifications(true), !heard.isEmpty()));
        QCOMPARE(heard.size(), 1);
        QCOMPARE(heard.at(0).channel, QStringLiteral("velmora_test"));
        QCOMPARE(heard.at(0).payload, QStringLiteral("evento"));

        // A notification that arrives while a statement of Velmora's own
        // runs is read by libpq with its answer, and waits to be taken.
        QVERIFY(m_cluster.psql(m_database, QStringLiteral("NOTIFY velmora_test, 'seconda'")));
        // The statement only gives libpq an answer to read, with time for the notification to come
        // in beside it. The false below then takes what has already been read.
        QVERIFY(Server::Pg::Exec(connection.pg(), "SELECT pg_sleep(0.2)").ok());
        heard = connection.notifications(false);
        QCOMPARE(heard.size(), 1);
        QCOMPARE(heard.at(0).payload, QStringLiteral("seconda"));

        QVERIFY2(m_cluster.stop(&error), qPrintable(error));
        QVERIFY2(m_cluster.start(&error), qPrintable(error));
        // The restart ended the server's side of the session, but the client notices only when it
        // next uses the socket. So this first statement is the one that reports the loss.
        const Server::Pg::Result lost = Server::Pg::Exec(connection.pg(), "SELECT 1");
        QVERIFY2(lost.message().contains(QStringLiteral("closed the connection")),
                 qPrintable(lost.message()));
        QCOMPARE(lost.fate(), Server::Pg::Fate::Lost);
        // The loss is not mended behind the caller's back: statements go on failing and isOpen
        // stays false until reopen is called.
        QVERIFY(!Server::Pg::Exec(connection.pg(), "SELECT 1").ok());
        QVERIFY(!connection.isOpen());
        QVERIFY2(connection.reopen(&failure), qPrintable(Told(failure)));
        QVERIFY(Server::Pg::Exec(connection.pg(), "SELECT 1").ok());
    }

    // What a role may read of the server's identity it reads; what it may
    // not is left unknown, and the desk connects all the same.
    void identityAsFarAsTheRoleMayRead_data()
    {
        // The role's missing rights, whether the system identifier is then known, and the timeline
        // expected, where 0 means unknown.
        QTest::addColumn<QString>("revoked");
        QTest::addColumn<bool>("system");
        QTest::addColumn<qint64>("timeline");
        QTest::newRow("all open") << QString() << true << qint64(1);
        // The timeline can be had in two ways. Without the control functions it is still 1, the
        // timeline of a new cluster, taken from the WAL file name; in the next row it is the other
        // way round. Only with both gone does it drop to 0. The system identifier has no such
        // second source.
        QTest::newRow("no control functions")
            << QStringLiteral("pg_control_system(), pg_control_checkpoint()") << false << qint64(1);
        QTest::newRow("no WAL file name") << QStringLiteral("pg_walfile_name(pg_lsn)") << true << qint64(1);
        QTest::newRow("none of them")
            << QStringLiteral("pg_control_system(), pg_control_checkpoint(), pg_walfile_name(pg_lsn)")
            << false << qint64(0);
    }

    void identityAsFarAsTheRoleMayRead()
    {
        QFETCH(QString, revoked);
        QFETCH(bool, system);
        QFETCH(qint64, timeline);
        // Runs once for each data row, while the role stays in the cluster after the first, hence
        // the check for its existence.
        QVERIFY(
            m_cluster.psql(QStringLiteral("postgres"),
                           QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = "
                                          "'looker') THEN CREATE ROLE looker LOGIN; END IF; END $$;"
                                          "GRANT CONNECT ON DATABASE velmora TO looker;")));
        const QString functions = revoked.isEmpty() ? QString() : QStringLiteral("FUNCTION ") + revoked;
        // looker has these rights only through PUBLIC, so revoking them there is enough. Function
        // rights belong to one database, which is why this runs in m_database and not in postgres.
        if (!revoked.isEmpty())
            QVERIFY(m_cluster.psql(m_database,
                                   QStringLiteral("REVOKE EXECUTE ON %1 FROM PUBLIC").arg(functions)));
        Server::Connection connection;
        StoreFailure failure;
        const bool opened =
            connection.open(ClusterSettings(m_cluster, m_database, QStringLiteral("looker")), &failure);
        // The rights go back before the result of open is checked. A failing QVERIFY2 leaves the
        // test at once, and the rows after it would then start with functions still revoked.
        if (!revoked.isEmpty())
            QVERIFY(
                m_cluster.psql(m_database, QStringLiteral("GRANT EXECUTE ON %1 TO PUBLIC").arg(functions)));
        QVERIFY2(opened, qPrintable(Told(failure)));
        QCOMPARE(!connection.server().system.isEmpty(), system);
        QCOMPARE(connection.server().timeline, timeline);
        QVERIFY(!connection.server().readOnly);
        QVERIFY(connection.backend().pid > 0);
        QVERIFY(!connection.backend().started.isEmpty());
    }

    void schemaCreatedOnceThenChecked()
    {
        // The shared database would do only while no other test had made tables in it; a new one
        // is sure to start at version 0.
        QVERIFY(m_cluster.createDatabase(QStringLiteral("schema_once")));
        Server::Connection connection;
        StoreFailure failure;
        QVERIFY2(connection.open(ClusterSettings(m_cluster, QStringLiteral("schema_once")), &failure),
                 qPrintable(Told(failure)));
        QCOMPARE(Server::Schema::FoundVersion(connection, &failure), std::optional<int>(0));
        QVERIFY2(Server::Schema::Prepare(connection, &failure), qPrintable(Told(failure)));
        QCOMPARE(Server::Schema::FoundVersion(connection, &failure),
                 std::optional<int>(Server::Schema::LatestVersion()));
        // xmin is the transaction that last wrote a catalog row, so a relation dropped and made
        // again, or altered, shows another number even if its name is the same. pg_class lists
        // indexes and sequences as well as tables.
        const QString tables =
            QStringLiteral("SELECT string_agg(relname || ':' || xmin::text, ',' ORDER BY relname)"
                           " FROM pg_class WHERE relnamespace = 'velmora'::regnamespace");
        const QString before = scalar(QStringLiteral("schema_once"), tables);
        QVERIFY(before.contains(QStringLiteral("lists:")));
        QVERIFY(before.contains(QStringLiteral("rows_by_seat:")));
        // The same for the version row: writing the same number over it would still change its
        // xmin.
        const QString stamp =
            QStringLiteral("SELECT xmin::text || '/' || version FROM velmora.schema_version");
        const QString stampBefore = scalar(QStringLiteral("schema_once"), stamp);

        // A second start changes nothing, from this desk or another.
        QVERIFY2(Server::Schema::Prepare(connection, &failure), qPrintable(Told(failure)));
        Server::Connection other;
        QVERIFY(other.open(ClusterSettings(m_cluster, QStringLiteral("schema_once")), &failure));
        QVERIFY2(Server::Schema::Prepare(other, &failure), qPrintable(Told(failure)));
        QCOMPARE(scalar(QStringLiteral("schema_once"), tables), before);
        QCOMPARE(scalar(QStringLiteral("schema_once"), stamp), stampBefore);
    }

    // The least-privilege setup of the README: the owner's role creates the
    // tables, a desk's role may use them but not create them.
    void leastPrivilegeRoles()
    {
        const QString database = QStringLiteral("least");
        // PUBLIC loses its rights on the database and each role gets back CONNECT alone. Without
        // CREATE on the database, neither the owner's role nor the desk's can make the schema by
        // itself.
        QVERIFY(m_cluster.psql(
            QStringLiteral("postgres"),
            QStringLiteral("CREATE ROLE velmora_owner LOGIN;"
                           "CREATE ROLE velmora_desk LOGIN;"
                           "CREATE ROLE visitor LOGIN;"
                           "CREATE DATABASE least;"
                           "REVOKE ALL ON DATABASE least FROM PUBLIC;"
                           "GRANT CONNECT ON DATABASE least TO velmora_owner, velmora_desk, visitor;")));
        // Schema rights are kept per database, so this has to run inside least.
        QVERIFY(m_cluster.psql(database, QStringLiteral("REVOKE ALL ON SCHEMA public FROM PUBLIC;")));
        // Spells out every step from 1 to 5 with its title. A new migration changes this text, and
        // the 5 in tablesOfANewerProgram too.
        const QString missing =
            QStringLiteral("mancano le tabelle di Velmora alla versione 5 (presente: 0; "
                           "mancano i passi 1 (elenchi, righe e versioni), 2 (postazioni, "
                           "copie di lavoro e righe eliminate), 3 (piante dei posti), 4 (cronologia delle "
                           "modifiche), 5 (registro dei salvataggi, versione delle tabelle riservata al "
                           "proprietario)) e l'utente velmora_desk non può crearle");
        Server::Connection desk;
        StoreFailure failure;
        QVERIFY2(desk.open(ClusterSettings(m_cluster, database, QStringLiteral("velmora_desk")), &failure),
                 qPrintable(Told(failure)));
        QVERIFY(!Server::Schema::Prepare(desk, &failure));
        QVERIFY2(Told(failure).startsWith(QStringLiteral("Attenzione: sul server PostgreSQL ")),
                 qPrintable(Told(failure)));
        QVERIFY2(Told(failure).contains(missing), qPrintable(Told(failure)));

        // An administrator makes the schema and hands it to the owner's role. Default privileges
        // reach only tables and sequences that velmora_owner creates afterwards, so they must be
        // set before the owner's Prepare; set later, they would leave the desk without rights on
        // the tables.
        QVERIFY(m_cluster.psql(
            database, QStringLiteral("CREATE SCHEMA velmora AUTHORIZATION velmora_owner;"
                                     "GRANT USAGE ON SCHEMA velmora TO velmora_desk;"
                                     "ALTER DEFAULT PRIVILEGES FOR ROLE velmora_owner IN SCHEMA velmora"
                                     " GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO velmora_desk;"
                                     "ALTER DEFAULT PRIVILEGES FOR ROLE velmora_owner IN SCHEMA velmora"
                                     " GRANT USAGE ON SEQUENCES TO velmora_desk;")));
        // A schema with nothing in it counts as version 0 too, so the desk is told the same as
        // before.
        QVERIFY(!Server::Schema::Prepare(desk, &failure));
        QVERIFY2(Told(failure).contains(missing), qPrintable(Told(failure)));
        // The refused Prepare left no table half made.
        QCOMPARE(scalar(database, QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = "
                                                 "'velmora'::regnamespace")),
                 QStringLiteral("0"));

        Server::Connection owner;
        QVERIFY2(owner.open(ClusterSettings(m_cluster, database, QStringLiteral("velmora_owner")), &failure),
                 qPrintable(Told(failure)));
        QVERIFY2(Server::Schema::Prepare(owner, &failure), qPrintable(Told(failure)));
        // With the tables at the latest version there is nothing to create, so the desk's lesser
        // rights now suffice.
        QVERIFY2(Server::Schema::Prepare(desk, &failure), qPrintable(Told(failure)));

        // The desk's rights are enough for everything a desk does.
        Server::Lists lists(desk);
        QCOMPARE(lists.createEvent(QStringLiteral("Festa"), &failure), Server::Lists::Created::Created);
        QVERIFY2(lists.write(ListRef::Event(QStringLiteral("Festa")),
                             RowList(QStringList{QStringLiteral("A1")}), &failure),
                 qPrintable(Told(failure)));
        QVERIFY2(lists.write(ListRef::SeatList(), RowList(QStringList{QStringLiteral("A1")}), &failure),
                 qPrintable(Told(failure)));
        // No event Gita exists yet: the import makes it, and the deletion below removes it again.
        QCOMPARE(lists.import(ListRef::Event(QStringLiteral("Gita")), RowList(), &failure),
                 Server::Lists::Imported::Imported);
        QCOMPARE(lists.load(ListRef::Event(QStringLiteral("Festa")), &failure)->rows.count(), 1);
        QCOMPARE(lists.deleteEvent(QStringLiteral("Gita"), &failure), Server::Lists::Deleted::Deleted);
        // Dropping a table takes its owner, and the desk has been granted only work on the rows.
        QVERIFY(!Server::Pg::Exec(desk.pg(), "DROP TABLE velmora.rows").ok());

        // A role without rights on the tables is told so.
        Server::Connection visitor;
        QVERIFY2(visitor.open(ClusterSettings(m_cluster, database, QStringLiteral("visitor")), &failure),
                 qPrintable(Told(failure)));
        // The tables are there this time, but visitor was never granted USAGE on the schema. The
        // message must speak of rights, not of missing tables.
        QVERIFY(!Server::Schema::Prepare(visitor, &failure));
        QVERIFY2(Told(failure).contains(
                     QStringLiteral("l'utente visitor non ha i permessi sulle tabelle di Velmora")),
                 qPrintable(Told(failure)));
    }

    // Tables of the program before the seat plans: the upgrade adds the
    // plans' table and leaves every list as it was.
    void upgradeFromTheTablesBeforePlans()
    {
        const QString database = QStringLiteral("before_plans");
        QVERIFY(m_cluster.createDatabase(database));
        QStringList statements{QStringLiteral("CREATE SCHEMA velmora")};
        // Builds the old tables from the program's own first two steps instead of a copy of their
        // SQL, so they are what those steps really make.
        for (const Server::Schema::Migration& migration : Server::Schema::Migrations())
            if (migration.version <= 2)
                for (const char* statement : migration.statements)
                    statements.append(QString::fromUtf8(statement));
        // The steps run here without Prepare, so the version they lead to is written by hand. One
        // event with one row then shows whether the upgrade keeps data.
        statements << QStringLiteral("UPDATE velmora.schema_version SET version = 2")
                   << QStringLiteral("INSERT INTO velmora.lists (kind, name, name_key) VALUES (1, 'Gita', 'gita')")
                   << QStringLiteral("INSERT INTO velmora.rows (list_id, sort_key, seat, occurrence, bytes, changed)"
                                     " SELECT id, 1024, 'A1', 1, 'A1', 1 FROM velmora.lists");
        QVERIFY(m_cluster.psql(database, statements.join(QStringLiteral(";\n"))));
        Server::Connection connection;
        StoreFailure failure;
        QVERIFY2(connection.open(ClusterSettings(m_cluster, database), &failure), qPrintable(Told(failure)));
        QCOMPARE(Server::Schema::FoundVersion(connection, &failure), std::optional<int>(2));
        // Starts from version 2, so only the steps after it are run; running the first two again
        // would meet tables that already exist.
        QVERIFY2(Server::Schema::Prepare(connection, &failure), qPrintable(Told(failure)));
        QCOMPARE(Server::Schema::FoundVersion(connection, &failure), std::optional<int>(Server::Schema::LatestVersion()));
        QCOMPARE(scalar(database, QStringLiteral("SELECT count(*) FROM velmora.plans")), QStringLiteral("0"));
        const std::optional<Server::Snapshot> gita =
            Server::Lists(connection).load(ListRef::Event(QStringLiteral("Gita")), &failure);
        QVERIFY(gita);
        QCOMPARE(gita->rows.toStrings(), QStringList{QStringLiteral("A1")});
        // The plan goes with its list.
        QVERIFY(m_cluster.psql(database, QStringLiteral("INSERT INTO velmora.plans SELECT id, 1, 'x' FROM "
                                                        "velmora.lists; DELETE FROM velmora.lists")));
        // The plan was inserted just before and only lists was deleted from, so the plan's row
        // went along with the list's.
        QCOMPARE(scalar(database, QStringLiteral("SELECT count(*) FROM velmora.plans")), QStringLiteral("0"));
    }

    void tablesOfANewerProgram()
    {
        QVERIFY(m_cluster.createDatabase(QStringLiteral("newer")));
        Server::Connection connection;
        StoreFailure failure;
        QVERIFY(connection.open(ClusterSettings(m_cluster, QStringLiteral("newer")), &failure));
        // Makes the tables first, so that there is a version row for the UPDATE below to change.
        QVERIFY2(Server::Schema::Prepare(connection, &failure), qPrintable(Told(failure)));
        // Any number above the latest version will do; it has to be raised once the program's own
        // version reaches it.
        QVERIFY(m_cluster.psql(QStringLiteral("newer"),
                               QStringLiteral("UPDATE velmora.schema_version SET version = 7")));
        // Tables from a newer program are refused and not worked on, even though all the steps
        // this program knows are in them.
        QVERIFY(!Server::Schema::Prepare(connection, &failure));
        QVERIFY2(Told(failure).contains(
                     QStringLiteral("versione 7, più recente di questo programma (versione 5)")),
                 qPrintable(Told(failure)));
    }
};

// Nothing here shows a window, so a QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestServerConnection)
#include "tst_connection.moc"
