#include "ServerTestSupport.h"

#include "core/rows/Rows.h"
#include "core/sharing/Presence.h"
#include "core/sharing/WorkingCopy.h"
#include "server/Pg.h"
#include "server/ServerList.h"
#include "server/ServerSession.h"
#include "server/ServerStore.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(SharedSave::Outcome)

// The lists on the server as the windows hold them: two desks (two stores,
// each its own connection) on one event, saving in turn; what one saves
// told to the other; holds, recovery and the faults a desk meets.
class TestServerStore : public QObject {
    Q_OBJECT

private:
    PgCluster m_cluster;
    const QString m_database = u"velmora"_s;
    int m_events = 0;

    QString sql(const QString& text)
    {
        QString output;
        if (!m_cluster.psql(m_database, text, &output))
            qFatal("psql failed: %s", qPrintable(output));
        return output.trimmed();
    }

    std::unique_ptr<ServerStore> desk(int port = 0)
    {
        Server::Settings settings = ClusterSettings(m_cluster, m_database);
        if (port != 0) {
            settings.hosts = QStringList{u"127.0.0.1"_s};
            settings.ports = QList<int>{port};
            settings.tlsMode = u"disable"_s;
            settings.connectTimeoutSeconds = 2;
        }
        return std::make_unique<ServerStore>(settings);
    }

    static QString booking(int seat, const QString& person = QString())
    {
        return Rows::MakeBookingRow(u"Posto %1"_s.arg(seat), person, person.isEmpty() ? QString() : u"555"_s);
    }

    static RowList freeSeats(int count)
    {
        RowList rows;
        for (int i = 1; i <= count; ++i)
            rows.append(booking(i));
        return rows;
    }

    static void book(RowList& rows, int seat, const QString& person)
    {
        rows.select(seat - 1);
        rows.replaceSelected(booking(seat, person));
    }

    // A new event of count free seats, saved by store; its archive path.
    QString newEvent(ServerStore& store, int count)
    {
        QString path;
        const QString name = u"Evento %1"_s.arg(++m_events);
        if (store.createEvent(name, &path) != EventArchives::CreateResult::Created)
            qFatal("cannot create the event");
        std::unique_ptr<SharedList> list = store.event(path);
        if (list->open().status != SharedList::Opened::Status::Loaded)
            qFatal("cannot open the new event");
        if (list->save(freeSeats(count), {}).outcome != SharedSave::Outcome::Saved)
            qFatal("cannot save the new event");
        list->close();
        return path;
    }

    static QString personAt(const RowList& rows, int seat)
    {
        return Rows::SplitBookingRow(rows.at(seat - 1)).person;
    }

private slots:
    void initTestCase() { START_CLUSTER(m_cluster, m_database); }
    // A test that failed half-way leaves no copy behind for the next.
    void init()
    {
        if (m_cluster.port() != 0 && m_events > 0)
            sql(u"DELETE FROM velmora.copies"_s);
    }

    void saveOutcomes_data();
    void saveOutcomes();
    void aBookingWritesOnlyItsRow();
    void aCommitIsToldToTheOtherDeskOnly();
    void manyCommitsAreTakenInAsSaved();
    void aSeatHeldElsewhereIsTold();
    void changesOfAStoppedProgramAreOffered();
    void chooserNamesAndRules();
    void aKilledConnectionIsMadeAgain();
    void aStoppedServerKeepsTheRowsAndTheNextSaveGoesThrough();
    void anUnreachableServerIsNamed();
    void aLockedTableIsToldNotWaitedFor_data();
    void aLockedTableIsToldNotWaitedFor();
    void theSeatListStartsMissing();
    void plansOnTheServer();
};

