#include "ServerTestSupport.h"

#include "server/Pg.h"
#include "server/SaveStamps.h"
#include "server/ServerLists.h"
#include "server/ServerSchema.h"
#include "server/ServerSession.h"

#include "support/TcpRelay.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>

#include <memory>
#include <thread>

using Server::Pg::Fate;

// Deadlines are the network's: these tests wait for them in real time, with
// the shortest settings there are (a statement 1 s, the network 2 s).
class TestServerDeadlines : public QObject {
    Q_OBJECT

private:
    PgCluster m_cluster;
    const QString m_database = QStringLiteral("velmora");
    std::unique_ptr<TcpRelay> m_relay;

    static constexpr int StatementSeconds = 1;
    static constexpr int NetworkSeconds = 2;
    // Cancel request at 1 + 2 (margin) s, connection given up 2 s later.
    static constexpr int CancelMs = StatementSeconds * 1000 + Server::Connection::AnswerMarginMilliseconds;
    static constexpr int GiveUpMs = CancelMs + NetworkSeconds * 1000;
    // Room for a slow machine under the sanitizers.
    static constexpr int SlackMs = 2500;

    Server::Settings direct() const
    {
        Server::Settings settings = ClusterSettings(m_cluster, m_database);
        settings.statementTimeoutSeconds = StatementSeconds;
        settings.networkTimeoutSeconds = NetworkSeconds;
        settings.connectTimeoutSeconds = 2;
        settings.lockTimeoutSeconds = 1;
        return settings;
    }

    // Through the relay, whose network the test cuts.
    Server::Settings relayed() const
    {
        Server::Settings settings = direct();
        settings.hosts = QStringList{QStringLiteral("127.0.0.1")};
        settings.ports = QList<int>{m_relay->port()};
        settings.tlsMode = QStringLiteral("disable");
        return settings;
    }

    qint64 newEvent(Server::Connection& connection, const QString& name)
    {
        Server::Lists lists(connection);
        if (lists.createEvent(name) != Server::Lists::Created::Created)
            return 0;
        return Server::Pg::Exec(connection.pg(), "SELECT id FROM velmora.lists WHERE name = $1",
                                {Server::Pg::Text(name)})
            .integer(0, 0);
    }

private slots:
    void initTestCase()
    {
        START_CLUSTER_BEHIND_RELAY(m_cluster, m_database, m_relay);
    }

    void init() { m_relay->resume(); }
    void cleanupTestCase() { m_relay.reset(); }

