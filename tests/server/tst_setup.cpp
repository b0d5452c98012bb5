/*
 * Takes the setup SQL, access lines, password line and backup commands out of README.md and runs
 * them on private PostgreSQL clusters, so a change to those blocks changes what is tested.
 * initTestCase starts the shared cluster, runs the setup, tightens the access rules and writes the
 * password file. The slots then connect as the owner or as a desk and use that same cluster in the
 * order they are declared: setupAsWritten has to come first, since the owner's Prepare creates the
 * tables the others rely on. The last slot adds a second cluster to restore into.
 */
#include "ServerTestSupport.h"

#include "core/rows/Rows.h"
#include "server/Pg.h"
#include "server/SaveStamps.h"
#include "server/ServerLists.h"
#include "server/ServerSchema.h"

#include "support/ListFiles.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using Server::Lists;

namespace {

// runSetup types these at the password prompts and writePasswords puts them in the password file;
// sign-in works because both use the same constants.
const QString OwnerPassword = QStringLiteral("proprietario-segreto");
const QString DeskPassword = QStringLiteral("postazione-segreta");

// The block of lines indented by four spaces that comes first after the
// line of README.md holding marker: the lines as an administrator copies them.
QStringList readmeBlock(const QString& marker)
{
    // VELMORA_README is a string literal defined by the build, the path of the README under test.
    QFile file(QStringLiteral(VELMORA_README));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    qsizetype at = 0;
    // The first loop stops at the marker, the second passes over any prose up to the first
    // indented line. Without the marker both run to the end and the block is empty, which runSetup
    // and runLine report as an error.
    while (at < lines.size() && !lines[at].contains(marker))
        ++at;
    while (at < lines.size() && !lines[at].startsWith(QStringLiteral("    ")))
        ++at;
    QStringList block;
    // A line without the four spaces ends the block, and so does an entirely empty one. Deeper
    // indentation survives, as four characters are cut and no more.
    for (; at < lines.size() && lines[at].startsWith(QStringLiteral("    ")); ++at)
        block.append(lines[at].mid(4));
    return block;
}

// Makes one booking row for each seat, with the other two fields empty, since the tests compare
// seats alone.
RowList rows(const QStringList& seats)
{
    QStringList made;
    for (const QString& seat : seats)
        made.append(Rows::MakeBookingRow(seat, QString(), QString()));
    return RowList(made);
}

} // namespace

// The README's setup, backup and restore, run as they stand, on clusters of
// the test's own; then, as the desks' role, everything the setup forbids.
class TestServerSetup : public QObject {
    Q_OBJECT

private:
    // Has to match the database name in the README; writePasswords checks that it does.
    const QString m_database = QStringLiteral("velmora");
    PgCluster m_cluster;
    // Holds setup.sql and the password file, and is the working folder of the README's shell
    // lines.
    QTemporaryDir m_dir;

    Server::Settings role(const PgCluster& cluster, const QString& user, bool tcp = true) const
    {
        Server::Settings settings = ClusterSettings(cluster, m_database, user);
        if (tcp)
            settings.hosts = QStringList{QStringLiteral("127.0.0.1")};
        return settings;
    }

    // The setup's SQL, with psql, answering its \password prompts.
    bool runSetup(const PgCluster& cluster, QString* output)
    {
        const QStringList sql = readmeBlock(QStringLiteral("least-privilege setup, run once by a superuser"));
        if (sql.isEmpty()) {
            *output = QStringLiteral("no setup in README.md");
            return false;
        }
        const QString path = m_dir.filePath(QStringLiteral("setup.sql"));
        WriteFile(path, (sql.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        // psql's \password asks for each new password twice. The four lines answer for the owner
        // first and then the desk, so they depend on the order of the prompts in the README.
        const QByteArray answers =
            (QStringList{OwnerPassword, OwnerPassword, DeskPassword, DeskPassword}.join(QLatin1Char('\n')) +
             QLatin1Char('\n'))
                .toUtf8();
        return cluster.psqlFile(QStringLiteral("postgres"), path, answers, output);
    }

    // A line of the backup and restore block, in a shell, on cluster.
    bool runLine(const PgCluster& cluster, const QString& starting, QString* output)
    {
        const QStringList lines = readmeBlock(QStringLiteral("A backup is a dump of the schema"));
        QString line;
        // The last line that begins with starting wins. Callers pass the command with its trailing
        // blank, so that pg_dump does not match a longer command name.
        for (const QString& candidate : lines)
            line = candidate.startsWith(starting) ? candidate : line;
        if (line.isEmpty()) {
            *output = QStringLiteral("no %1 line in README.md").arg(starting);
            return false;
        }
        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The cluster's own programs come first in PATH, so the shell does not pick up a pg_dump
        // or pg_restore of another version.
        environment.insert(QStringLiteral("PATH"), PgCluster::BinFolder() + QLatin1Char(':') +
                                                       environment.value(QStringLiteral("PATH")));
        // PostgreSQL's client programs read PGHOST and PGPORT when the command names no server, so
        // one README line can run against either cluster. A folder as PGHOST means the Unix socket
        // in it.
        environment.insert(QStringLiteral("PGHOST"), cluster.socketFolder());
        environment.insert(QStringLiteral("PGPORT"), QString::number(cluster.port()));
        shell.setProcessEnvironment(environment);
        // Each call uses the same folder, so a dump written under a relative name is there for a
        // later pg_restore, even on the other cluster.
        shell.setWorkingDirectory(m_dir.path());
        shell.setProcessChannelMode(QProcess::MergedChannels);
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line});
        // Waits at most two minutes. On a timeout the output gathered so far is still returned,
        // but the result is false.
        const bool finished = shell.waitForFinished(120000);
        *output = line + QLatin1Char('\n') + QString::fromLocal8Bit(shell.readAll());
        // An exit code means something only after a normal exit, so all three conditions are
        // needed.
        return finished && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
    }

