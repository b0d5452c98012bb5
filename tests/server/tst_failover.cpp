#include "ServerTestSupport.h"

#include "core/rows/Rows.h"
#include "server/Pg.h"
#include "server/SaveStamps.h"
#include "server/ServerLists.h"
#include "server/ServerSchema.h"
#include "server/ServerSession.h"

#include <QSignalSpy>

#include <algorithm>

#include <memory>

using Server::Lists;

// A primary and its streaming standby, made afresh for each test: a
// failover uses them up.
class TestServerFailover : public QObject {
    Q_OBJECT

private:
    const QString m_database = QStringLiteral("velmora");
    std::unique_ptr<PgCluster> m_primary;
    std::unique_ptr<PgCluster> m_standby;

    // The standby first: the desk passes over it to the primary.
    Server::Settings pairSettings() const
    {
        Server::Settings settings = ClusterSettings(*m_standby, m_database);
        settings.hosts = QStringList{m_standby->socketFolder(), m_primary->socketFolder()};
        settings.ports = QList<int>{m_standby->port(), m_primary->port()};
        settings.statementTimeoutSeconds = 2;
        settings.networkTimeoutSeconds = 2;
        settings.connectTimeoutSeconds = 3;
        return settings;
    }

    static RowList rows(const QStringList& seats)
    {
        QStringList made;
        for (const QString& seat : seats)
            made.append(Rows::MakeBookingRow(seat, QString(), QString()));
        return RowList(made);
    }

    Server::Mark markOf(Server::Connection& connection, const QString& event)
    {
        const Server::Pg::Result found =
            Server::Pg::Exec(connection.pg(), "SELECT version, last_save FROM velmora.lists WHERE name = $1",
                             {Server::Pg::Text(event)});
        return found.ok() && found.rows() == 1 ? Server::Mark{found.integer(0, 0), found.integer(0, 1)}
                                               : Server::Mark{};
    }

private slots:
    void init()
    {
        m_primary = std::make_unique<PgCluster>();
        m_standby = std::make_unique<PgCluster>();
        START_CLUSTER(*m_primary, m_database);
        Server::Connection owner;
        StoreFailure failure;
        QVERIFY2(owner.open(ClusterSettings(*m_primary, m_database), &failure), qPrintable(Told(failure)));
        QVERIFY2(Server::Schema::Prepare(owner, &failure), qPrintable(Told(failure)));
        QString error;
        QVERIFY2(m_standby->makeStandbyOf(*m_primary, QStringLiteral("standby1"), &error), qPrintable(error));
        QVERIFY2(m_standby->start(&error), qPrintable(error));
    }

    void cleanup()
    {
        m_standby.reset();
        m_primary.reset();
    }

    // The standby is promoted when the primary stops at once; the old
    // primary starts again, never rebuilt: it accepts saves, on the old
    // timeline. A desk, even one started afresh with the old primary first
    // among its hosts, looks at every host and writes only to the promoted
    // one; with the promoted one gone, it refuses the old primary and says why.
    void oldPrimaryIsRefused()
    {
        QString error;
        QVERIFY2(m_primary->setSynchronousStandbys(QStringLiteral("ANY 1 (standby1)"), &error),
                 qPrintable(error));
        Server::Connection desk;
        StoreFailure failure;
        QVERIFY2(desk.open(pairSettings(), &failure), qPrintable(Told(failure)));
        QCOMPARE(desk.connectedHost(), m_primary->socketFolder());
        QCOMPARE(desk.server().timeline, qint64(1));
        QVERIFY(!desk.server().system.isEmpty());
        const QString system = desk.server().system;
        QCOMPARE(Lists(desk).createEvent(QStringLiteral("Prima")), Lists::Created::Created);

        QVERIFY2(m_primary->stop(&error), qPrintable(error));
        QVERIFY2(m_standby->promote(&error), qPrintable(error));
        QVERIFY2(desk.reopen(&failure), qPrintable(Told(failure)));
        QCOMPARE(desk.connectedHost(), m_standby->socketFolder());
        QCOMPARE(desk.server().timeline, qint64(2));
        QCOMPARE(desk.server().system, system);
        QVERIFY(!desk.server().sameHistory(desk.previousBackend().server));
        // Confirmed by the standby, the commit is there.
        QVERIFY(Lists(desk).load(ListRef::Event(QStringLiteral("Prima")), &failure));

        QVERIFY2(m_primary->start(&error), qPrintable(error));
        Server::Settings oldFirst = pairSettings();
        std::reverse(oldFirst.hosts.begin(), oldFirst.hosts.end());
        std::reverse(oldFirst.ports.begin(), oldFirst.ports.end());
        Server::Connection fresh;
        QVERIFY2(fresh.open(oldFirst, &failure), qPrintable(Told(failure)));
        QCOMPARE(fresh.connectedHost(), m_standby->socketFolder());
        QCOMPARE(fresh.highestTimeline(system), qint64(2));
        QVERIFY2(desk.reopen(&failure), qPrintable(Told(failure)));
        QCOMPARE(desk.connectedHost(), m_standby->socketFolder());

        // What the desk writes lands on the promoted server alone.
        QCOMPARE(Lists(fresh).createEvent(QStringLiteral("Dopo")), Lists::Created::Created);
        QString there;
        QVERIFY(m_primary->psql(m_database, QStringLiteral("SELECT string_agg(name, ',') FROM velmora.lists"),
                                &there));
        QCOMPARE(there.trimmed(), QStringLiteral("Prima"));

        QVERIFY2(m_standby->stop(&error), qPrintable(error));
        for (Server::Connection* connection : {&desk, &fresh}) {
            QVERIFY(!connection->reopen(&failure));
            QCOMPARE(failure.kind, StoreFailure::Kind::LeftBehind);
            QCOMPARE(
                Told(failure),
                QStringLiteral("Attenzione: il server PostgreSQL %1 non è più quello principale: è rimasto "
                               "alla linea temporale 1, mentre un altro server di %2 è già alla 2 (il suo "
                               "standby ha preso il suo posto). Velmora non vi salva nulla: collegarsi al "
                               "nuovo server principale, e ricostruire questo come suo standby.")
                    .arg(m_primary->socketFolder(), connection->settings().serverName()));
            QVERIFY(!connection->isOpen());
        }
    }