    // A look on a worker, cut short, may leave the worker the last to let
    // the connection go: the session listens again on its own thread (a
    // notifier made on the worker would never be heard, and outlive it).
    void aConnectionLetGoOnAWorkerIsListenedToAgain()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("QSocketNotifier")));
        Server::Session listener(direct());
        Server::Session teller(direct());
        StoreFailure failure;
        QVERIFY2(listener.ready(&failure), qPrintable(Told(failure)));
        QVERIFY2(teller.ready(&failure), qPrintable(Told(failure)));
        QSignalSpy committed(&listener, &Server::Session::committed);
        const int lent = listener.lend(true);
        QVERIFY(lent != 0);
        std::thread([&listener, lent] { listener.takeBack(lent); }).join();
        QVERIFY(Server::Pg::Exec(teller.connection().pg(), "SELECT pg_notify('velmora', $1)",
                                 {Server::Pg::Text(QStringLiteral("7 1 %1").arg(teller.deskId()))})
                    .ok());
        QTRY_COMPARE(committed.count(), 1);
    }

    // A statement the server goes on with past its own timeout (here a
    // session that set none): the desk's deadline sends a cancel request,
    // and the server stops it and answers. The connection stays good.
    void statementPastItsDeadlineIsCancelled()
    {
        Server::Session session(direct());
        StoreFailure failure;
        PGconn* pg = session.ready(&failure);
        QVERIFY2(pg, qPrintable(Told(failure)));
        QVERIFY(Server::Pg::Exec(pg, "SET statement_timeout = 0").ok());
        QElapsedTimer clock;
        clock.start();
        const Server::Pg::Result result = Server::Pg::Exec(pg, "SELECT pg_sleep(30)");
        const qint64 waited = clock.elapsed();
        QVERIFY(!result.ok());
        QCOMPARE(result.fate(), Fate::Cancelled);
        QCOMPARE(result.sqlState(), QByteArray(Server::Pg::QueryCanceled));
        QVERIFY2(waited >= CancelMs - 100 && waited < CancelMs + SlackMs,
                 qPrintable(QString::number(waited)));
        const StoreFailure told = session.failed(result.message());
        QCOMPARE(told.kind, StoreFailure::Kind::TimedOut);
        QCOMPARE(Told(told),
                 QStringLiteral("Attenzione: il server PostgreSQL %1 non ha risposto entro 3 secondi: "
                                "l'operazione è stata annullata.")
                     .arg(m_cluster.socketFolder()));
        QVERIFY(Server::Pg::Exec(pg, "SELECT 1").ok());
        QCOMPARE(Server::Pg::LastFate(pg), Fate::Answered);
    }

    // The network goes silent under an open connection: the statement gives
    // up within its deadline, a new connection within ConnectTimeout, both
    // told; when the network is back, the desk works again.
    void silentNetworkGivesUp()
    {
        Server::Session session(relayed());
        StoreFailure failure;
        PGconn* pg = session.ready(&failure);
        QVERIFY2(pg, qPrintable(Told(failure)));
        m_relay->cut();
        QElapsedTimer clock;
        clock.start();
        const Server::Pg::Result result = Server::Pg::Exec(pg, "SELECT 1");
        const qint64 waited = clock.elapsed();
        QVERIFY(!result.ok());
        QCOMPARE(result.fate(), Fate::Abandoned);
        QVERIFY(result.unanswered());
        QVERIFY2(waited >= GiveUpMs - 100 && waited < GiveUpMs + SlackMs,
                 qPrintable(QString::number(waited)));
        const StoreFailure told = session.failed(result.message());
        QCOMPARE(told.kind, StoreFailure::Kind::NoAnswer);
        QCOMPARE(Told(told),
                 QStringLiteral("Attenzione: il server PostgreSQL 127.0.0.1 non ha risposto entro 5 "
                                "secondi, nemmeno alla richiesta di annullare l'operazione: la rete "
                                "può essere interrotta. La connessione è stata chiusa e sarà riaperta "
                                "al prossimo passo."));
        QVERIFY(!session.connection().isOpen());

        clock.start();
        QVERIFY(!session.ready(&failure));
        QVERIFY2(clock.elapsed() < 2000 + SlackMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(failure.kind, StoreFailure::Kind::Unreachable);
        QVERIFY2(Told(failure).contains(QStringLiteral("timeout expired")), qPrintable(Told(failure)));

        m_relay->resume();
        pg = session.ready(&failure);
        QVERIFY2(pg, qPrintable(Told(failure)));
        QVERIFY(Server::Pg::Exec(pg, "SELECT 1").ok());
    }

    // The network goes silent in the middle of a COPY: the read gives up
    // at its deadline.
    void silentNetworkDuringCopy()
    {
        Server::Connection connection;
        StoreFailure failure;
        QVERIFY2(connection.open(relayed(), &failure), qPrintable(Told(failure)));
        QElapsedTimer clock;
        bool cut = false;
        clock.start();
        const Server::Pg::Result copied = Server::Pg::CopyOut(
            connection.pg(), "COPY (SELECT repeat('x', 1000) FROM generate_series(1, 100000)) TO STDOUT",
            [&](QByteArrayView) {
                if (!cut) {
                    m_relay->cut();
                    cut = true;
                    clock.start();
                }
                return true;
            });
        QVERIFY(cut);
        QVERIFY(!copied.ok());
        QCOMPARE(copied.fate(), Fate::Abandoned);
        QVERIFY2(clock.elapsed() < GiveUpMs + SlackMs, qPrintable(QString::number(clock.elapsed())));
    }

    // A commit whose answer never came is not taken for one not made: its
    // outcome is unknown until the stamp of its save is looked up on a new
    // connection. A commit that never reached the server is settled as not
    // made; one the server made, whose answer was lost, as made.
    void lostCommitAnswerIsSettled_data()
    {
        QTest::addColumn<int>("cut");
        QTest::addColumn<bool>("landed");
        QTest::newRow("commit never reached the server") << int(TcpRelay::Cut::Both) << false;
        QTest::newRow("answer of the commit lost") << int(TcpRelay::Cut::Replies) << true;
    }

    void lostCommitAnswerIsSettled()
    {
        QFETCH(int, cut);
        QFETCH(bool, landed);
        Server::Connection other;
        Server::Connection desk;
        StoreFailure failure;
        QVERIFY2(other.open(direct(), &failure), qPrintable(Told(failure)));
        QVERIFY2(desk.open(relayed(), &failure), qPrintable(Told(failure)));
        const qint64 list = newEvent(other, QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(list != 0);

        PGconn* pg = desk.pg();
        const qint64 stamp = Server::Stamps::Draw();
        qint64 version = 0;
        {
            Server::Pg::Transaction transaction(pg);
            QVERIFY(transaction.begun());
            const Server::Pg::Result bumped =
                Server::Pg::Exec(pg,
                                 "UPDATE velmora.lists SET version = version + 1, last_save = $2"
                                 " WHERE id = $1 RETURNING version",
                                 {Server::Pg::Int(list), Server::Pg::Int(stamp)});
            QVERIFY2(bumped.ok(), qPrintable(bumped.message()));
            version = bumped.integer(0, 0);
            QString reason;
            QVERIFY2(Server::Stamps::Record(pg, list, version, stamp, &reason), qPrintable(reason));
            m_relay->cut(TcpRelay::Cut(cut));
            QVERIFY(!transaction.commit(&reason));
            QCOMPARE(transaction.outcome(), Server::Pg::Commit::Unknown);
        }

        // The process of the lost connection may still hold the list; it is
        // ended, and the answer is the server's.
        qint64 found = 0;
        QString reason;
        const Server::Stamps::Settled settled =
            Server::Stamps::Settle(other, desk.backend(), list, stamp, &found, &reason);
        QCOMPARE(settled, landed ? Server::Stamps::Settled::Landed : Server::Stamps::Settled::Missing);
        if (landed)
            QCOMPARE(found, version);
        const std::optional<Server::Mark> now = Server::Stamps::Current(other.pg(), list);
        QVERIFY(now);
        QCOMPARE(now->stamp == stamp, landed);
        m_relay->resume();
    }

    // The lock waits of one step share one budget: the first wait takes
    // what there is, and a later one finds it spent and fails at once.
    void lockWaitsShareOneBudget()
    {
        Server::Connection holder;
        Server::Connection desk;
        StoreFailure failure;
        QVERIFY2(holder.open(direct(), &failure), qPrintable(Told(failure)));
        QVERIFY2(desk.open(direct(), &failure), qPrintable(Told(failure)));
        const qint64 list = newEvent(holder, QStringLiteral("Bloccato"));
        Server::Pg::Transaction held(holder.pg());
        QVERIFY(Server::Pg::Exec(holder.pg(), "SELECT 1 FROM velmora.lists WHERE id = $1 FOR UPDATE",
                                 {Server::Pg::Int(list)})
                    .ok());

        const Server::Pg::LockBudget budget(800);
        QElapsedTimer clock;
        clock.start();
        for (int wait = 0; wait < 3; ++wait) {
            Server::Pg::Transaction transaction(desk.pg());
            QVERIFY(budget.apply(desk.pg()));
            const Server::Pg::Result locked = Server::Pg::Exec(
                desk.pg(), "SELECT 1 FROM velmora.lists WHERE id = $1 FOR UPDATE", {Server::Pg::Int(list)});
            QCOMPARE(locked.sqlState(), QByteArray(Server::Pg::LockNotAvailable));
        }
        QVERIFY(budget.spent());
        QVERIFY2(clock.elapsed() >= 750 && clock.elapsed() < 1500,
                 qPrintable(QString::number(clock.elapsed())));
    }

    // A synchronous standby that is not there: the commit comes back at the
    // deadline, made on the server and told as not confirmed; a statement
    // outside a transaction too; a read does not wait at all.
    void missingSynchronousStandby()
    {
        QString error;
        QVERIFY2(m_cluster.setSynchronousStandbys(QStringLiteral("ANY 1 (assente)"), &error),
                 qPrintable(error));
        const auto restore = qScopeGuard([&] { m_cluster.setSynchronousStandbys(QString()); });
        Server::Session session(direct());
        StoreFailure failure;
        PGconn* pg = session.ready(&failure);
        QVERIFY2(pg, qPrintable(Told(failure)));
        QElapsedTimer clock;

        clock.start();
        QVERIFY(Server::Lists(session.connection()).load(ListRef::SeatList(), &failure));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));

        clock.start();
        Server::Pg::Transaction transaction(pg);
        QVERIFY(Server::Pg::Exec(pg,
                                 "INSERT INTO velmora.lists (kind, name, name_key) VALUES (1, 'Sincrono', "
                                 "'sincrono')")
                    .ok());
        QString reason;
        QVERIFY2(transaction.commit(&reason), qPrintable(reason));
        QCOMPARE(transaction.outcome(), Server::Pg::Commit::Unconfirmed);
        const qint64 waited = clock.elapsed();
        QVERIFY2(waited >= CancelMs - 100 && waited < CancelMs + SlackMs,
                 qPrintable(QString::number(waited)));
        QCOMPARE(
            Told(session.unconfirmed()),
            QStringLiteral("Attenzione: il server PostgreSQL %1 ha registrato il salvataggio, ma il suo "
                           "standby non lo ha confermato entro 3 secondi: finché non lo conferma, un guasto "
                           "del server principale può farlo perdere.")
                .arg(m_cluster.socketFolder()));

        const Server::Pg::Result single =
            Server::Pg::Exec(pg, "DELETE FROM velmora.lists WHERE name_key = 'sincrono'");
        QVERIFY(single.ok());
        QCOMPARE(single.fate(), Fate::Cancelled);
        QVERIFY(single.warned());
        QVERIFY(Server::Pg::Exec(pg, "SELECT 1").ok());
    }
};

QTEST_GUILESS_MAIN(TestServerDeadlines)
#include "tst_deadlines.moc"
