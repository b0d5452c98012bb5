#include "ServerTestSupport.h"
#include "support/SessionRows.h"
#include "support/TcpRelay.h"

#include "core/store/ListStore.h"
#include "server/Pg.h"
#include "server/ServerSchema.h"
#include "server/ServerStore.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <atomic>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;
using SessionRows::Edited;
using SessionRows::Notation;

Q_DECLARE_METATYPE(ListSession::Outcome)
Q_DECLARE_METATYPE(StoreFailure::Kind)
Q_DECLARE_METATYPE(StoreFailure::Held)

// A desk's list on a server when the server misbehaves beneath it: a
// commit whose answer never comes, a synchronous standby that is not there,
// tables held by something else, a row no file could hold. Each is told as
// what it is, within the deadlines of the settings (a statement 1 s, the
// network 2 s, every lock wait of a step 1 s in all, 2 s where the waits are
// timed).
class TestServerFaults : public QObject {
    Q_OBJECT

private:
    PgCluster m_cluster;
    const QString m_database = u"velmora"_s;
    std::unique_ptr<TcpRelay> m_relay;
    int m_events = 0;

    static constexpr int CancelMs = 1000 + Server::Connection::AnswerMarginMilliseconds;
    // Every lock wait of a step, in all (waiting()).
    static constexpr int BudgetMs = 2000;
    // Room for a slow machine under the sanitizers.
    static constexpr int SlackMs = 2500;

    Server::Settings direct() const
    {
        Server::Settings settings = ClusterSettings(m_cluster, m_database);
        settings.statementTimeoutSeconds = 1;
        settings.networkTimeoutSeconds = 2;
        settings.connectTimeoutSeconds = 2;
        settings.lockTimeoutSeconds = 1;
        return settings;
    }

    // The lock waits alone, 2 s in all: no statement's own deadline comes first.
    Server::Settings waiting() const
    {
        Server::Settings settings = direct();
        settings.statementTimeoutSeconds = 10;
        settings.lockTimeoutSeconds = BudgetMs / 1000;
        return settings;
    }

    Server::Settings relayed() const
    {
        Server::Settings settings = direct();
        settings.hosts = QStringList{u"127.0.0.1"_s};
        settings.ports = QList<int>{m_relay->port()};
        settings.tlsMode = u"disable"_s;
        return settings;
    }

    QString sql(const QString& text)
    {
        QString output;
        if (!m_cluster.psql(m_database, text, &output))
            qFatal("psql failed: %s", qPrintable(output));
        return output.trimmed();
    }

    // A new event holding rows, saved by a desk of its own.
    ListRef newEvent(const QString& rows)
    {
        ServerStore maker(direct());
        const ListRef event = ListRef::Event(u"Evento %1"_s.arg(++m_events));
        if (maker.createEvent(event.name).result != ListStore::Created::Created)
            qFatal("cannot create %s", qPrintable(event.name));
        std::unique_ptr<ListSession> list = maker.open(event);
        list->open();
        if (list->save(SessionRows::Rows(rows), {}).outcome != ListSession::Outcome::Saved)
            qFatal("cannot save %s", qPrintable(event.name));
        list->close();
        return event;
    }

    QString listId(const ListRef& event)
    {
        return sql(u"SELECT id FROM velmora.lists WHERE name = '%1'"_s.arg(event.name));
    }

    // What a new opening reads.
    QString reread(const ListRef& event)
    {
        ServerStore reader(direct());
        std::unique_ptr<ListSession> list = reader.open(event);
        const QString rows = Notation(list->open().rows);
        list->close();
        return rows;
    }

private slots:
    void initTestCase()
    {
        START_CLUSTER_BEHIND_RELAY(m_cluster, m_database, m_relay);
    }

    void init() { m_relay->resume(); }
    void cleanupTestCase() { m_relay.reset(); }

    void lostCommitAnswerIsSettled_data();
    void lostCommitAnswerIsSettled();
    void missingSynchronousStandbyIsToldInTime();
    void lockWaitsShareOneBudget_data();
    void lockWaitsShareOneBudget();
    void aBrokenRowSavedElsewhereIsTold();
};

