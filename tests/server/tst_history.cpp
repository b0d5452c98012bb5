/*
 * Checks how the save history of a list is kept in PostgreSQL, against a cluster started for the
 * run. Most cases follow one path: rows before and after a save go through History::Derive, the
 * entries are appended inside a transaction, and a Reader must give them back equal. initTestCase
 * has to come first, since it opens the shared connection and prepares the schema the helpers
 * write to. Cases that use the event Gita make it anew, so entries left by one do not count in the
 * next. The rights of a desk are tried in a database of their own, and the transfer goes from
 * folder to server and back to a second folder.
 */
#include "ServerTestSupport.h"
#include "app/ServerLoader.h"

#include "core/history/FolderHistory.h"
#include "core/history/FolderHistoryReader.h"
#include "core/history/HistoryRecords.h"
#include "core/history/SaveEntries.h"
#include "core/rows/Rows.h"
#include "server/Pg.h"
#include "server/ServerHistory.h"
#include "server/ServerLists.h"
#include "server/ServerSchema.h"
#include "server/ServerTransfer.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using History::Operation;
using RowMerge::Identity;

// The history of a list on the server: entries written with the save's
// transaction and only then, desks adding and reading them and never
// changing or removing one, and the transfer commands carrying them both
// ways between a folder and the server.
class TestServerHistory : public QObject {
    Q_OBJECT

private:
    // One cluster serves every case. Roles belong to the cluster and not to a database, so those
    // created by the rights case exist beside this database too.
    PgCluster m_cluster;
    const QString m_database = u"velmora"_s;
    // Opened once in initTestCase. event() works on it, and so does append() unless it is given
    // another connection.
    Server::Connection m_connection;

    // The event's id, made anew with rows.
    qint64 event(const QString& name, const QStringList& rows)
    {
        // The outcome of the deletion is not looked at, because the first call finds no such
        // event. On later calls it is what clears the old history, so a Reader counts from zero. A
        // failure to create or write ends the whole run through qFatal: QVERIFY cannot be used in
        // a function that returns a value.
        Server::Lists lists(m_connection);
        StoreFailure failure;
        lists.deleteEvent(name, &failure);
        if (lists.createEvent(name, &failure) != Server::Lists::Created::Created ||
            !lists.write(ListRef::Event(name), RowList(rows), &failure))
            qFatal("cannot make %s", qPrintable(name));
        return lists.load(ListRef::Event(name), &failure)->id;
    }

    // A save's entries appended as the session appends them, committed or not.
    bool append(qint64 listId, qint64 version, const History::SaveStamp& stamp,
                const std::vector<History::Entry>& entries, bool commit, Server::Connection* on = nullptr)
    {
        // The rights case passes the desk's own connection here, since the shared one has another
        // role and another database.
        PGconn* pg = (on ? on : &m_connection)->pg();
        // Unless commit() is reached, the transaction is rolled back as it goes out of scope, and
        // the entries go with it. begun() is tested before Append, so nothing is written outside a
        // transaction.
        Server::Pg::Transaction transaction(pg);
        QString reason;
        if (!transaction.begun(&reason) ||
            !Server::History::Append(pg, listId, false, version, stamp, entries, &reason)) {
            qWarning("%s", qPrintable(reason));
            return false;
        }
        // With commit false this answers true without storing anything: true then means only that
        // Append succeeded.
        return !commit || transaction.commit(&reason);
    }

    static History::SaveStamp stamp(const QString& host)
    {
        // Host first, then login. Only the host differs between calls, which is how the cases tell
        // one save from another.
        return History::NewStamp({host, u"mario"_s}, u"Gita.eve"_s);
    }

private slots:
    void initTestCase()
    {
        START_CLUSTER(m_cluster, m_database);
        StoreFailure failure;
        QVERIFY2(m_connection.open(ClusterSettings(m_cluster, m_database), &failure),
                 qPrintable(Told(failure)));
        QVERIFY2(Server::Schema::Prepare(m_connection, &failure), qPrintable(Told(failure)));
        // A lower bound, not an exact figure, so a later schema version does not break the test.
        QVERIFY(Server::Schema::LatestVersion() >= 4);
    }