void TestServerStore::saveOutcomes_data()
{
    // What the other desk does between this desk's opening and its save.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<SharedSave::Outcome>("outcome");
    QTest::newRow("nothing") << u"nothing"_s << SharedSave::Outcome::Saved;
    QTest::newRow("another seat") << u"other"_s << SharedSave::Outcome::Merged;
    QTest::newRow("the same seat") << u"same"_s << SharedSave::Outcome::Contested;
    QTest::newRow("deletes the event") << u"delete"_s << SharedSave::Outcome::Gone;
    QTest::newRow("holds the list past the wait") << u"lock"_s << SharedSave::Outcome::Busy;
}

void TestServerStore::saveOutcomes()
{
    QFETCH(QString, meanwhile);
    QFETCH(SharedSave::Outcome, outcome);
    std::unique_ptr<ServerStore> a = desk();
    std::unique_ptr<ServerStore> b = desk();
    const QString path = newEvent(*a, 20);
    std::unique_ptr<SharedList> mine = a->event(path);
    std::unique_ptr<SharedList> theirs = b->event(path);
    const SharedList::Opened opened = mine->open();
    QCOMPARE(opened.status, SharedList::Opened::Status::Loaded);
    QCOMPARE(theirs->open().status, SharedList::Opened::Status::Loaded);
    RowList shown = opened.rows;
    book(shown, 3, u"Rossi"_s);

    Server::Connection holder;
    if (meanwhile == u"other" || meanwhile == u"same") {
        RowList other = theirs->loaded();
        book(other, meanwhile == u"other" ? 4 : 3, u"Bianchi"_s);
        QCOMPARE(theirs->save(other, {}).outcome, SharedSave::Outcome::Saved);
    } else if (meanwhile == u"delete") {
        theirs->close();
        QString by;
        QCOMPARE(b->deleteEvent(path, &by), EventArchives::DeleteResult::Deleted);
    } else if (meanwhile == u"lock") {
        QVERIFY(holder.open(ClusterSettings(m_cluster, m_database)));
        QVERIFY(Server::Pg::Exec(holder.pg(), "BEGIN").ok());
        QVERIFY(Server::Pg::Exec(holder.pg(), "SELECT id FROM velmora.lists WHERE kind = 1 FOR UPDATE").ok());
    }

    SharedList::SaveOptions options;
    options.waitMilliseconds = 300;
    const SharedSave::Result result = mine->save(shown, options);
    QCOMPARE(result.outcome, outcome);
    switch (outcome) {
    case SharedSave::Outcome::Saved:
    case SharedSave::Outcome::Merged: {
        QCOMPARE(personAt(result.rows, 3), u"Rossi"_s);
        QCOMPARE(personAt(result.rows, 4), outcome == SharedSave::Outcome::Merged ? u"Bianchi"_s : QString());
        // What was written is what a new opening reads.
        std::unique_ptr<SharedList> again = b->event(path);
        const SharedList::Opened reread = again->open();
        QVERIFY(SharedSave::SameRows(reread.rows, result.rows));
        QVERIFY(!mine->hasUnsavedChanges(result.rows));
        break;
    }
    case SharedSave::Outcome::Contested:
        // The other desk's version shown, its save first.
        QCOMPARE(result.contested.size(), 1);
        QCOMPARE(personAt(result.rows, 3), u"Bianchi"_s);
        QCOMPARE(personAt(mine->loaded(), 3), u"Bianchi"_s);
        QVERIFY(!mine->hasUnsavedChanges(result.rows));
        break;
    case SharedSave::Outcome::Gone: {
        // Made again only when the person agrees.
        SharedList::SaveOptions recreate;
        recreate.recreate = true;
        const SharedSave::Result again = mine->save(shown, recreate);
        QCOMPARE(again.outcome, SharedSave::Outcome::Saved);
        QCOMPARE(personAt(again.rows, 3), u"Rossi"_s);
        break;
    }
    case SharedSave::Outcome::Busy: {
        QVERIFY(Server::Pg::Exec(holder.pg(), "ROLLBACK").ok());
        QCOMPARE(mine->save(shown, options).outcome, SharedSave::Outcome::Saved);
        break;
    }
    case SharedSave::Outcome::Failed:
        break;
    }
}