void TestServerFaults::lostCommitAnswerIsSettled_data()
{
    QTest::addColumn<bool>("made");      // the server makes the commit
    QTest::addColumn<bool>("reachable"); // the server can be asked afterwards
    QTest::addColumn<ListSession::Outcome>("outcome");
    QTest::addColumn<StoreFailure::Kind>("told");
    QTest::newRow("made: told as saved")
        << true << true << ListSession::Outcome::Saved << StoreFailure::Kind::Refused;
    QTest::newRow("not made: told as not saved")
        << false << true << ListSession::Outcome::Failed << StoreFailure::Kind::Refused;
    QTest::newRow("the server cannot be asked: told it cannot be known")
        << true << false << ListSession::Outcome::Failed << StoreFailure::Kind::Unsettled;
}

// The desk's commit reaches the server, which takes half a second over it
// (a deferred trigger), making it or refusing it; its answer is held back
// by the network and the connection then drops. The desk looks the save's
// stamp up on a new connection before it says anything.
void TestServerFaults::lostCommitAnswerIsSettled()
{
    QFETCH(bool, made);
    QFETCH(bool, reachable);
    QFETCH(ListSession::Outcome, outcome);
    QFETCH(StoreFailure::Kind, told);
    const ListRef event = newEvent(u"A1|A2|A3"_s);
    sql(u"CREATE FUNCTION public.slow_commit() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN"
        " PERFORM pg_sleep(0.5); IF %1 THEN RAISE EXCEPTION 'rifiutato'; END IF; RETURN NULL; END$$;"
        " CREATE CONSTRAINT TRIGGER slow_commit AFTER INSERT ON velmora.saves"
        " DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION public.slow_commit()"_s.arg(
            made ? u"false"_s : u"true"_s));
    const auto drop = [this] {
        sql(u"DROP TRIGGER slow_commit ON velmora.saves; DROP FUNCTION public.slow_commit()"_s);
    };
    auto dropTrigger = qScopeGuard(drop);

    ServerStore desk(relayed());
    std::unique_ptr<ListSession> list = desk.open(event);
    const RowList edited = Edited(list->open().rows, u"1=Rossi"_s);
    list->changed(edited);

    // The network holds the answer while the commit is made, then drops.
    std::atomic<bool> dropped{false};
    std::thread network([&] {
        Server::Connection watcher;
        if (!watcher.open(direct()))
            return;
        const auto committing = [&watcher] {
            const Server::Pg::Result active =
                Server::Pg::Exec(watcher.pg(), "SELECT count(*) FROM pg_stat_activity WHERE query = 'COMMIT'"
                                               " AND state = 'active' AND pid <> pg_backend_pid()");
            return active.ok() && active.integer(0, 0) > 0;
        };
        for (QDeadlineTimer deadline(10000); !committing() && !deadline.hasExpired();)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_relay->cut(TcpRelay::Cut::Replies);
        for (QDeadlineTimer deadline(10000); committing() && !deadline.hasExpired();)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_relay->dropAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_relay->cut(reachable ? TcpRelay::Cut::None : TcpRelay::Cut::Both);
        dropped = true;
    });
    const ListSession::Saved saved = list->save(edited, {});
    network.join();
    QVERIFY(dropped);
    QCOMPARE(saved.outcome, outcome);
    QCOMPARE(reread(event), made ? u"A1|A2=Rossi|A3"_s : u"A1|A2|A3"_s);
    if (outcome == ListSession::Outcome::Saved) {
        QVERIFY(!list->hasUnsavedChanges(saved.rows));
    } else {
        QVERIFY(saved.failure);
        QCOMPARE(saved.failure->kind, told);
        if (told == StoreFailure::Kind::Unsettled)
            QVERIFY2(
                Told(*saved.failure).contains(u"non si può sapere se il salvataggio è stato registrato"_s),
                qPrintable(Told(*saved.failure)));
        else
            QVERIFY2(Told(*saved.failure).contains(u"non ha eseguito l'operazione"_s),
                     qPrintable(Told(*saved.failure)));
        QVERIFY(list->hasUnsavedChanges(edited));
        // Saved again once the server answers: a commit that was made is
        // known as this desk's own, and nothing is written twice.
        m_relay->resume();
        dropTrigger.dismiss();
        drop();
        const ListSession::Saved again = list->save(edited, {});
        QCOMPARE(again.outcome, ListSession::Outcome::Saved);
        QCOMPARE(reread(event), u"A1|A2=Rossi|A3"_s);
    }
    list->close();
}

