/*
 * Runs the server-side list store against a real PostgreSQL cluster that is started once and
 * shared by the tests, so events made by one test stay in the database for the next. A typical
 * test makes one or two stores with desk(), creates an event with newEvent(), opens sessions on
 * it, edits a local RowList and hands that to save(), changed() or takeInChanges(). Results are
 * checked through the session's answers and, where the tables themselves matter, through psql with
 * sql(). Edits to a RowList reach the server only through those session calls.
 */
#include "ServerTestSupport.h"
#include "support/StoreCalls.h"

#include "core/files/Workstation.h"
#include "core/rows/Rows.h"
#include "core/sharing/Presence.h"
#include "core/sharing/SharedSave.h"
#include "core/store/ListTypes.h"
#include "core/sharing/WorkingCopy.h"
#include "server/Pg.h"
#include "server/ServerBackend.h"
#include "server/ServerSession.h"
#include "server/ServerStore.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

// The lists on the server as the windows hold them: two desks (two stores,
// each its own connection) on one event, saving in turn; what one saves
// told to the other; holds, recovery and the faults a desk meets.
class TestServerStore : public QObject {
    Q_OBJECT

private:
    // Started by initTestCase() and used by every test;
    // aStoppedServerKeepsTheRowsAndTheNextSaveGoesThrough() stops it and starts it again.
    PgCluster m_cluster;
    const QString m_database = u"velmora"_s;
    // Raised by newEvent() before each creation, so names never repeat in the shared database. It
    // also lets a test find its latest event by name, and tells init() whether an event was made
    // yet.
    int m_events = 0;

    // Ends the whole run when psql fails: the checking macros return from a void function and
    // cannot be used in a helper that returns a value. The output is trimmed so that a single
    // value compares equal to a plain string such as "1".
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

    // Without a person the seat is free and the last field stays empty too; with one, that field
    // is always "555". Seat 3 gives the seat name "Posto 3".
    static QString booking(int seat, const QString& person = QString())
    {
        return Rows::MakeBookingRow(u"Posto %1"_s.arg(seat), person, person.isEmpty() ? QString() : u"555"_s);
    }

    // Seats are appended in order from 1, so seat n lies at index n - 1. book() and personAt()
    // count on this.
    static RowList freeSeats(int count)
    {
        RowList rows;
        for (int i = 1; i <= count; ++i)
            rows.append(booking(i));
        return rows;
    }

    // Changes the caller's rows only, and leaves the booked row selected. The session knows
    // nothing of it until the rows are passed to changed() or save().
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
        if (CreateEvent(store, name, &path) != ListStore::Created::Created)
            qFatal("cannot create the event");
        // Rows are written through an ordinary session, which is closed again so that the event
        // starts its test with nobody in it.
        std::unique_ptr<ListSession> list = store.open(EventOf(path));
        if (list->open().status != ListSession::Opened::Status::Loaded)
            qFatal("cannot open the new event");
        if (list->save(freeSeats(count), {}).outcome != ListSession::Outcome::Saved)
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
        // Runs before each test, the first included. At that point no event was made and the table
        // is not asked for, since a failing query would end the run in sql().
        if (m_cluster.port() != 0 && m_events > 0)
            sql(u"DELETE FROM velmora.copies"_s);
    }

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

// Shows that saving one booking in a long list touches one row of the table and leaves the others
// as they were.
void TestServerStore::aBookingWritesOnlyItsRow()
{
    std::unique_ptr<ServerStore> a = desk();
    const QString path = newEvent(*a, 2000);
    std::unique_ptr<ListSession> list = a->open(EventOf(path));
    RowList shown = list->open().rows;
    book(shown, 1500, u"Verdi"_s);
    QCOMPARE(list->save(shown, {}).outcome, ListSession::Outcome::Saved);
    const QString id = sql(u"SELECT id FROM velmora.lists WHERE name = 'Evento %1'"_s.arg(m_events));
    // A row carries in "changed" the list version that last wrote it. After the booking of seat
    // 1500 only that row may carry the current version; a save that rewrote the list would give
    // 2000 here.
    QCOMPARE(sql(u"SELECT count(*) FROM velmora.rows r JOIN velmora.lists l ON l.id = r.list_id"
                 " WHERE l.id = %1 AND r.changed = l.version"_s.arg(id)),
             u"1"_s);
    // The other 1999 rows must still be there: the count above would also be 1 if they had been
    // dropped.
    QCOMPARE(sql(u"SELECT count(*) FROM velmora.rows WHERE list_id = %1"_s.arg(id)), u"2000"_s);
}