void TestServerStore::aBookingWritesOnlyItsRow()
{
    std::unique_ptr<ServerStore> a = desk();
    const QString path = newEvent(*a, 2000);
    std::unique_ptr<SharedList> list = a->event(path);
    RowList shown = list->open().rows;
    book(shown, 1500, u"Verdi"_s);
    QCOMPARE(list->save(shown, {}).outcome, SharedSave::Outcome::Saved);
    const QString id = sql(u"SELECT id FROM velmora.lists WHERE name = 'Evento %1'"_s.arg(m_events));
    QCOMPARE(sql(u"SELECT count(*) FROM velmora.rows r JOIN velmora.lists l ON l.id = r.list_id"
                 " WHERE l.id = %1 AND r.changed = l.version"_s.arg(id)),
             u"1"_s);
    QCOMPARE(sql(u"SELECT count(*) FROM velmora.rows WHERE list_id = %1"_s.arg(id)), u"2000"_s);
}

void TestServerStore::aCommitIsToldToTheOtherDeskOnly()
{
    std::unique_ptr<ServerStore> a = desk();
    std::unique_ptr<ServerStore> b = desk();
    const QString path = newEvent(*a, 30);
    std::unique_ptr<SharedList> mine = a->event(path);
    std::unique_ptr<SharedList> theirs = b->event(path);
    RowList shown = mine->open().rows;
    RowList other = theirs->open().rows;
    QSignalSpy toldMine(mine.get(), &SharedList::savedElsewhere);
    QSignalSpy toldTheirs(theirs.get(), &SharedList::savedElsewhere);
    // Unsaved work here stays when the other desk's commit comes in.
    book(other, 7, u"Neri"_s);
    theirs->changed(other);
    book(shown, 2, u"Gialli"_s);
    QCOMPARE(mine->save(shown, {}).outcome, SharedSave::Outcome::Saved);
    QVERIFY(toldTheirs.wait(5000));
    const std::optional<SharedList::Update> update = theirs->takeInChanges(other);
    QVERIFY(update);
    QVERIFY(update->contested.isEmpty());
    QCOMPARE(personAt(update->rows, 2), u"Gialli"_s);
    QCOMPARE(personAt(update->rows, 7), u"Neri"_s);
    // Its own commit is no news to the desk that made it.
    QTest::qWait(200);
    QCOMPARE(toldMine.count(), 0);
    QVERIFY(!mine->takeInChanges(shown));
    // A clash coming in is told, the other desk's version shown.
    RowList clash = update->rows;
    book(clash, 2, u"Blu"_s);
    shown = mine->loaded();
    book(shown, 2, u"Viola"_s);
    QCOMPARE(mine->save(shown, {}).outcome, SharedSave::Outcome::Saved);
    QVERIFY(toldTheirs.wait(5000));
    const std::optional<SharedList::Update> clashed = theirs->takeInChanges(clash);
    QVERIFY(clashed);
    QCOMPARE(clashed->contested.size(), 1);
    QCOMPARE(personAt(clashed->rows, 2), u"Viola"_s);
}

// Bookings saved one after another, the other desk taking them in now after
// each, now after many: its rows are the saved rows every time.
void TestServerStore::manyCommitsAreTakenInAsSaved()
{
    std::unique_ptr<ServerStore> a = desk();
    std::unique_ptr<ServerStore> b = desk();
    const QString path = newEvent(*a, 500);
    std::unique_ptr<SharedList> mine = a->event(path);
    std::unique_ptr<SharedList> theirs = b->event(path);
    QCOMPARE(mine->open().status, SharedList::Opened::Status::Loaded);
    RowList other = theirs->open().rows;
    for (int round = 1; round <= 40; ++round) {
        RowList shown = mine->loaded();
        book(shown, (round * 37) % 500 + 1, u"Persona %1"_s.arg(round));
        const SharedSave::Result saved = mine->save(shown, {});
        QCOMPARE(saved.outcome, SharedSave::Outcome::Saved);
        if (round % 7 != 0 && round != 40)
            continue;
        std::optional<SharedList::Update> update;
        for (QDeadlineTimer deadline(10000); !update && !deadline.hasExpired(); QTest::qWait(20))
            update = theirs->takeInChanges(other);
        QVERIFY(update);
        QVERIFY2(SharedSave::SameRows(update->rows, saved.rows), qPrintable(u"round %1"_s.arg(round)));
        other = update->rows;
    }
}