    // The README's pg_hba.conf lines on this machine: its address for the
    // desks' network, plain TCP where the test has no TLS, and no
    // certificates; the superuser, as on any server, through the socket.
    QStringList access() const
    {
        // The server applies the first line of pg_hba.conf that matches, so the superuser's line
        // must stand before the general one for the socket at the end.
        QStringList lines{QStringLiteral("local all postgres trust")};
        const QStringList readme = readmeBlock(QStringLiteral("and nowhere else (the addresses are"));
        for (const QString& line : readme) {
            QStringList fields = line.simplified().split(QLatin1Char(' '));
            // A host line has five fields: type, database, user, address and method. Lines of
            // another length, such as those for the socket, are passed over together with the
            // certificate ones.
            if (fields.size() != 5 || fields[4] == QLatin1String("cert"))
                continue;
            // hostssl matches TLS connections alone, so left as it is the line would not apply to
            // this test's plain TCP.
            if (fields[0] == QLatin1String("hostssl"))
                fields[0] = QStringLiteral("host");
            if (fields[3] != QLatin1String("all"))
                fields[3] = QStringLiteral("127.0.0.1/32");
            lines.append(fields.join(QLatin1Char(' ')));
        }
        // Lets the desk sign in with its password through the socket to any database. The refusals
        // for postgres and template1 in desksMayNotDo then come from the database's own rights and
        // not from this file.
        lines.append(QStringLiteral("local all all scram-sha-256"));
        return lines;
    }

    // Every role's password in the README's .pgpass form.
    void writePasswords()
    {
        const QStringList readme = readmeBlock(QStringLiteral("finds its password in `~/.pgpass`"));
        QVERIFY(!readme.isEmpty());
        QStringList fields = readme.first().split(QLatin1Char(':'));
        // The five fields are host, port, database, user and password. Database and role are
        // compared with what the test uses before wildcards replace what the README says.
        QCOMPARE(fields.size(), 5);
        QCOMPARE(fields[2], m_database);
        QCOMPARE(fields[3], QStringLiteral("velmora_desk"));
        // Any host and database: the role's way into the others is tried too.
        fields[0] = QStringLiteral("*");
        fields[1] = QStringLiteral("*");
        fields[2] = QStringLiteral("*");
        fields[4] = DeskPassword;
        // The owner's line is the desk's with another role and password. libpq takes the first
        // line that matches, and the role keeps the two apart.
        QStringList owner = fields;
        owner[3] = QStringLiteral("velmora_owner");
        owner[4] = OwnerPassword;
        const QString path = m_dir.filePath(QStringLiteral("pgpass"));
        WriteFile(path, (fields.join(QLatin1Char(':')) + QLatin1Char('\n') + owner.join(QLatin1Char(':')) +
                         QLatin1Char('\n'))
                            .toUtf8());
        // libpq ignores a password file that the group or others can read, so without this every
        // sign-in by password would fail.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        // libpq looks at this variable when it connects. It is set for the whole process, so every
        // later slot and the shells started by runLine see it.
        qputenv("PGPASSFILE", QFile::encodeName(path));
    }