    void aSaveLeavesItsEntries_data()
    {
        // base is the list before the save and shown the list after it. The operation travels as
        // an int and is cast back to Operation in the test.
        QTest::addColumn<QStringList>("base");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("operation");
        // Trimmed here as a row of base, while the booked rows in shown stay as MakeBookingRow
        // gives them, so Derive meets both forms.
        const QString rossi = Rows::Trim(Rows::MakeBookingRow(u"Posto 2"_s, u"Rossi"_s, u"02"_s));
        QTest::newRow("booked") << QStringList{u"Posto 1"_s, u"Posto 2"_s}
                                << QStringList{u"Posto 1"_s,
                                               Rows::MakeBookingRow(u"Posto 2"_s, u"Rossi"_s, u"02"_s)}
                                << int(Operation::None);
        QTest::newRow("rebooked") << QStringList{rossi}
                                  << QStringList{Rows::MakeBookingRow(u"Posto 2"_s, u"Bianchi"_s, {})}
                                  << int(Operation::None);
        QTest::newRow("cancelled") << QStringList{rossi} << QStringList{u"Posto 2"_s} << int(Operation::None);
        // Three rows before and three after, so the length gives nothing away: Posto 3 stays but
        // moves from position 2 to 1, counting from 0, and Posto 4 takes the last place.
        QTest::newRow("renamed, added and deleted")
            << QStringList{u"Posto 1"_s, u"Posto 2"_s, u"Posto 3"_s}
            << QStringList{u"Palco"_s, u"Posto 3"_s, Rows::MakeSeatRow(u"Posto 4"_s)} << int(Operation::None);
        QTest::newRow("cleared") << QStringList{u"Posto 1"_s, rossi} << QStringList{}
                                 << int(Operation::Clear);
        QTest::newRow("imported") << QStringList{rossi} << QStringList{u"Posto 2"_s, u"Posto 3"_s}
                                  << int(Operation::Import);
        // The first letter, U+0141, has no code in Windows-1252, yet the entry must come back
        // equal to the one derived.
        QTest::newRow("outside the code page")
            << QStringList{u"Posto 1"_s}
            << QStringList{Rows::MakeBookingRow(u"Posto 1"_s, u"\u0141ukasz"_s, {})} << int(Operation::None);
    }

    void aSaveLeavesItsEntries()
    {
        QFETCH(QStringList, base);
        QFETCH(QStringList, shown);
        QFETCH(int, operation);
        // Only base is written to the list. The rows in shown reach the server inside the entries
        // alone.
        const qint64 id = event(u"Gita"_s, base);
        const std::vector<History::Entry> entries =
            History::Derive(RowList(base), RowList(shown), Identity::SeatField, Operation(operation));
        // Without this an empty result would pass the count and skip the loop, and entries.back()
        // further down would have no element to refer to.
        QVERIFY(!entries.empty());
        const History::SaveStamp saved = stamp(u"CASSA"_s);
        QVERIFY(append(id, 2, saved, entries, true));
        Server::History::Reader reader(m_connection, ListRef::Event(u"Gita"_s), false);
        QCOMPARE(reader.count(), qsizetype(entries.size()));
        // Within one save the reader keeps the order of Derive, so index k is the same entry on
        // both sides.
        for (size_t k = 0; k < entries.size(); ++k) {
            const std::optional<History::Item> item = reader.at(qsizetype(k));
            QVERIFY(item);
            QVERIFY(item->entry == entries[k]); // the rows byte for byte, positions and all
            QVERIFY(item->save == saved);
        }
        // The table says it in columns a person can read too.
        QString output;
        // The highest id is the row inserted last, which is the last entry derived. psql is a
        // session of its own and sees committed rows only.
        QVERIFY(m_cluster.psql(m_database,
                               u"SELECT host || ' ' || login || ' ' || kind FROM velmora.history ORDER BY id "
                               "DESC LIMIT 1"_s,
                               &output));
        QCOMPARE(output.trimmed(), u"CASSA mario %1"_s.arg(int(entries.back().kind)));
    }