void TestServerStore::aSeatHeldElsewhereIsTold()
{
    std::unique_ptr<ServerStore> a = desk();
    std::unique_ptr<ServerStore> b = desk();
    const QString path = newEvent(*a, 10);
    std::unique_ptr<SharedList> mine = a->event(path);
    std::unique_ptr<SharedList> theirs = b->event(path);
    const RowList shown = mine->open().rows;
    RowList other = theirs->open().rows;
    book(other, 5, u"Marrone"_s);
    theirs->changed(other);
    // Both desks run in this process: the other's copy is given another
    // workstation, as a second machine would write it.
    sql(u"UPDATE velmora.copies SET host = 'altra-postazione'"_s);
    QVERIFY(!mine->heldElsewhere(shown, 3));
    const std::optional<SharedList::Hold> held = mine->heldElsewhere(shown, 4);
    QVERIFY(held);
    QCOMPARE(held->host, u"altra-postazione"_s);
    QVERIFY(!held->thisWorkstation);
    QCOMPARE(Rows::SplitBookingRow(held->row).person, u"Marrone"_s);
    // A save gives the hold up; so does leaving without saving.
    sql(u"UPDATE velmora.copies SET host = '%1'"_s.arg(Presence::HostName()));
    QCOMPARE(theirs->save(other, {}).outcome, SharedSave::Outcome::Saved);
    QCOMPARE(sql(u"SELECT count(*) FROM velmora.copies"_s), u"0"_s);
    book(other, 6, u"Rosa"_s);
    theirs->changed(other);
    QCOMPARE(sql(u"SELECT count(*) FROM velmora.copies"_s), u"1"_s);
    theirs->close();
    QCOMPARE(sql(u"SELECT count(*) FROM velmora.copies"_s), u"0"_s);
}

void TestServerStore::changesOfAStoppedProgramAreOffered()
{
    std::unique_ptr<ServerStore> a = desk();
    const QString path = newEvent(*a, 10);
    qint64 gone = 0;
    {
        QProcess ended;
        ended.start(u"true"_s);
        QVERIFY(ended.waitForFinished(10000));
        gone = ended.processId();
    }
    {
        std::unique_ptr<SharedList> crashed = a->event(path);
        RowList shown = crashed->open().rows;
        book(shown, 8, u"Arancio"_s);
        crashed->changed(shown);
        // The program stopped: its process and its connection are gone,
        // its copy stays.
        std::optional<WorkingCopy::Copy> copy = WorkingCopy::Parse(
            QByteArray::fromHex(sql(u"SELECT encode(changes, 'hex') FROM velmora.copies"_s).toLatin1()));
        QVERIFY(copy);
        copy->process = {gone, Presence::Self().boot, 0};
        sql(u"UPDATE velmora.copies SET pid = %1, desk_id = 0, changes = '\\x%2'::bytea"_s.arg(gone).arg(
            QString::fromLatin1(WorkingCopy::Serialize(*copy).toHex())));
        crashed->close();
    }
    QCOMPARE(sql(u"SELECT count(*) FROM velmora.copies"_s), u"1"_s);
    std::unique_ptr<ServerStore> b = desk();
    std::unique_ptr<SharedList> list = b->event(path);
    const RowList shown = list->open().rows;
    const QList<SharedList::Recovery> found = list->recoverable();
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].changedRows, 1);
    const SharedList::Update update = list->recover(found[0], shown);
    QVERIFY(update.contested.isEmpty());
    QCOMPARE(personAt(update.rows, 8), u"Arancio"_s);
    QVERIFY(list->hasUnsavedChanges(update.rows));
    QCOMPARE(sql(u"SELECT count(*) FROM velmora.copies WHERE pid = %1"_s.arg(gone)), u"0"_s);
    QCOMPARE(list->save(update.rows, {}).outcome, SharedSave::Outcome::Saved);
    QCOMPARE(sql(u"SELECT count(*) FROM velmora.copies"_s), u"0"_s);
}