// A synchronous standby named that is not there: what a desk writes for the
// others while a list is open waits for no standby, so opening is at once;
// the save comes back at its deadline, saved, and says it is not confirmed.
void TestServerFaults::missingSynchronousStandbyIsToldInTime()
{
    const ListRef event = newEvent(u"A1|A2"_s);
    QString error;
    QVERIFY2(m_cluster.setSynchronousStandbys(u"ANY 1 (assente)"_s, &error), qPrintable(error));
    const auto restore = qScopeGuard([this] { m_cluster.setSynchronousStandbys(QString()); });

    ServerStore desk(direct());
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<ListSession> list = desk.open(event);
    const ListSession::Opened opened = list->open();
    QCOMPARE(opened.status, ListSession::Opened::Status::Loaded);
    const RowList edited = Edited(opened.rows, u"0=Rossi"_s);
    list->changed(edited);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));

    clock.start();
    const ListSession::Saved saved = list->save(edited, {});
    const qint64 waited = clock.elapsed();
    QCOMPARE(saved.outcome, ListSession::Outcome::Saved);
    QVERIFY2(waited >= CancelMs - 100 && waited < CancelMs + SlackMs, qPrintable(QString::number(waited)));
    QVERIFY(saved.notice);
    QCOMPARE(Told(*saved.notice),
             u"Attenzione: il server PostgreSQL %1 ha registrato il salvataggio, ma il suo standby non lo ha "
             "confermato entro 3 secondi: finché non lo conferma, un guasto del server principale può farlo "
             "perdere."_s.arg(m_cluster.socketFolder()));
    QCOMPARE(reread(event), u"A1=Rossi|A2"_s);
    list->close();
}

void TestServerFaults::lockWaitsShareOneBudget_data()
{
    // What another session of the database holds while the step runs, and
    // for how long it holds the list's row first (0: not at all).
    QTest::addColumn<QString>("held");
    QTest::addColumn<int>("listRowMs");
    QTest::addColumn<bool>("opening"); // the step: opening the list, else saving it
    QTest::addColumn<ListSession::Outcome>("outcome");
    QTest::addColumn<StoreFailure::Held>("table");
    QTest::addColumn<QString>("named");

    using O = ListSession::Outcome;
    using H = StoreFailure::Held;
    QTest::newRow("a save under way holds the list")
        << QString() << 3000 << false << O::Busy << H::Nothing << QString();
    QTest::newRow("the rows held: opening")
        << u"velmora.rows IN ACCESS EXCLUSIVE"_s << 0 << true << O::Failed << H::Rows << u"velmora.rows"_s;
    QTest::newRow("the rows held: saving")
        << u"velmora.rows IN SHARE"_s << 0 << false << O::Failed << H::Rows << u"velmora.rows"_s;
    QTest::newRow("the marks of open lists held: opening")
        << u"velmora.presence IN SHARE"_s << 0 << true << O::Failed << H::Presence << u"velmora.presence"_s;
    QTest::newRow("the unsaved changes held: saving")
        << u"velmora.copies IN SHARE"_s << 0 << false << O::Failed << H::Copies << u"velmora.copies"_s;
    QTest::newRow("the list's row, then the rows: one figure in all")
        << u"velmora.rows IN SHARE"_s << 1500 << false << O::Failed << H::Rows << u"velmora.rows"_s;
}

