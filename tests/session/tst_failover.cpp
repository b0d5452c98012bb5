#include "core/rows/Rows.h"
#include "core/store/ListStore.h"
#include "server/ServerSettings.h"
#include "server/ServerStore.h"
#include "support/PgCluster.h"
#include "support/SessionRows.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;
using SessionRows::Edited;
using SessionRows::Notation;

Q_DECLARE_METATYPE(ListSession::Outcome)

// Desks booking through the session on a primary and its streaming standby,
// the primary stopped at once and the standby promoted. With synchronous
// replication no booking a desk was told is saved is lost; with
// asynchronous replication, the standby behind, every lost one is told, it
// comes back as the desk's unsaved change, and nothing another desk saved
// on the promoted server is written over. The old primary, started again,
// is refused. A primary and its standby are made afresh for each test.
class TestSessionFailover : public QObject {
    Q_OBJECT

private:
    const QString m_database = u"velmora"_s;
    std::unique_ptr<PgCluster> m_primary;
    std::unique_ptr<PgCluster> m_standby;

    // The standby first: a desk passes over it to the primary.
    Server::Settings pair() const
    {
        Server::Settings settings;
        settings.hosts = QStringList{m_standby->socketFolder(), m_primary->socketFolder()};
        settings.ports = QList<int>{m_standby->port(), m_primary->port()};
        settings.database = m_database;
        settings.user = PgCluster::Superuser();
        settings.statementTimeoutSeconds = 2;
        settings.networkTimeoutSeconds = 2;
        settings.connectTimeoutSeconds = 2;
        settings.lockTimeoutSeconds = 2;
        return settings;
    }

    static QString seats(int count)
    {
        QStringList rows;
        for (int i = 1; i <= count; ++i)
            rows.append(u"Posto %1"_s.arg(i));
        return rows.join(u'|');
    }

    // The event as the server at cluster holds it.
    static QString rowsOn(const PgCluster& cluster, const QString& database, const QString& event)
    {
        Server::Settings settings;
        settings.hosts = QStringList{cluster.socketFolder()};
        settings.ports = QList<int>{cluster.port()};
        settings.database = database;
        settings.user = PgCluster::Superuser();
        ServerStore reader(settings);
        std::unique_ptr<ListSession> list = reader.open(ListRef::Event(event));
        const ListSession::Opened opened = list->open();
        list->close();
        return opened.status == ListSession::Opened::Status::Loaded ? Notation(opened.rows) : u"?"_s;
    }

    static QString versionOn(const PgCluster& cluster, const QString& database, const QString& event)
    {
        QString output;
        cluster.psql(database, u"SELECT version FROM velmora.lists WHERE name = '%1'"_s.arg(event), &output);
        return output.trimmed();
    }

    // A desk's save, tried again while the servers change places: what it
    // was told in the end.
    static ListSession::Saved saveUntilTold(ListSession& list, const RowList& shown, int* failures)
    {
        ListSession::Saved saved;
        for (QDeadlineTimer deadline(30000); !deadline.hasExpired(); QTest::qWait(200)) {
            saved = list.save(shown, {});
            if (saved.outcome != ListSession::Outcome::Failed)
                break;
            ++*failures;
        }
        return saved;
    }

private slots:
    void init()
    {
        m_primary = std::make_unique<PgCluster>();
        m_standby = std::make_unique<PgCluster>();
        QString error;
        QVERIFY2(m_primary->start(&error), qPrintable(error));
        QVERIFY2(m_primary->createDatabase(m_database, &error), qPrintable(error));
        ServerStore owner(pair());
        QCOMPARE(owner.createEvent(u"Gita"_s).result, ListStore::Created::Created);
        std::unique_ptr<ListSession> list = owner.open(ListRef::Event(u"Gita"_s));
        list->open();
        QCOMPARE(list->save(SessionRows::Rows(seats(12)), {}).outcome, ListSession::Outcome::Saved);
        list->close();
        QVERIFY2(m_standby->makeStandbyOf(*m_primary, u"standby1"_s, &error), qPrintable(error));
        QVERIFY2(m_standby->start(&error), qPrintable(error));
        QVERIFY2(m_standby->caughtUp(*m_primary, &error), qPrintable(error));
    }

    void cleanup()
    {
        m_standby.reset();
        m_primary.reset();
    }

    void synchronousFailoverLosesNoBookingToldSaved();
    void asynchronousFailoverTellsEveryLostBooking_data();
    void asynchronousFailoverTellsEveryLostBooking();
};