void TestServerStore::chooserNamesAndRules()
{
    std::unique_ptr<ServerStore> a = desk();
    std::unique_ptr<ServerStore> b = desk();
    QString path;
    QCOMPARE(a->createEvent(u"zeta"_s, &path), EventArchives::CreateResult::Created);
    QVERIFY(path.endsWith(u"/zeta.eve"_s));
    QCOMPARE(a->createEvent(u"Alfa"_s, &path), EventArchives::CreateResult::Created);
    QCOMPARE(a->createEvent(u"ZETA"_s, &path), EventArchives::CreateResult::AlreadyUsed);
    QCOMPARE(a->createEvent(u"a/b"_s, &path), EventArchives::CreateResult::Refused);
    const std::optional<QStringList> names = b->events();
    QVERIFY(names);
    QVERIFY(names->indexOf(u"Alfa.eve"_s) >= 0);
    QVERIFY(names->indexOf(u"Alfa.eve"_s) < names->indexOf(u"zeta.eve"_s));
    // Who has it open is told before deleting it.
    std::unique_ptr<SharedList> open = b->event(path);
    QCOMPARE(open->open().status, SharedList::Opened::Status::Loaded);
    const QList<Presence::Visitor> visitors = a->openedBy(path);
    QCOMPARE(visitors.size(), 1);
    QCOMPARE(visitors[0].host, Presence::HostName());
    open->close();
    QVERIFY(a->openedBy(path).isEmpty());
    QString holder;
    QCOMPARE(a->deleteEvent(path, &holder), EventArchives::DeleteResult::Deleted);
    QCOMPARE(a->deleteEvent(path, &holder), EventArchives::DeleteResult::AlreadyGone);
    QVERIFY(!b->events()->contains(u"zeta.eve"_s));
}

void TestServerStore::aKilledConnectionIsMadeAgain()
{
    std::unique_ptr<ServerStore> a = desk();
    std::unique_ptr<ServerStore> b = desk();
    const QString path = newEvent(*a, 10);
    std::unique_ptr<SharedList> mine = a->event(path);
    std::unique_ptr<SharedList> theirs = b->event(path);
    RowList shown = mine->open().rows;
    RowList other = theirs->open().rows;
    book(shown, 1, u"Celeste"_s);
    sql(u"SELECT pg_terminate_backend(backend) FROM velmora.desks WHERE id = %1"_s.arg(
        a->session().deskId()));
    book(other, 2, u"Grigio"_s);
    QCOMPARE(theirs->save(other, {}).outcome, SharedSave::Outcome::Saved);
    // The desk finds out, connects again and takes in what it missed.
    std::optional<SharedList::Update> update;
    for (QDeadlineTimer deadline(20000); !update && !deadline.hasExpired(); QTest::qWait(50))
        update = mine->takeInChanges(shown);
    QVERIFY(update);
    QCOMPARE(personAt(update->rows, 2), u"Grigio"_s);
    QCOMPARE(personAt(update->rows, 1), u"Celeste"_s);
    // And it hears of the next commit again.
    QSignalSpy told(mine.get(), &SharedList::savedElsewhere);
    book(other, 3, u"Ocra"_s);
    QCOMPARE(theirs->save(other, {}).outcome, SharedSave::Outcome::Saved);
    QVERIFY(told.wait(5000));
    const SharedSave::Result saved = mine->save(update->rows, {});
    QCOMPARE(saved.outcome, SharedSave::Outcome::Merged);
    QCOMPARE(personAt(saved.rows, 1), u"Celeste"_s);
    QCOMPARE(personAt(saved.rows, 3), u"Ocra"_s);
}