    // LISTEN goes with the connection: a desk whose server was replaced
    // hears of the commits on the new one, after being told that it was
    // connected again (what was said meanwhile was not heard).
    void listenTakenUpAfterFailover()
    {
        QString error;
        QVERIFY2(m_primary->setSynchronousStandbys(QStringLiteral("ANY 1 (standby1)"), &error),
                 qPrintable(error));
        Server::Session listener(pairSettings());
        Server::Session teller(pairSettings());
        StoreFailure failure;
        QVERIFY2(listener.ready(&failure), qPrintable(Told(failure)));
        QVERIFY2(teller.ready(&failure), qPrintable(Told(failure)));
        QSignalSpy committed(&listener, &Server::Session::committed);
        QSignalSpy reconnected(&listener, &Server::Session::reconnected);
        const auto tell = [&teller](qint64 version) {
            return Server::Pg::Exec(
                       teller.connection().pg(), "SELECT pg_notify('velmora', $1)",
                       {Server::Pg::Text(QStringLiteral("7 %1 %2").arg(version).arg(teller.deskId()))})
                .ok();
        };
        QVERIFY(tell(1));
        QTRY_COMPARE(committed.count(), 1);
        QCOMPARE(committed.at(0).at(1).toLongLong(), qint64(1));

        QVERIFY2(m_primary->stop(&error), qPrintable(error));
        QVERIFY2(m_standby->promote(&error), qPrintable(error));
        // The listener hears its connection end, with nothing said on it.
        QTRY_VERIFY(!listener.connection().isOpen());
        QVERIFY2(listener.ready(&failure), qPrintable(Told(failure)));
        QCOMPARE(listener.connection().connectedHost(), m_standby->socketFolder());
        QCOMPARE(reconnected.count(), 1);
        QVERIFY(!teller.connection().isOpen() ||
                !Server::Pg::Exec(teller.connection().pg(), "SELECT 1").ok());
        QVERIFY2(teller.ready(&failure), qPrintable(Told(failure)));
        QVERIFY(tell(2));
        QTRY_COMPARE(committed.count(), 2);
        QCOMPARE(committed.at(1).at(1).toLongLong(), qint64(2));
        QCOMPARE(committed.at(1).at(2).toLongLong(), teller.deskId());
    }

    // Asynchronous replication, the standby stopped first so it falls
    // behind: the saves made meanwhile are lost with the primary. The version
    // numbers start again from where the standby was, so a number alone
    // would take a new save for a lost one; the stamps tell them apart.
    void asynchronousFailoverLosesSavesAndTells()
    {
        QString error;
        Server::Connection desk;
        StoreFailure failure;
        QVERIFY2(desk.open(pairSettings(), &failure), qPrintable(Told(failure)));
        const ListRef event = ListRef::Event(QStringLiteral("Gita"));
        QCOMPARE(Lists(desk).createEvent(event.name), Lists::Created::Created);
        QVERIFY(Lists(desk).write(event, rows({QStringLiteral("Posto 1")}), &failure));
        const Server::Mark kept = markOf(desk, event.name);
        QVERIFY2(m_standby->caughtUp(*m_primary, &error), qPrintable(error));

        QVERIFY2(m_standby->stop(&error), qPrintable(error));
        QVERIFY(
            Lists(desk).write(event, rows({QStringLiteral("Posto 1"), QStringLiteral("Posto 2")}), &failure));
        const Server::Mark lost = markOf(desk, event.name);
        QCOMPARE(lost.version, kept.version + 1);
        QVERIFY2(m_primary->stop(&error), qPrintable(error));
        QVERIFY2(m_standby->start(&error), qPrintable(error));
        QVERIFY2(m_standby->promote(&error), qPrintable(error));

        QVERIFY2(desk.reopen(&failure), qPrintable(Told(failure)));
        QCOMPARE(desk.connectedHost(), m_standby->socketFolder());
        const qint64 list = Lists(desk).load(event, &failure)->id;
        QCOMPARE(*Server::Stamps::Current(desk.pg(), list), kept);
        QCOMPARE(*Server::Stamps::Missing(desk.pg(), {kept.stamp, lost.stamp}),
                 std::vector<qint64>{lost.stamp});
        QCOMPARE(Server::Stamps::Compare(desk.pg(), list, lost, kept), Server::Stamps::History::Diverged);

        // Another save on the promoted server gets the lost one's number.
        QVERIFY(Lists(desk).write(event, rows({QStringLiteral("Posto 3")}), &failure));
        const Server::Mark after = markOf(desk, event.name);
        QCOMPARE(after.version, lost.version);
        QVERIFY(after.stamp != lost.stamp);
        QCOMPARE(Server::Stamps::Compare(desk.pg(), list, lost, after), Server::Stamps::History::Diverged);
        QCOMPARE(Server::Stamps::Compare(desk.pg(), list, kept, after), Server::Stamps::History::Ahead);
        QCOMPARE(Server::Stamps::Compare(desk.pg(), list, after, after), Server::Stamps::History::Same);
    }
};

QTEST_GUILESS_MAIN(TestServerFailover)
#include "tst_failover.moc"