    // Killed before the commit, nothing; after it, everything.
    void onlyACommittedSaveLeavesEntries()
    {
        const qint64 id = event(u"Gita"_s, {u"Posto 1"_s});
        const RowList base(QStringList{u"Posto 1"_s});
        const RowList shown(QStringList{Rows::MakeBookingRow(u"Posto 1"_s, u"Rossi"_s, {})});
        const std::vector<History::Entry> entries = History::Derive(base, shown, Identity::SeatField);
        Server::Connection desk;
        StoreFailure failure;
        // A connection of its own, so that closing it midway leaves the shared one working for the
        // checks that follow.
        QVERIFY(desk.open(ClusterSettings(m_cluster, m_database), &failure));
        {
            Server::Pg::Transaction transaction(desk.pg());
            QString reason;
            QVERIFY(transaction.begun(&reason));
            QVERIFY(Server::History::Append(desk.pg(), id, false, 2, stamp(u"A"_s), entries, &reason));
            desk.close(); // the desk gone before its commit
        }
        Server::History::Reader reader(m_connection, ListRef::Event(u"Gita"_s), false);
        QCOMPARE(reader.count(), 0);
        QVERIFY(append(id, 2, stamp(u"B"_s), entries, false)); // rolled back
        // The same reader is kept through the next steps: a rolled back save must not look like a
        // change to it, and a committed one must show as an addition.
        QCOMPARE(reader.refresh().changed, false);
        QVERIFY(append(id, 2, stamp(u"C"_s), entries, true));
        const History::Reader::Change change = reader.refresh();
        QVERIFY(change.onlyAdded);
        QCOMPARE(reader.count(), 1);
        QCOMPARE(reader.at(0)->save.host, u"C"_s);
        // Newest first by the order of the saves, whatever the desks' clocks.
        History::SaveStamp early = stamp(u"D"_s);
        // A year of milliseconds is 31,536,000,000, beyond a 32-bit int, hence the LL. The save is
        // stamped a year before C but has version 3 against 2, and must still come first.
        early.utcMilliseconds -= 86400000LL * 365;
        QVERIFY(append(id, 3, early, entries, true));
        reader.refresh();
        QCOMPARE(reader.at(0)->save.host, u"D"_s);
        // The entries of C and D both book Rossi, so the lower-case search finds two: case does
        // not matter.
        QCOMPARE(reader.matching(u"rossi"_s).size(), size_t(2));
        QCOMPARE(reader.matching(u"Bianchi"_s).size(), size_t(0));
    }