void TestServerStore::aStoppedServerKeepsTheRowsAndTheNextSaveGoesThrough()
{
    std::unique_ptr<ServerStore> a = desk();
    const QString path = newEvent(*a, 10);
    std::unique_ptr<SharedList> list = a->event(path);
    RowList shown = list->open().rows;
    book(shown, 4, u"Lilla"_s);
    QVERIFY(m_cluster.stop());
    const SharedSave::Result failed = list->save(shown, {});
    QCOMPARE(failed.outcome, SharedSave::Outcome::Failed);
    QVERIFY(failed.failure);
    QVERIFY2(Told(*failed.failure).startsWith(u"Attenzione: "_s), qPrintable(Told(*failed.failure)));
    QVERIFY(Told(*failed.failure).contains(m_cluster.socketFolder()));
    QVERIFY(list->hasUnsavedChanges(shown));
    QVERIFY(m_cluster.start());
    const SharedSave::Result saved = list->save(shown, {});
    QVERIFY2(
        saved.outcome == SharedSave::Outcome::Saved,
        qPrintable(QString::number(int(saved.outcome)) + (saved.failure ? Told(*saved.failure) : QString())));
    std::unique_ptr<ServerStore> b = desk();
    std::unique_ptr<SharedList> again = b->event(path);
    QCOMPARE(personAt(again->open().rows, 4), u"Lilla"_s);
}

void TestServerStore::anUnreachableServerIsNamed()
{
    std::unique_ptr<ServerStore> dead = desk(PgCluster::FreePort());
    QVERIFY(!dead->events());
    QVERIFY(dead->lastFailure());
    QCOMPARE(dead->lastFailure()->kind, StoreFailure::Kind::Unreachable);
    const QString told = Told(*dead->lastFailure());
    QVERIFY2(
        told.startsWith(u"Attenzione: non è stato possibile collegarsi al server PostgreSQL 127.0.0.1"_s),
        qPrintable(told));
    std::unique_ptr<SharedList> list = dead->event(u"/x/Evento.eve"_s);
    const SharedList::Opened opened = list->open();
    QCOMPARE(opened.status, SharedList::Opened::Status::Unreadable);
    QVERIFY(opened.failure);
}

void TestServerStore::aLockedTableIsToldNotWaitedFor_data()
{
    // Seconds; 0 is no limit of that kind.
    QTest::addColumn<int>("lockTimeout");
    QTest::addColumn<int>("statementTimeout");
    QTest::newRow("the lock timeout ends the wait") << 1 << 0;
    QTest::newRow("the statement timeout ends the wait") << 0 << 1;
}

// An administrator's session holds Velmora's lists table (a long migration,
// a careless maintenance job): the chooser and a screen's opening give up
// within the installation's timeouts and say so, and work again after.
void TestServerStore::aLockedTableIsToldNotWaitedFor()
{
    QFETCH(int, lockTimeout);
    QFETCH(int, statementTimeout);
    std::unique_ptr<ServerStore> a = desk();
    const QString path = newEvent(*a, 5);
    Server::Settings settings = ClusterSettings(m_cluster, m_database);
    settings.lockTimeoutSeconds = lockTimeout;
    settings.statementTimeoutSeconds = statementTimeout;
    ServerStore b(settings);
    QVERIFY(b.events());

    Server::Connection holder;
    QVERIFY(holder.open(ClusterSettings(m_cluster, m_database)));
    QVERIFY(Server::Pg::Exec(holder.pg(), "BEGIN").ok());
    QVERIFY(Server::Pg::Exec(holder.pg(), "LOCK TABLE velmora.lists IN ACCESS EXCLUSIVE MODE").ok());
    QVERIFY(!b.events());
    QVERIFY(b.lastFailure());
    QCOMPARE(b.lastFailure()->kind, StoreFailure::Kind::Refused);
    std::unique_ptr<SharedList> list = b.event(path);
    const SharedList::Opened blocked = list->open();
    QCOMPARE(blocked.status, SharedList::Opened::Status::Unreadable);
    QVERIFY(blocked.failure);

    QVERIFY(Server::Pg::Exec(holder.pg(), "ROLLBACK").ok());
    QVERIFY(b.events());
    QCOMPARE(b.event(path)->open().status, SharedList::Opened::Status::Loaded);
}