    // What a screen sees of the event.
    QStringList seatsOf(Server::Connection& desk, const QString& event)
    {
        StoreFailure failure;
        // A failed load gives an empty list, which the callers' comparison with the expected seats
        // then turns into a failed test.
        const std::optional<Server::Snapshot> loaded = Lists(desk).load(ListRef::Event(event), &failure);
        QStringList seats;
        for (int i = 0; loaded && i < loaded->rows.count(); ++i)
            seats.append(Rows::SplitBookingRow(loaded->rows.at(i)).seat);
        return seats;
    }

    // Reads the version and last save of the event straight from the table. Anything but exactly
    // one row gives a default Mark. The name travels as a parameter, so it needs no quoting.
    Server::Mark markOf(Server::Connection& connection, const QString& event)
    {
        const Server::Pg::Result found =
            Server::Pg::Exec(connection.pg(), "SELECT version, last_save FROM velmora.lists WHERE name = $1",
                             {Server::Pg::Text(event)});
        return found.ok() && found.rows() == 1 ? Server::Mark{found.integer(0, 0), found.integer(0, 1)}
                                               : Server::Mark{};
    }

    qint64 listId(Server::Connection& connection, const QString& event)
    {
        return Server::Pg::Exec(connection.pg(), "SELECT id FROM velmora.lists WHERE name = $1",
                                {Server::Pg::Text(event)})
            .integer(0, 0);
    }

private slots:
    // The order matters: the setup creates the roles and their passwords, the access lines then
    // demand those passwords, and the password file supplies them to every connection that
    // follows. Qt Test runs this once, before the other slots.
    void initTestCase()
    {
        QString output;
        QVERIFY2(m_cluster.start(&output), qPrintable(output));
        QVERIFY2(runSetup(m_cluster, &output), qPrintable(output));
        QVERIFY2(m_cluster.setAccess(access(), &output), qPrintable(output));
        writePasswords();
    }

    // The owner's first start creates the tables; a desk signs in with its
    // password (SCRAM) and does all a desk does; without the password it
    // gets nowhere.
    void setupAsWritten()
    {
        StoreFailure failure;
        Server::Connection owner;
        QVERIFY2(owner.open(role(m_cluster, QStringLiteral("velmora_owner")), &failure),
                 qPrintable(Told(failure)));
        QVERIFY2(Server::Schema::Prepare(owner, &failure), qPrintable(Told(failure)));
        // The owner stores Convegno and the desk reads its seat A1 further down, which shows that
        // a desk can read lists it did not create.
        QCOMPARE(Lists(owner).import(ListRef::Event(QStringLiteral("Convegno")), rows({QStringLiteral("A1")}),
                                     &failure),
                 Lists::Imported::Imported);

        Server::Connection desk;
        QVERIFY2(desk.open(role(m_cluster, QStringLiteral("velmora_desk")), &failure),
                 qPrintable(Told(failure)));
        // For a desk Prepare has to succeed on tables that already exist, since its role may not
        // create any.
        QVERIFY2(Server::Schema::Prepare(desk, &failure), qPrintable(Told(failure)));
        Lists lists(desk);
        QCOMPARE(lists.createEvent(QStringLiteral("Gala")), Lists::Created::Created);
        QVERIFY2(lists.write(ListRef::Event(QStringLiteral("Gala")), rows({QStringLiteral("B1")}), &failure),
                 qPrintable(Told(failure)));
        QVERIFY2(lists.write(ListRef::SeatList(), rows({QStringLiteral("A1")}), &failure),
                 qPrintable(Told(failure)));
        QCOMPARE(seatsOf(desk, QStringLiteral("Convegno")), QStringList{QStringLiteral("A1")});
        // An event goes with its saves, which the desk may not remove itself.
        QCOMPARE(lists.deleteEvent(QStringLiteral("Gala"), &failure), Lists::Deleted::Deleted);

        QString owners;
        // Gathers the distinct owners of every relation in the schema, indexes and sequences
        // included. A second owner would appear after a comma and fail the comparison; trimmed()
        // removes psql's line end.
        QVERIFY(m_cluster.psql(
            m_database,
            QStringLiteral("SELECT string_agg(DISTINCT relowner::regrole::text, ',') FROM pg_class"
                           " WHERE relnamespace = 'velmora'::regnamespace"),
            &owners));
        QCOMPARE(owners.trimmed(), QStringLiteral("velmora_owner"));

        const QByteArray passwords = qgetenv("PGPASSFILE");
        // Names a file that does not exist, so libpq finds no password when the server asks for
        // one.
        qputenv("PGPASSFILE", QFile::encodeName(m_dir.filePath(QStringLiteral("none"))));
        Server::Connection stranger;
        const bool opened = stranger.open(role(m_cluster, QStringLiteral("velmora_desk")), &failure);
        // Put back before the checks, because a failing QVERIFY leaves the slot at once and the
        // later ones would have no passwords.
        qputenv("PGPASSFILE", passwords);
        QVERIFY(!opened);
        QVERIFY2(Told(failure).contains(QStringLiteral("no password supplied")), qPrintable(Told(failure)));
    }