void TestServerStore::aCommitIsToldToTheOtherDeskOnly()
{
    std::unique_ptr<ServerStore> a = desk();
    std::unique_ptr<ServerStore> b = desk();
    const QString path = newEvent(*a, 30);
    std::unique_ptr<ListSession> mine = a->open(EventOf(path));
    std::unique_ptr<ListSession> theirs = b->open(EventOf(path));
    RowList shown = mine->open().rows;
    RowList other = theirs->open().rows;
    // Both spies are attached before the first save, or a signal could pass unseen.
    QSignalSpy toldMine(mine.get(), &ListSession::savedElsewhere);
    QSignalSpy toldTheirs(theirs.get(), &ListSession::savedElsewhere);
    // Unsaved work here stays when the other desk's commit comes in.
    book(other, 7, u"Neri"_s);
    theirs->changed(other);
    book(shown, 2, u"Gialli"_s);
    QCOMPARE(mine->save(shown, {}).outcome, ListSession::Outcome::Saved);
    QVERIFY(toldTheirs.wait(5000));
    // The two desks changed different rows, seat 2 there and seat 7 here, so the update carries
    // both bookings and nothing is contested.
    const std::optional<ListSession::Update> update = theirs->takeInChanges(other);
    QVERIFY(update);
    QVERIFY(update->contested.isEmpty());
    QCOMPARE(personAt(update->rows, 2), u"Gialli"_s);
    QCOMPARE(personAt(update->rows, 7), u"Neri"_s);
    // Its own commit is no news to the desk that made it.
    QTest::qWait(200);
    // The 200 ms before this let a late signal arrive; without them a count of 0 would prove
    // little.
    QCOMPARE(toldMine.count(), 0);
    // No value means there was nothing new to take in, which is different from an update with
    // unchanged rows.
    QVERIFY(!mine->takeInChanges(shown));
    // A clash coming in is told, the other desk's version shown.
    RowList clash = update->rows;
    book(clash, 2, u"Blu"_s);
    // Starts again from the session's own rows, so that this save differs from the server in seat
    // 2 alone.
    shown = mine->loaded();
    book(shown, 2, u"Viola"_s);
    QCOMPARE(mine->save(shown, {}).outcome, ListSession::Outcome::Saved);
    // wait() is satisfied only by a signal that comes during the call, so the one for the first
    // commit does not count.
    QVERIFY(toldTheirs.wait(5000));
    const std::optional<ListSession::Update> clashed = theirs->takeInChanges(clash);
    QVERIFY(clashed);
    // Only seat 2 is contested, as both desks changed it. Seat 7 is still unsaved in these rows
    // too, but the other desk never touched it.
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
    std::unique_ptr<ListSession> mine = a->open(EventOf(path));
    std::unique_ptr<ListSession> theirs = b->open(EventOf(path));
    QCOMPARE(mine->open().status, ListSession::Opened::Status::Loaded);
    RowList other = theirs->open().rows;
    for (int round = 1; round <= 40; ++round) {
        RowList shown = mine->loaded();
        // 37 and 500 share no factor, so the 40 rounds book 40 different seats spread over the
        // list: round 1 takes seat 38, round 13 seat 482, round 14 wraps round to seat 19.
        book(shown, (round * 37) % 500 + 1, u"Persona %1"_s.arg(round));
        const ListSession::Saved saved = mine->save(shown, {});
        QCOMPARE(saved.outcome, ListSession::Outcome::Saved);
        // The other desk takes the commits in at rounds 7, 14, 21, 28, 35 and 40: five times seven
        // commits together, then the last five.
        if (round % 7 != 0 && round != 40)
            continue;
        std::optional<ListSession::Update> update;
        // News of a commit comes in its own time, so the desk is asked again until it has an
        // update or ten seconds are over. qWait() keeps the event loop running between the tries.
        for (QDeadlineTimer deadline(10000); !update && !deadline.hasExpired(); QTest::qWait(20))
            update = theirs->takeInChanges(other);
        QVERIFY(update);
        // The first update found is compared at once with the latest save, so a single call has to
        // bring in all the commits since the last one, not just the oldest.
        QVERIFY2(SharedSave::SameRows(update->rows, saved.rows), qPrintable(u"round %1"_s.arg(round)));
        // The next batch is merged into these rows; keeping the old ones would present the
        // bookings already taken in as differences.
        other = update->rows;
    }
}