// Every lock wait of an opening, or of a save, comes out of one budget
// (LockTimeout): the step gives up once it is spent, whatever it waited for
// and in how many waits, and names what was held. Only the list's row is
// another desk saving.
void TestServerFaults::lockWaitsShareOneBudget()
{
    QFETCH(QString, held);
    QFETCH(int, listRowMs);
    QFETCH(bool, opening);
    QFETCH(ListSession::Outcome, outcome);
    QFETCH(StoreFailure::Held, table);
    QFETCH(QString, named);
    const ListRef event = newEvent(u"A1|A2"_s);
    ServerStore desk(waiting());
    // Connected before anything is held: the step alone is timed.
    QVERIFY(desk.events().events);
    std::unique_ptr<ListSession> list = desk.open(event);
    RowList edited;
    if (!opening) {
        edited = Edited(list->open().rows, u"0=Rossi"_s);
        list->changed(edited);
    }

    Server::Connection tables;
    Server::Connection row;
    QVERIFY(tables.open(direct()) && row.open(direct()));
    Server::Pg::Transaction holdingTables(tables.pg());
    if (!held.isEmpty()) {
        const QByteArray lock = "LOCK TABLE " + held.toLatin1() + " MODE";
        QVERIFY(Server::Pg::Exec(tables.pg(), lock.constData()).ok());
    }
    std::thread release;
    std::optional<Server::Pg::Transaction> holdingRow(std::in_place, row.pg());
    if (listRowMs > 0) {
        QVERIFY(Server::Pg::Exec(row.pg(), "SELECT 1 FROM velmora.lists WHERE name = $1 FOR UPDATE",
                                 {Server::Pg::Text(event.name)})
                    .ok());
        release = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(listRowMs));
            holdingRow.reset();
        });
    }
    const auto joined = qScopeGuard([&] {
        if (release.joinable())
            release.join();
    });

    QElapsedTimer clock;
    clock.start();
    std::optional<StoreFailure> failure;
    ListSession::Outcome came = ListSession::Outcome::Saved;
    if (opening) {
        const ListSession::Opened opened = list->open();
        QCOMPARE(opened.status, ListSession::Opened::Status::Unreadable);
        failure = opened.failure;
        came = ListSession::Outcome::Failed;
    } else {
        ListSession::SaveOptions options;
        const ListSession::Saved saved = list->save(edited, options);
        came = saved.outcome;
        failure = saved.failure;
    }
    const qint64 waited = clock.elapsed();
    QCOMPARE(came, outcome);
    // Far from the sum of the waits one after the other.
    QVERIFY2(waited >= BudgetMs - 100 && waited < BudgetMs + 1000, qPrintable(QString::number(waited)));
    if (outcome == ListSession::Outcome::Failed) {
        QVERIFY(failure);
        QCOMPARE(failure->kind, StoreFailure::Kind::Locked);
        QCOMPARE(failure->held, table);
        QCOMPARE(failure->seconds, BudgetMs / 1000);
        QVERIFY2(Told(*failure).contains(named) && Told(*failure).contains(u"per più di 2 secondi"_s) &&
                     !Told(*failure).contains(u"lock timeout"_s),
                 qPrintable(Told(*failure)));
    }
    // Saved once nothing holds it.
    if (release.joinable())
        release.join();
    holdingRow.reset();
    QVERIFY(holdingTables.commit());
    if (opening) {
        QCOMPARE(list->open().status, ListSession::Opened::Status::Loaded);
    } else {
        QCOMPARE(list->save(edited, {}).outcome, ListSession::Outcome::Saved);
        QCOMPARE(reread(event), u"A1=Rossi|A2"_s);
    }
    list->close();
}

// A row with a line end inside, written on the server as another desk's
// save (only a hand on the tables could write it): the look that reads what
// changed refuses it, the save names the row, and so does a new opening.
void TestServerFaults::aBrokenRowSavedElsewhereIsTold()
{
    const ListRef event = newEvent(u"A1|A2|A3"_s);
    ServerStore desk(direct());
    std::unique_ptr<ListSession> list = desk.open(event);
    const RowList edited = Edited(list->open().rows, u"0=Rossi"_s);
    list->changed(edited);
    const QString id = listId(event);
    sql(u"UPDATE velmora.lists SET version = version + 1 WHERE id = %1;"
        " UPDATE velmora.rows SET bytes = convert_to(E'A2\\r\\nX', 'WIN1252'),"
        " changed = (SELECT version FROM velmora.lists WHERE id = %1)"
        " WHERE list_id = %1 AND sort_key = (SELECT sort_key FROM velmora.rows WHERE list_id = %1"
        " ORDER BY sort_key OFFSET 1 LIMIT 1)"_s.arg(id));

    QVERIFY(!list->takeInChanges(edited));
    const ListSession::Saved saved = list->save(edited, {});
    QCOMPARE(saved.outcome, ListSession::Outcome::Failed);
    QVERIFY(saved.failure);
    QCOMPARE(saved.failure->kind, StoreFailure::Kind::BrokenRow);
    QCOMPARE(saved.failure->row, 2);
    QVERIFY(list->hasUnsavedChanges(edited));
    list->close();

    std::unique_ptr<ListSession> again = desk.open(event);
    const ListSession::Opened opened = again->open();
    QCOMPARE(opened.status, ListSession::Opened::Status::Unreadable);
    QVERIFY(opened.failure);
    QCOMPARE(opened.failure->kind, StoreFailure::Kind::BrokenRow);
    QCOMPARE(Told(*opened.failure), u"Attenzione: l'evento %1 sul server PostgreSQL %2 non è leggibile: la "
                                    u"riga 2 contiene un a capo o un "
                                    "carattere nullo, che la riga di un elenco non può contenere."_s.arg(
                                        event.name, m_cluster.socketFolder()));
}

QTEST_GUILESS_MAIN(TestServerFaults)
#include "tst_faults.moc"