    // Each is refused to the desks' role.
    void desksMayNotDo_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<QByteArray>("sql"); // empty: the connection itself
        QTest::addColumn<QString>("refusal");
        const QString velmora = m_database;
        const QString denied = QStringLiteral("permission denied");
        // PostgreSQL has no right to grant for dropping, altering or indexing a table: it asks for
        // ownership and says so in other words than for a missing privilege.
        const QString owner = QStringLiteral("must be owner");
        // Goes through the socket, where the desk's password is accepted, so the refusal must come
        // from the missing right to connect to this database.
        QTest::newRow("connect to postgres") << QStringLiteral("postgres") << false << QByteArray() << denied;
        QTest::newRow("connect to template1")
            << QStringLiteral("template1") << false << QByteArray() << denied;
        // Over TCP the access rules decide first. This wording is the server's answer to an
        // explicit reject line; with no matching line it would speak of a missing entry.
        QTest::newRow("connect to postgres over the network")
            << QStringLiteral("postgres") << true << QByteArray() << QStringLiteral("pg_hba.conf rejects");
        // Temporary tables need a right on the database itself, which PostgreSQL gives to everyone
        // unless it is taken away.
        QTest::newRow("temporary table")
            << velmora << true << QByteArray("CREATE TEMP TABLE t (x int)") << denied;
        QTest::newRow("table in public")
            << velmora << true << QByteArray("CREATE TABLE public.t (x int)") << denied;
        QTest::newRow("table in velmora")
            << velmora << true << QByteArray("CREATE TABLE velmora.t (x int)") << denied;
        QTest::newRow("function in velmora")
            << velmora << true
            << QByteArray("CREATE FUNCTION velmora.f() RETURNS int LANGUAGE sql AS 'SELECT 1'") << denied;
        QTest::newRow("schema") << velmora << true << QByteArray("CREATE SCHEMA altro") << denied;
        QTest::newRow("write the tables' version")
            << velmora << true << QByteArray("UPDATE velmora.schema_version SET version = 0") << denied;
        QTest::newRow("add a tables' version")
            << velmora << true << QByteArray("INSERT INTO velmora.schema_version (version) VALUES (9)")
            << denied;
        QTest::newRow("remove the tables' version")
            << velmora << true << QByteArray("DELETE FROM velmora.schema_version") << denied;
        // A desk adds saves by writing lists, but may neither change nor delete one directly.
        QTest::newRow("rewrite a save")
            << velmora << true << QByteArray("UPDATE velmora.saves SET version = 0") << denied;
        QTest::newRow("remove a save")
            << velmora << true << QByteArray("DELETE FROM velmora.saves") << denied;
        // TRUNCATE is a privilege apart from DELETE, so it needs rows of its own here.
        QTest::newRow("empty the saves") << velmora << true << QByteArray("TRUNCATE velmora.saves") << denied;
        QTest::newRow("empty the rows") << velmora << true << QByteArray("TRUNCATE velmora.rows") << denied;
        QTest::newRow("drop a table") << velmora << true << QByteArray("DROP TABLE velmora.rows") << owner;
        QTest::newRow("alter a table")
            << velmora << true << QByteArray("ALTER TABLE velmora.lists ADD COLUMN x int") << owner;
        QTest::newRow("index a table")
            << velmora << true << QByteArray("CREATE INDEX ON velmora.rows (changed)") << owner;
        // SET ROLE works only for members of the role, so this shows that the desk was not made a
        // member of the owner.
        QTest::newRow("become the owner")
            << velmora << true << QByteArray("SET ROLE velmora_owner") << denied;
        QTest::newRow("new database") << velmora << true << QByteArray("CREATE DATABASE altro") << denied;
        QTest::newRow("new role") << velmora << true << QByteArray("CREATE ROLE altro") << denied;
    }

    void desksMayNotDo()
    {
        QFETCH(QString, database);
        QFETCH(bool, tcp);
        QFETCH(QByteArray, sql);
        QFETCH(QString, refusal);
        Server::Settings settings = role(m_cluster, QStringLiteral("velmora_desk"), tcp);
        // role() fills in the velmora database; the row's own replaces it before the connection is
        // opened.
        settings.database = database;
        Server::Connection desk;
        StoreFailure failure;
        const bool opened = desk.open(settings, &failure);
        // An empty statement marks the rows where signing in must already fail. The others must
        // get in first, so that the refusal is known to concern the statement.
        if (sql.isEmpty()) {
            QVERIFY(!opened);
            QVERIFY2(Told(failure).contains(refusal), qPrintable(Told(failure)));
            return;
        }
        QVERIFY2(opened, qPrintable(Told(failure)));
        const Server::Pg::Result result = Server::Pg::Exec(desk.pg(), sql.constData());
        QVERIFY(!result.ok());
        QVERIFY2(result.message().contains(refusal), qPrintable(result.message()));
    }

    // A dump, then more saves, then the restore: into a new server prepared
    // by the setup, and over the database in use. The restored lists are the
    // dump's, the desks' rights are as they were, and the stamps tell a desk
    // that the saves after the dump are not there.
    void backupAndRestoreAsWritten()
    {
        QString output;
        StoreFailure failure;
        const QString event = QStringLiteral("Salvato");
        // before is the event's mark at the time of the dump, after the mark of a save the dump
        // does not hold.
        Server::Mark before;
        Server::Mark after;
        {
            Server::Connection desk;
            QVERIFY2(desk.open(role(m_cluster, QStringLiteral("velmora_desk")), &failure),
                     qPrintable(Told(failure)));
            QCOMPARE(Lists(desk).createEvent(event), Lists::Created::Created);
            QVERIFY(Lists(desk).write(ListRef::Event(event), rows({QStringLiteral("A1")}), &failure));
            // Read between the first write and the dump, so it is exactly the mark that the
            // restore has to bring back.
            before = markOf(desk, event);
            QVERIFY2(runLine(m_cluster, QStringLiteral("pg_dump "), &output), qPrintable(output));
            // This save adds A2 after the dump, so a restore that worked shows A1 alone.
            QVERIFY(Lists(desk).write(ListRef::Event(event),
                                      rows({QStringLiteral("A1"), QStringLiteral("A2")}), &failure));
            after = markOf(desk, event);
        }

        PgCluster elsewhere;
        QVERIFY2(elsewhere.start(&output), qPrintable(output));
        // The new cluster gets the setup but not the access lines. The password file still fits
        // it, since its entries accept any host and port.
        QVERIFY2(runSetup(elsewhere, &output), qPrintable(output));
        // elsewhere has no lists yet, while m_cluster still holds the save with A2, which the
        // restore has to replace.
        for (PgCluster* cluster : {&elsewhere, &m_cluster}) {
            QVERIFY2(runLine(*cluster, QStringLiteral("pg_restore "), &output), qPrintable(output));
            Server::Connection desk;
            QVERIFY2(desk.open(role(*cluster, QStringLiteral("velmora_desk")), &failure),
                     qPrintable(Told(failure)));
            QVERIFY2(Server::Schema::Prepare(desk, &failure), qPrintable(Told(failure)));
            QCOMPARE(seatsOf(desk, event), QStringList{QStringLiteral("A1")});
            // The version and the stamp must both be the dump's, not merely the same seats under
            // new numbers.
            QCOMPARE(markOf(desk, event), before);
            const qint64 list = listId(desk, event);
            // Of the two stamps asked about, the dump holds before's, so after's alone must be
            // reported missing.
            QCOMPARE(*Server::Stamps::Missing(desk.pg(), {before.stamp, after.stamp}),
                     std::vector<qint64>{after.stamp});
            // A desk that remembers after finds before in the table. Both belong to one event, but
            // after's save is not in the restored history, so the answer must be Diverged and not
            // a plain step back.
            QCOMPARE(Server::Stamps::Compare(desk.pg(), list, after, before),
                     Server::Stamps::History::Diverged);
            // Two refusals from desksMayNotDo again, since a restore that lost the setup's rights
            // could let them through. The write below shows that the rights a desk does need came
            // back as well.
            QVERIFY(!Server::Pg::Exec(desk.pg(), "UPDATE velmora.schema_version SET version = 0").ok());
            QVERIFY(!Server::Pg::Exec(desk.pg(), "DELETE FROM velmora.saves").ok());
            QVERIFY2(Lists(desk).write(ListRef::Event(event), rows({QStringLiteral("A3")}), &failure),
                     qPrintable(Told(failure)));
        }
    }
};

QTEST_GUILESS_MAIN(TestServerSetup)
#include "tst_setup.moc"