// Follows one hold from the moment another desk changes a row until it is given up, by a save and
// then by closing.
void TestServerStore::aSeatHeldElsewhereIsTold()
{
    std::unique_ptr<ServerStore> a = desk();
    std::unique_ptr<ServerStore> b = desk();
    const QString path = newEvent(*a, 10);
    std::unique_ptr<ListSession> mine = a->open(EventOf(path));
    std::unique_ptr<ListSession> theirs = b->open(EventOf(path));
    const RowList shown = mine->open().rows;
    RowList other = theirs->open().rows;
    book(other, 5, u"Marrone"_s);
    // Writes the working copy to the server, which is what makes the hold visible to others. It is
    // the only row in the table, since init() emptied it, so the updates of the host need no
    // WHERE.
    theirs->changed(other);
    // Both desks run in this process: the other's copy is given another
    // workstation, as a second machine would write it.
    sql(u"UPDATE velmora.copies SET host = 'altra-postazione'"_s);
    // Rows are counted from 0 here: index 3 is seat 4, which nobody holds, and index 4 is seat 5,
    // booked by the other desk.
    QVERIFY(!mine->heldElsewhere(shown, 3));
    const std::optional<ListSession::Hold> held = mine->heldElsewhere(shown, 4);
    QVERIFY(held);
    QCOMPARE(held->host, u"altra-postazione"_s);
    QVERIFY(!held->thisWorkstation);
    QCOMPARE(Rows::SplitBookingRow(held->row).person, u"Marrone"_s);
    // A save gives the hold up; so does leaving without saving.
    sql(u"UPDATE velmora.copies SET host = '%1'"_s.arg(Workstation::HostName()));
    // The host was put back just before, so the copy again looks like the one this session wrote
    // when the save has to remove it.
    QCOMPARE(theirs->save(other, {}).outcome, ListSession::Outcome::Saved);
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
        // Makes the leftovers of a crash from a live session: its copy is written as usual, then
        // rewritten to belong to another process and to no desk.
        std::unique_ptr<ListSession> crashed = a->open(EventOf(path));
        RowList shown = crashed->open().rows;
        book(shown, 8, u"Arancio"_s);
        crashed->changed(shown);
        // The program stopped: its process and its connection are gone,
        // its copy stays.
        std::optional<WorkingCopy::Copy> copy = WorkingCopy::Parse(
            QByteArray::fromHex(sql(u"SELECT encode(changes, 'hex') FROM velmora.copies"_s).toLatin1()));
        QVERIFY(copy);
        // The process is recorded twice, inside the serialized copy and in the pid column. Both
        // are changed, so that they go on telling the same story.
        copy->process = {gone, Workstation::Self().boot, 0};
        // The bytes travel as hexadecimal text both ways, as psql deals in text; '\x' followed by
        // hex digits is PostgreSQL's own notation for bytea.
        sql(u"UPDATE velmora.copies SET pid = %1, desk_id = 0, changes = '\\x%2'::bytea"_s.arg(gone).arg(
            QString::fromLatin1(WorkingCopy::Serialize(*copy).toHex())));
        // Closing normally takes the session's copy away. With the desk number set to 0 the row
        // has to survive it, which the count of 1 just after confirms.
        crashed->close();
    }
    QCOMPARE(sql(u"SELECT count(*) FROM velmora.copies"_s), u"1"_s);
    std::unique_ptr<ServerStore> b = desk();
    std::unique_ptr<ListSession> list = b->open(EventOf(path));
    const RowList shown = list->open().rows;
    const QList<ListSession::Recovery> found = list->recoverable();
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].changedRows, 1);
    // Recovering merges the stored changes into the rows now shown. Nobody else touched seat 8, so
    // nothing is contested.
    const ListSession::Update update = list->recover(found[0], shown);
    QVERIFY(update.contested.isEmpty());
    QCOMPARE(personAt(update.rows, 8), u"Arancio"_s);
    // Recovered rows are not yet saved ones: the session must go on reporting them as unsaved
    // until save() below.
    QVERIFY(list->hasUnsavedChanges(update.rows));
    // The old copy must be gone once it is recovered, or the same changes could be offered a
    // second time.
    QCOMPARE(sql(u"SELECT count(*) FROM velmora.copies WHERE pid = %1"_s.arg(gone)), u"0"_s);
    QCOMPARE(list->save(update.rows, {}).outcome, ListSession::Outcome::Saved);
    QCOMPARE(sql(u"SELECT count(*) FROM velmora.copies"_s), u"0"_s);
}