    // The least-privilege desk of the README's setup adds and reads entries,
    // and may neither change nor remove one; deleting its event takes them.
    void desksMayAddAndReadButNeverChangeOrRemove()
    {
        const QString database = u"roles"_s;
        // PostgreSQL lets every role connect to a new database by default. The REVOKE takes that
        // away, and the two roles get it back by name.
        QVERIFY(m_cluster.psql(u"postgres"_s,
                               u"CREATE ROLE velmora_owner LOGIN;"
                               "CREATE ROLE velmora_desk LOGIN;"
                               "CREATE DATABASE roles;"
                               "REVOKE ALL ON DATABASE roles FROM PUBLIC;"
                               "GRANT CONNECT ON DATABASE roles TO velmora_owner, velmora_desk;"_s));
        // Default privileges reach only tables created afterwards by the named role, so this must
        // run before the owner prepares the schema. They give the desk UPDATE and DELETE on each
        // new table, so the refusals checked below depend on the schema holding the history
        // tighter.
        QVERIFY(m_cluster.psql(database, u"REVOKE ALL ON SCHEMA public FROM PUBLIC;"
                                         "CREATE SCHEMA velmora AUTHORIZATION velmora_owner;"
                                         "GRANT USAGE ON SCHEMA velmora TO velmora_desk;"
                                         "ALTER DEFAULT PRIVILEGES FOR ROLE velmora_owner IN SCHEMA velmora"
                                         " GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO velmora_desk;"
                                         "ALTER DEFAULT PRIVILEGES FOR ROLE velmora_owner IN SCHEMA velmora"
                                         " GRANT USAGE ON SEQUENCES TO velmora_desk;"_s));
        StoreFailure failure;
        Server::Connection owner;
        QVERIFY(owner.open(ClusterSettings(m_cluster, database, u"velmora_owner"_s), &failure));
        QVERIFY2(Server::Schema::Prepare(owner, &failure), qPrintable(Told(failure)));
        Server::Connection desk;
        QVERIFY(desk.open(ClusterSettings(m_cluster, database, u"velmora_desk"_s), &failure));
        // The desk has USAGE on the schema but may create nothing in it, so Prepare must succeed
        // on a schema already up to date without making any object.
        QVERIFY2(Server::Schema::Prepare(desk, &failure), qPrintable(Told(failure)));

        Server::Lists lists(desk);
        QCOMPARE(lists.createEvent(u"Festa"_s, &failure), Server::Lists::Created::Created);
        const qint64 id = lists.load(ListRef::Event(u"Festa"_s), &failure)->id;
        const RowList base(QStringList{u"A1"_s});
        const RowList shown(QStringList{Rows::MakeBookingRow(u"A1"_s, u"Rossi"_s, {})});
        QVERIFY(
            append(id, 2, stamp(u"CASSA"_s), History::Derive(base, shown, Identity::SeatField), true, &desk));
        Server::History::Reader reader(desk, ListRef::Event(u"Festa"_s), false);
        QCOMPARE(reader.count(), 1);

        // The UPDATE with WHERE false touches no row, so a guard that acts row by row would let it
        // through. ALTER and DROP need ownership of the table.
        const char* refused[] = {
            "UPDATE velmora.history SET host = 'altro'",
            "UPDATE velmora.history SET entry = entry WHERE false",
            "DELETE FROM velmora.history",
            "TRUNCATE velmora.history",
            "ALTER TABLE velmora.history DISABLE TRIGGER ALL",
            "DROP TABLE velmora.history",
        };
        // Each statement runs outside an explicit transaction, so the failure of one does not
        // abort the next.
        for (const char* statement : refused) {
            const Server::Pg::Result result = Server::Pg::Exec(desk.pg(), statement);
            QVERIFY2(!result.ok(), statement);
            // 42501 is the SQLSTATE for insufficient privilege. Checking it keeps a misspelt
            // statement or a missing table from passing as a refusal.
            QVERIFY2(result.sqlState() == Server::Pg::InsufficientPrivilege || result.sqlState() == "42501",
                     qPrintable(u"%1: %2"_s.arg(QString::fromLatin1(statement), result.message())));
        }
        QCOMPARE(Server::History::Reader(desk, ListRef::Event(u"Festa"_s), false).count(), 1);
        // The event deleted by a desk takes its history.
        QCOMPARE(lists.deleteEvent(u"Festa"_s, &failure), Server::Lists::Deleted::Deleted);
        QString left;
        // Counted over the whole table: Festa is the only event here that had entries, so zero
        // means none was left behind.
        QVERIFY(m_cluster.psql(database, u"SELECT count(*) FROM velmora.history"_s, &left));
        QCOMPARE(left.trimmed(), u"0"_s);
    }