void TestServerStore::theSeatListStartsMissing()
{
    std::unique_ptr<ServerStore> a = desk();
    std::unique_ptr<SharedList> seats = a->seatList();
    const SharedList::Opened opened = seats->open();
    QCOMPARE(opened.status, SharedList::Opened::Status::Missing);
    QVERIFY(!a->seatListRows());
    const RowList rows(QStringList{Rows::MakeSeatRow(u"A1"_s), Rows::MakeSeatRow(u"A2"_s)});
    QCOMPARE(seats->save(rows, {}).outcome, SharedSave::Outcome::Saved);
    const std::optional<RowList> saved = a->seatListRows();
    QVERIFY(saved);
    QVERIFY(SharedSave::SameRows(*saved, rows));
}

// Plans beside their lists: the second of two desks is told, a plan taken
// away is no plan, the seat list may have one before it is saved, and an
// event's plan goes with it.
void TestServerStore::plansOnTheServer()
{
    std::unique_ptr<ServerStore> one = desk();
    std::unique_ptr<ServerStore> two = desk();
    const QString path = newEvent(*one, 3);
    std::unique_ptr<SharedPlan> first = one->eventPlan(path);
    std::unique_ptr<SharedPlan> second = two->eventPlan(path);
    QCOMPARE(first->load().status, SharedPlan::Status::Missing);
    QCOMPARE(second->load().status, SharedPlan::Status::Missing);
    QCOMPARE(first->save("v1").outcome, SharedPlan::Outcome::Saved);
    QCOMPARE(second->save("v2").outcome, SharedPlan::Outcome::ChangedElsewhere);
    QCOMPARE(two->eventPlan(path)->load().bytes, QByteArray("v1"));
    QCOMPARE(second->save("v2").outcome, SharedPlan::Outcome::Saved);
    const SharedPlan::Opened read = one->eventPlan(path)->load();
    QCOMPARE(read.status, SharedPlan::Status::Loaded);
    QCOMPARE(read.bytes, QByteArray("v2"));
    QCOMPARE(first->save("v3").outcome, SharedPlan::Outcome::ChangedElsewhere);
    QCOMPARE(first->save({}).outcome, SharedPlan::Outcome::Saved);
    QCOMPARE(two->eventPlan(path)->load().status, SharedPlan::Status::Missing);
    // Taken away and made again: the desk that loaded before is still told.
    QCOMPARE(second->save("v4").outcome, SharedPlan::Outcome::ChangedElsewhere);

    std::unique_ptr<SharedPlan> seats = one->seatListPlan();
    seats->load();
    QCOMPARE(seats->save("posti").outcome, SharedPlan::Outcome::Saved);
    QCOMPARE(two->seatListPlan()->load().bytes, QByteArray("posti"));
    QCOMPARE(sql(u"SELECT count(*) FROM velmora.lists WHERE kind = 0"_s), u"1"_s);

    QCOMPARE(one->deleteEvent(path, nullptr), EventArchives::DeleteResult::Deleted);
    QCOMPARE(sql(u"SELECT count(*) FROM velmora.plans p JOIN velmora.lists l ON l.id = p.list_id WHERE l.kind = 1"_s),
             u"0"_s);
    const SharedPlan::Result gone = second->save("v5");
    QCOMPARE(gone.outcome, SharedPlan::Outcome::Failed);
    QVERIFY(gone.failure);
    QCOMPARE(gone.failure->kind, StoreFailure::Kind::MissingEvent);
}

QTEST_GUILESS_MAIN(TestServerStore)
#include "tst_store.moc"