void TestServerStore::chooserNamesAndRules()
{
    std::unique_ptr<ServerStore> a = desk();
    std::unique_ptr<ServerStore> b = desk();
    QString path;
    QCOMPARE(CreateEvent(*a, u"zeta"_s, &path), ListStore::Created::Created);
    // A server keeps no file: the list is known by the name its file would have.
    QCOMPARE(path, u"zeta.eve"_s);
    QCOMPARE(CreateEvent(*a, u"Alfa"_s, &path), ListStore::Created::Created);
    // Letter case does not make a new name. path has to name the zeta event after this call, and
    // the refused "a/b" must leave it alone: the event is opened and deleted through path below,
    // and at the end zeta.eve must be missing.
    QCOMPARE(CreateEvent(*a, u"ZETA"_s, &path), ListStore::Created::AlreadyUsed);
    QCOMPARE(CreateEvent(*a, u"a/b"_s, &path), ListStore::Created::Refused);
    const std::optional<QStringList> names = EventFiles(*b);
    QVERIFY(names);
    // Checked before the order, because indexOf() gives -1 for a missing name and -1 would pass as
    // lying before zeta. Alfa was created second, so the order is not that of creation.
    QVERIFY(names->indexOf(u"Alfa.eve"_s) >= 0);
    QVERIFY(names->indexOf(u"Alfa.eve"_s) < names->indexOf(u"zeta.eve"_s));
    // Who has it open is told before deleting it.
    std::unique_ptr<ListSession> open = b->open(EventOf(path));
    QCOMPARE(open->open().status, ListSession::Opened::Status::Loaded);
    // Asked of one store about a session of the other. Both run on this machine, hence its own
    // host name.
    const QList<ListTypes::Visitor> visitors = a->openedBy(EventOf(path));
    QCOMPARE(visitors.size(), 1);
    QCOMPARE(visitors[0].host, Workstation::HostName());
    open->close();
    QVERIFY(a->openedBy(EventOf(path)).isEmpty());
    QString holder;
    QCOMPARE(DeleteEvent(*a, path, &holder), ListStore::Deleted::Deleted);
    // A second delete is answered with an outcome of its own, not with a failure.
    QCOMPARE(DeleteEvent(*a, path, &holder), ListStore::Deleted::AlreadyGone);
    QVERIFY(!EventFiles(*b)->contains(u"zeta.eve"_s));
}

void TestServerStore::aKilledConnectionIsMadeAgain()
{
    std::unique_ptr<ServerStore> a = desk();
    std::unique_ptr<ServerStore> b = desk();
    const QString path = newEvent(*a, 10);
    std::unique_ptr<ListSession> mine = a->open(EventOf(path));
    std::unique_ptr<ListSession> theirs = b->open(EventOf(path));
    RowList shown = mine->open().rows;
    RowList other = theirs->open().rows;
    book(shown, 1, u"Celeste"_s);
    // Cuts the connection from the server's side: velmora.desks gives the backend process that
    // serves the desk, and the store is not told.
    sql(u"SELECT pg_terminate_backend(backend) FROM velmora.desks WHERE id = %1"_s.arg(
        a->session().deskId()));
    book(other, 2, u"Grigio"_s);
    // Committed while the first desk has no connection, so no notification can reach it; the
    // booking has to be found when it connects again.
    QCOMPARE(theirs->save(other, {}).outcome, ListSession::Outcome::Saved);
    // The desk finds out, connects again and takes in what it missed.
    std::optional<ListSession::Update> update;
    for (QDeadlineTimer deadline(20000); !update && !deadline.hasExpired(); QTest::qWait(50))
        update = mine->takeInChanges(shown);
    QVERIFY(update);
    QCOMPARE(personAt(update->rows, 2), u"Grigio"_s);
    // The unsaved booking made before the cut must have survived the reconnection.
    QCOMPARE(personAt(update->rows, 1), u"Celeste"_s);
    // And it hears of the next commit again.
    QSignalSpy told(mine.get(), &ListSession::savedElsewhere);
    book(other, 3, u"Ocra"_s);
    QCOMPARE(theirs->save(other, {}).outcome, ListSession::Outcome::Saved);
    QVERIFY(told.wait(5000));
    // These rows were taken in before the last commit and lack seat 3, so the outcome is Merged
    // and not Saved; the returned rows hold both desks' bookings.
    const ListSession::Saved saved = mine->save(update->rows, {});
    QCOMPARE(saved.outcome, ListSession::Outcome::Merged);
    QCOMPARE(personAt(saved.rows, 1), u"Celeste"_s);
    QCOMPARE(personAt(saved.rows, 3), u"Ocra"_s);
}