// Two desks book seat after seat; the primary is stopped at once in the
// middle of it (a save may be under way), and the standby promoted. A desk
// saves each booking until it is told how it went.
void TestSessionFailover::synchronousFailoverLosesNoBookingToldSaved()
{
    QString error;
    QVERIFY2(m_primary->setSynchronousStandbys(u"ANY 1 (standby1)"_s, &error), qPrintable(error));
    const ListRef event = ListRef::Event(u"Gita"_s);
    ServerStore a(pair());
    ServerStore b(pair());
    std::unique_ptr<ListSession> lists[] = {a.open(event), b.open(event)};
    RowList shown[] = {lists[0]->open().rows, lists[1]->open().rows};
    QCOMPARE(shown[0].count(), 12);

    std::atomic<bool> promoted{false};
    std::thread failover([&] {
        // Anywhere among the bookings, from one run to the next.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(500 + QRandomGenerator::global()->bounded(700)));
        QString why;
        if (m_primary->stop(&why) && m_standby->promote(&why))
            promoted = true;
    });
    QStringList toldSaved;
    int before = 0;
    int after = 0;
    int failures = 0;
    for (int seat = 0; seat < 12; ++seat) {
        // Bookings as a desk makes them, a moment apart: some before the
        // failover, one perhaps under it, some after.
        QTest::qWait(150);
        const bool promotedBefore = promoted;
        const int desk = seat % 2;
        ListSession& list = *lists[desk];
        // What the other desk saved comes in first, as on a screen.
        if (std::optional<ListSession::Update> update = list.takeInChanges(shown[desk])) {
            QVERIFY(update->lost.isEmpty());
            QVERIFY(!update->replaced);
            shown[desk] = update->rows;
        }
        const QString person = desk == 0 ? u"Rossi%1"_s.arg(seat) : u"Bianchi%1"_s.arg(seat);
        shown[desk] = Edited(shown[desk], u"%1=%2"_s.arg(seat).arg(person));
        list.changed(shown[desk]);
        const ListSession::Saved saved = saveUntilTold(list, shown[desk], &failures);
        QVERIFY2(saved.outcome == ListSession::Outcome::Saved ||
                     saved.outcome == ListSession::Outcome::Merged,
                 qPrintable(QString::number(int(saved.outcome))));
        QVERIFY(saved.lost.isEmpty());
        shown[desk] = saved.rows;
        toldSaved.append(u"Posto %1=%2"_s.arg(seat + 1).arg(person));
        ++(promotedBefore ? after : before);
    }
    failover.join();
    QVERIFY(promoted);
    const QString counts =
        u"%1 saved before the failover, %2 after, %3 saves failed meanwhile"_s.arg(before).arg(after).arg(
            failures);
    QVERIFY2(before > 0 && after > 0, qPrintable(counts));
    qInfo("%s", qPrintable(counts));
    // Every booking told saved is on the promoted server, once.
    const QString there = rowsOn(*m_standby, m_database, event.name);
    QCOMPARE(there, toldSaved.join(u'|'));
    for (int desk = 0; desk < 2; ++desk) {
        for (QDeadlineTimer deadline(10000); Notation(shown[desk]) != there && !deadline.hasExpired();
             QTest::qWait(50)) {
            if (const std::optional<ListSession::Update> update = lists[desk]->takeInChanges(shown[desk])) {
                QVERIFY(update->lost.isEmpty());
                QVERIFY(!update->replaced);
                shown[desk] = update->rows;
            }
        }
        QCOMPARE(Notation(shown[desk]), there);
        lists[desk]->close();
    }
}

void TestSessionFailover::asynchronousFailoverTellsEveryLostBooking_data()
{
    QTest::addColumn<bool>("lookFirst"); // desk A's screen takes the promoted server's list in before booking
    QTest::newRow("booked before anything came in") << false;
    QTest::newRow("the lost booking told by a look first") << true;
}