    // --server-import takes a folder's history with its list, in the same
    // transaction; --server-export writes it back beside the file.
    void theTransferCarriesTheHistoryBothWays()
    {
        QTemporaryDir source;
        const QString path = source.filePath(u"Concerto.eve"_s);
        QStringList rows{u"Posto 1"_s, u"Posto 2"_s, u"Posto 3"_s};
        QVERIFY(Rows::SaveRows(path, rows));
        // The order of a folder save: begin() records the entries before the file is written,
        // landed() confirms them after. base is read from the file each time, so every save builds
        // on the one before. seat counts from 0 and the name from 1: seat 1 is Posto 2.
        const auto save = [&](const QString& host, int seat, const QString& person) {
            const RowList base = *Rows::LoadRows(path);
            RowList shown = base;
            shown.select(seat);
            shown.replaceSelected(Rows::MakeBookingRow(u"Posto %1"_s.arg(seat + 1), person, {}));
            History::FolderLog log(path, {host, u"utente"_s});
            const History::FolderLog::Pending pending =
                log.begin(base, shown, History::Derive(base, shown, Identity::SeatField));
            QVERIFY(pending.recorded);
            QVERIFY(Rows::SaveRows(path, shown));
            QVERIFY(log.landed(pending));
        };
        save(u"A"_s, 0, u"Rossi"_s);
        save(u"B"_s, 1, u"Bianchi"_s);
        // Seat 0 again, so this entry replaces Rossi with Verdi. Each of the three saves changes
        // one row, which gives the three entries counted below.
        save(u"A"_s, 0, u"Verdi"_s);
        History::FolderReader before(path, false);
        QCOMPARE(before.count(), 3);

        QStringList lines;
        const auto progress = [&lines](const QString& line) { lines << line; };
        const Server::Transfer::Summary imported =
            Server::Transfer::Import(m_connection, source.path(), progress, ServerLoader::TransferWords());
        QCOMPARE(imported.failed, 0);
        QVERIFY2(lines.contains(u"Importata la cronologia di Concerto.eve: 3 voci."_s),
                 qPrintable(lines.join(u'\n')));
        Server::History::Reader onServer(m_connection, ListRef::Event(u"Concerto"_s), false);
        QCOMPARE(onServer.count(), 3);
        // Both readers give the newest first, so the same index is the same save. Id, host and
        // time must be those of the folder, not made anew by the import.
        for (qsizetype k = 0; k < 3; ++k) {
            QVERIFY(onServer.at(k)->entry == before.at(k)->entry);
            QCOMPARE(onServer.at(k)->save.id, before.at(k)->save.id);
            QCOMPARE(onServer.at(k)->save.host, before.at(k)->save.host);
            QCOMPARE(onServer.at(k)->save.utcMilliseconds, before.at(k)->save.utcMilliseconds);
        }

        // A save on the server after the import comes after the imported saves.
        Server::Lists lists(m_connection);
        StoreFailure failure;
        const std::optional<Server::Snapshot> snapshot =
            lists.load(ListRef::Event(u"Concerto"_s), &failure);
        QVERIFY(snapshot);
        // The first two rows are taken over unchanged, so Derive finds one difference and the
        // history grows from 3 entries to 4.
        const RowList shown(QStringList{snapshot->rows.at(0), snapshot->rows.at(1),
                                        Rows::MakeBookingRow(u"Posto 3"_s, u"Neri"_s, {})});
        // The version after the one loaded places this save above the imported ones in the
        // reader's order.
        QVERIFY(append(snapshot->id, snapshot->version + 1, stamp(u"SERVER"_s),
                       History::Derive(snapshot->rows, shown, Identity::SeatField), true));
        // append() stores only entries. The rows are written as well, so that the exported file
        // agrees with its newest entry.
        QVERIFY(lists.write(ListRef::Event(u"Concerto"_s), shown, &failure));

        // What the window reads, over a connection of its own.
        const std::unique_ptr<History::Reader> window = Server::History::OpenReader(
            ClusterSettings(m_cluster, m_database), ListRef::Event(u"Concerto"_s), false);
        QCOMPARE(window->count(), 4);
        QCOMPARE(window->at(0)->save.host, u"SERVER"_s);
        QVERIFY(window->damage().isEmpty());

        QTemporaryDir target;
        // Emptied so that the message looked for below can only come from the export.
        lines.clear();
        const Server::Transfer::Summary exported =
            Server::Transfer::Export(m_connection, target.path(), progress, ServerLoader::TransferWords());
        QCOMPARE(exported.failed, 0);
        QVERIFY2(lines.contains(u"Esportata la cronologia di Concerto.eve: 4 voci."_s),
                 qPrintable(lines.join(u'\n')));
        History::FolderReader after(target.filePath(u"Concerto.eve"_s), false);
        QCOMPARE(after.count(), 4);
        QVERIFY(after.damage().isEmpty());
        QCOMPARE(after.at(0)->save.host, u"SERVER"_s);
        // Shifted by one, because the server's own save now stands at 0: after.at(1) is
        // before.at(0), and after.at(3) is before.at(2).
        for (qsizetype k = 1; k < 4; ++k) {
            QVERIFY(after.at(k)->entry == before.at(k - 1)->entry);
            QCOMPARE(after.at(k)->save.id, before.at(k - 1)->save.id);
        }
        // Saved in the exported folder, its history goes on from there.
        const RowList loaded = *Rows::LoadRows(target.filePath(u"Concerto.eve"_s));
        RowList changed = loaded;
        changed.select(1);
        // Index 1 is Posto 2, booked for Bianchi; the bare seat name cancels the booking.
        changed.replaceSelected(u"Posto 2"_s);
        History::FolderLog log(target.filePath(u"Concerto.eve"_s), {u"C"_s, u"utente"_s});
        const History::FolderLog::Pending pending =
            log.begin(loaded, changed, History::Derive(loaded, changed, Identity::SeatField));
        // begin() alone is enough, with no file written and no landed(): the new stamp must
        // already name the newest exported save as its parent.
        QCOMPARE(pending.stamp.parent, after.at(0)->save.id);
    }
};

QTEST_GUILESS_MAIN(TestServerHistory)
#include "tst_history.moc"