void TestServerStore::aStoppedServerKeepsTheRowsAndTheNextSaveGoesThrough()
{
    std::unique_ptr<ServerStore> a = desk();
    const QString path = newEvent(*a, 10);
    std::unique_ptr<ListSession> list = a->open(EventOf(path));
    RowList shown = list->open().rows;
    book(shown, 4, u"Lilla"_s);
    QVERIFY(m_cluster.stop());
    const ListSession::Saved failed = list->save(shown, {});
    QCOMPARE(failed.outcome, ListSession::Outcome::Failed);
    QVERIFY(failed.failure);
    QVERIFY2(Told(*failed.failure).startsWith(u"Attenzione: "_s), qPrintable(Told(*failed.failure)));
    // The message names the address that was tried, which for this cluster is the folder of its
    // socket.
    QVERIFY(Told(*failed.failure).contains(m_cluster.socketFolder()));
    // A failed save must not count the rows as saved, or the window could be closed without a
    // question and the booking lost.
    QVERIFY(list->hasUnsavedChanges(shown));
    QVERIFY(m_cluster.start());
    // The same session is used again without reopening it, so the store has to connect anew by
    // itself. Nobody else wrote meanwhile, hence Saved and not Merged.
    const ListSession::Saved saved = list->save(shown, {});
    QVERIFY2(
        saved.outcome == ListSession::Outcome::Saved,
        qPrintable(QString::number(int(saved.outcome)) + (saved.failure ? Told(*saved.failure) : QString())));
    // Read through a new store, so the booking comes from the server and not from what the first
    // session remembers.
    std::unique_ptr<ServerStore> b = desk();
    std::unique_ptr<ListSession> again = b->open(EventOf(path));
    QCOMPARE(personAt(again->open().rows, 4), u"Lilla"_s);
}

void TestServerStore::anUnreachableServerIsNamed()
{
    std::unique_ptr<ServerStore> dead = desk(PgCluster::FreePort());
    const ListStore::Listing listing = dead->events();
    QVERIFY(!listing.events);
    QVERIFY(listing.failure);
    QCOMPARE(listing.failure->kind, StoreFailure::Kind::Unreachable);
    const QString told = Told(*listing.failure);
    QVERIFY2(
        told.startsWith(u"Attenzione: non è stato possibile collegarsi al server PostgreSQL 127.0.0.1"_s),
        qPrintable(told));
    // Getting a session does not need the server; the failure shows when it is opened. The event
    // need not exist, as the connection fails first.
    std::unique_ptr<ListSession> list = dead->open(EventOf(u"/x/Evento.eve"_s));
    const ListSession::Opened opened = list->open();
    QCOMPARE(opened.status, ListSession::Opened::Status::Unreadable);
    QVERIFY(opened.failure);
}

void TestServerStore::aLockedTableIsToldNotWaitedFor_data()
{
    // Seconds; 0 is no limit of that kind.
    QTest::addColumn<int>("lockTimeout");
    QTest::addColumn<int>("statementTimeout");
    // Each case sets one limit and switches the other off, so it is known which of the two ended
    // the wait.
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
    // Works before the lock is taken, so the refusal that follows can only come from the lock.
    QVERIFY(b.events().events);

    Server::Connection holder;
    QVERIFY(holder.open(ClusterSettings(m_cluster, m_database)));
    QVERIFY(Server::Pg::Exec(holder.pg(), "BEGIN").ok());
    // ACCESS EXCLUSIVE conflicts even with the lock of a plain SELECT. It lasts as long as the
    // transaction, so the holder's connection must stay open until the ROLLBACK.
    QVERIFY(Server::Pg::Exec(holder.pg(), "LOCK TABLE velmora.lists IN ACCESS EXCLUSIVE MODE").ok());
    const ListStore::Listing refused = b.events();
    QVERIFY(!refused.events);
    QVERIFY(refused.failure);
    // Refused and not Unreachable: the server is there and answered, it only gave the statement
    // up.
    QCOMPARE(refused.failure->kind, StoreFailure::Kind::Refused);
    std::unique_ptr<ListSession> list = b.open(EventOf(path));
    const ListSession::Opened blocked = list->open();
    QCOMPARE(blocked.status, ListSession::Opened::Status::Unreadable);
    QVERIFY(blocked.failure);

    QVERIFY(Server::Pg::Exec(holder.pg(), "ROLLBACK").ok());
    // The same store is asked again: a timeout must not leave its connection unusable.
    QVERIFY(b.events().events);
    QCOMPARE(b.open(EventOf(path))->open().status, ListSession::Opened::Status::Loaded);
}