// The case: desk A's booking of Posto 2 is confirmed by the primary
// alone and lost with it; on the promoted server desk B books Posto 3 and
// gets the very version number A's lost save had. A is told Posto 2 is no
// longer saved (it comes back as A's unsaved change), and A's booking of
// Posto 3 is a contest, never saved over B's.
void TestSessionFailover::asynchronousFailoverTellsEveryLostBooking()
{
    QFETCH(bool, lookFirst);
    QString error;
    const ListRef event = ListRef::Event(u"Gita"_s);
    ServerStore a(pair());
    std::unique_ptr<ListSession> mine = a.open(event);
    RowList shown = mine->open().rows;

    QVERIFY2(m_standby->stop(&error), qPrintable(error));
    shown = Edited(shown, u"1=Rossi"_s);
    mine->changed(shown);
    const ListSession::Saved kept = mine->save(shown, {});
    QCOMPARE(kept.outcome, ListSession::Outcome::Saved);
    shown = kept.rows;
    const QString lostVersion = versionOn(*m_primary, m_database, event.name);

    QVERIFY2(m_primary->stop(&error), qPrintable(error));
    QVERIFY2(m_standby->start(&error), qPrintable(error));
    QVERIFY2(m_standby->promote(&error), qPrintable(error));
    {
        ServerStore b(pair());
        std::unique_ptr<ListSession> theirs = b.open(event);
        RowList other = theirs->open().rows;
        QCOMPARE(Notation(other), seats(12));
        other = Edited(other, u"2=Bianchi"_s);
        QCOMPARE(theirs->save(other, {}).outcome, ListSession::Outcome::Saved);
        theirs->close();
    }
    QCOMPARE(versionOn(*m_standby, m_database, event.name), lostVersion);

    const QString expected = u"Posto 1|Posto 2=Rossi|Posto 3=Bianchi|Posto 4"_s;
    if (lookFirst) {
        std::optional<ListSession::Update> update;
        for (QDeadlineTimer deadline(10000); !update && !deadline.hasExpired(); QTest::qWait(50))
            update = mine->takeInChanges(shown);
        QVERIFY(update);
        QVERIFY(update->replaced);
        QCOMPARE(update->lost.size(), 1);
        QCOMPARE(Rows::SplitBookingRow(update->lost.first().before).seat, u"Posto 2"_s);
        QCOMPARE(Rows::SplitBookingRow(update->lost.first().after).person, u"Rossi"_s);
        QVERIFY(update->contested.isEmpty());
        QVERIFY(Notation(update->rows).startsWith(expected));
        // Nothing lost is shown as saved: Posto 2 is an unsaved change again.
        QVERIFY(mine->hasUnsavedChanges(update->rows));
        shown = update->rows;
        // Booked again here over what B saved, as seen here: a change like any other.
        QCOMPARE(mine->save(shown, {}).outcome, ListSession::Outcome::Saved);
    } else {
        // A books Posto 3 too, never having seen B's booking.
        shown = Edited(shown, u"2=Verdi"_s);
        mine->changed(shown);
        const ListSession::Saved saved = mine->save(shown, {});
        QCOMPARE(saved.outcome, ListSession::Outcome::Contested);
        QVERIFY(saved.replaced);
        QCOMPARE(saved.lost.size(), 1);
        QCOMPARE(Rows::SplitBookingRow(saved.lost.first().before).seat, u"Posto 2"_s);
        QCOMPARE(saved.contested.size(), 1);
        QCOMPARE(Rows::SplitBookingRow(saved.contested.first().theirs).person, u"Bianchi"_s);
        QVERIFY(Notation(saved.rows).startsWith(expected));
        QVERIFY(mine->hasUnsavedChanges(saved.rows));
        QVERIFY(rowsOn(*m_standby, m_database, event.name).startsWith(u"Posto 1|Posto 2|Posto 3=Bianchi|"_s));
        shown = saved.rows;
        QCOMPARE(mine->save(shown, {}).outcome, ListSession::Outcome::Saved);
    }
    QVERIFY(rowsOn(*m_standby, m_database, event.name).startsWith(expected));

    // The old primary starts again, never rebuilt: with the promoted server
    // gone, desk A, which has seen the newer timeline, writes nothing to it.
    QVERIFY2(m_primary->start(&error), qPrintable(error));
    QVERIFY2(m_standby->stop(&error), qPrintable(error));
    shown = Edited(shown, u"3=Neri"_s);
    // The first step learns that the promoted server went away; the next
    // looks at every host again.
    ListSession::Saved refused = mine->save(shown, {});
    if (refused.failure && refused.failure->kind != StoreFailure::Kind::LeftBehind)
        refused = mine->save(shown, {});
    QCOMPARE(refused.outcome, ListSession::Outcome::Failed);
    QVERIFY(refused.failure);
    QCOMPARE(refused.failure->kind, StoreFailure::Kind::LeftBehind);
    QCOMPARE(rowsOn(*m_primary, m_database, event.name),
             u"Posto 1|Posto 2=Rossi|"_s + seats(12).section(u'|', 2));
    mine->close();
}

QTEST_GUILESS_MAIN(TestSessionFailover)
#include "tst_failover.moc"