// Needs a database where no seat list was saved yet. Qt Test runs the slots in the order they are
// declared, and no test before this one saves it.
void TestServerStore::theSeatListStartsMissing()
{
    std::unique_ptr<ServerStore> a = desk();
    std::unique_ptr<ListSession> seats = a->open(ListRef::SeatList());
    const ListSession::Opened opened = seats->open();
    QCOMPARE(opened.status, ListSession::Opened::Status::Missing);
    // A list that was never saved gives no rows at all, which is not the same as an empty list.
    QVERIFY(!a->seatListRows().rows);
    const RowList rows(QStringList{Rows::MakeSeatRow(u"A1"_s), Rows::MakeSeatRow(u"A2"_s)});
    QCOMPARE(seats->save(rows, {}).outcome, ListSession::Outcome::Saved);
    const std::optional<RowList> saved = a->seatListRows().rows;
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
    std::unique_ptr<SharedPlan> first = one->plan(EventOf(path));
    std::unique_ptr<SharedPlan> second = two->plan(EventOf(path));
    QCOMPARE(first->load().status, SharedPlan::Status::Missing);
    QCOMPARE(second->load().status, SharedPlan::Status::Missing);
    QCOMPARE(first->save("v1").outcome, SharedPlan::Outcome::Saved);
    // This desk loaded when there was no plan, so v1 is news to it. The save is refused and
    // nothing is written: v1 is still what a fresh load finds.
    QCOMPARE(second->save("v2").outcome, SharedPlan::Outcome::ChangedElsewhere);
    QCOMPARE(two->plan(EventOf(path))->load().bytes, QByteArray("v1"));
    // The refusal also brought this desk up to date, so the same save now goes through and
    // replaces v1.
    QCOMPARE(second->save("v2").outcome, SharedPlan::Outcome::Saved);
    const SharedPlan::Opened read = one->plan(EventOf(path))->load();
    QCOMPARE(read.status, SharedPlan::Status::Loaded);
    QCOMPARE(read.bytes, QByteArray("v2"));
    QCOMPARE(first->save("v3").outcome, SharedPlan::Outcome::ChangedElsewhere);
    // Empty bytes take the plan away. The refusal of v3 just before lets this save through, as it
    // did for the other desk.
    QCOMPARE(first->save({}).outcome, SharedPlan::Outcome::Saved);
    QCOMPARE(two->plan(EventOf(path))->load().status, SharedPlan::Status::Missing);
    // Taken away and made again: the desk that loaded before is still told.
    QCOMPARE(second->save("v4").outcome, SharedPlan::Outcome::ChangedElsewhere);

    std::unique_ptr<SharedPlan> seats = one->plan(ListRef::SeatList());
    seats->load();
    QCOMPARE(seats->save("posti").outcome, SharedPlan::Outcome::Saved);
    QCOMPARE(two->plan(ListRef::SeatList())->load().bytes, QByteArray("posti"));
    // Saving a plan must not add a second seat list. The count is 1 whether the list was saved by
    // an earlier test or only its plan was.
    QCOMPARE(sql(u"SELECT count(*) FROM velmora.lists WHERE kind = 0"_s), u"1"_s);

    QCOMPARE(DeleteEvent(*one, path, nullptr), ListStore::Deleted::Deleted);
    QCOMPARE(sql(u"SELECT count(*) FROM velmora.plans p JOIN velmora.lists l ON l.id = p.list_id WHERE l.kind = 1"_s),
             u"0"_s);
    // The desk still holds a plan of the deleted event. Saving it must fail and name the missing
    // event, not bring the event back.
    const SharedPlan::Result gone = second->save("v5");
    QCOMPARE(gone.outcome, SharedPlan::Outcome::Failed);
    QVERIFY(gone.failure);
    QCOMPARE(gone.failure->kind, StoreFailure::Kind::MissingEvent);
}

// A core application without windows is enough, but the event loop is needed: signals between
// desks are awaited with wait() and qWait().
QTEST_GUILESS_MAIN(TestServerStore)
#include "tst_store.moc"
