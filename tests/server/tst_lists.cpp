/*
 * Checks how lists of rows are kept on a PostgreSQL server, against a cluster started for the run.
 * The slots drive Server::Lists through one open connection, then look at the outcome from two
 * other sides: SQL run through psql, which shows what reached the tables, and the same rows saved
 * to and loaded from a file, which supplies the expected bytes. One database serves nearly all the
 * slots and is not emptied between them, so events made by one are still there for the next. Slots
 * with a _data partner run once for each row of its table.
 */
#include "ServerTestSupport.h"

#include "core/files/Cp1252.h"
#include "core/rows/Rows.h"
#include "kit/FileNotices.h"
#include "server/Pg.h"
#include "server/RowKeys.h"
#include "server/ServerLists.h"
#include "server/ServerSchema.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>

using Server::Lists;

// QTest::addColumn and QFETCH carry values in a QVariant, which needs these types declared as
// metatypes. The macro has to stand outside any namespace and ahead of the first use.
Q_DECLARE_METATYPE(ListKind)
Q_DECLARE_METATYPE(Lists::Created)

namespace {

// Round trips are compared by these raw bytes rather than by decoded text, so a difference that
// decoding would hide still fails the test.
QList<QByteArray> bytesOf(const RowList& rows)
{
    QList<QByteArray> bytes;
    for (int i = 0; i < rows.count(); ++i)
        bytes.append(rows.bytesAt(i).toByteArray());
    return bytes;
}

// Gives an SQL literal: the bytes "A1" become '\x4131'::bytea. Only hex digits come from the
// input, so quotes, NULs and line ends need no escaping on their way into a statement.
QString hex(const QByteArray& bytes)
{
    return QStringLiteral("'\\x%1'::bytea").arg(QString::fromLatin1(bytes.toHex()));
}

QByteArray highBytes()
{
    QByteArray bytes;
    // The counter is an int because an unsigned char would wrap from 0xFF to 0 and the loop would
    // not end. The result holds 128 bytes.
    for (int b = 0x80; b <= 0xFF; ++b)
        bytes.append(char(b));
    return bytes;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and that order matters here:
// eventsSortedAndDeleted expects the events createEvent left behind. A new slot that creates
// events ahead of it changes the list it compares with.
class TestServerLists : public QObject {
    Q_OBJECT

private:
    // Declared before the connection so that it is destroyed after it: members go in reverse
    // order.
    PgCluster m_cluster;
    const QString m_database = QStringLiteral("velmora");
    Server::Connection m_connection;
    QTemporaryDir m_dir;

    // Runs a statement through psql rather than through m_connection, so it sees what Lists has
    // committed. The output is trimmed of psql's closing line end, which lets callers compare with
    // a bare value such as "0".
    QString sql(const QString& text)
    {
        QString output;
        // QVERIFY returns from its function without a value, so it cannot be used in one that
        // returns a QString. A failed statement ends the whole test program instead.
        if (!m_cluster.psql(m_database, text, &output))
            qFatal("psql failed: %s", qPrintable(output));
        return output.trimmed();
    }

    // The rows of a file holding exactly bytes, as the program loads it.
    std::optional<QList<QByteArray>> loadedFromFile(const QByteArray& bytes, FileStore::ReadFailure* error)
    {
        const QString path = m_dir.filePath(QStringLiteral("rows.lst"));
        // Each call uses the same path, so the file of an earlier call is taken away before the
        // new bytes are written.
        QFile::remove(path);
        WriteFile(path, bytes);
        const std::optional<RowList> rows = Rows::LoadRows(path, error);
        if (!rows)
            return std::nullopt;
        return bytesOf(*rows);
    }

private slots:
    void initTestCase()
    {
        START_CLUSTER(m_cluster, m_database);
        StoreFailure failure;
        // A failed check in initTestCase keeps Qt Test from running the other slots, so they may
        // take an open connection and a prepared schema for granted.
        QVERIFY2(m_connection.open(ClusterSettings(m_cluster, m_database), &failure),
                 qPrintable(Told(failure)));
        QVERIFY2(Server::Schema::Prepare(m_connection, &failure), qPrintable(Told(failure)));
    }

    // The three list columns run in parallel: entry i of seats and of occurrences is the key
    // expected for entry i of rows. Occurrences count from 1 within equal seats.
    void rowKeys_data()
    {
        QTest::addColumn<ListKind>("kind");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("seats");
        QTest::addColumn<QList<int>>("occurrences");
        const QString booked =
            Rows::MakeBookingRow(QStringLiteral("A1"), QStringLiteral("Rossi"), QStringLiteral("06 1"));
        // Same seat as the booked row but no person, so the two differ as rows and agree only in
        // their seat.
        const QString free = Rows::MakeBookingRow(QStringLiteral("A1"), QString(), QString());
        // The seats read A1, A2, A1, so the third row is the second A1 and the occurrences are 1,
        // 1, 2. The booking itself plays no part in the key.
        QTest::newRow("event rows by their seat field")
            << ListKind::Event
            << QStringList{booked, Rows::MakeBookingRow(QStringLiteral("A2"), QString(), QString()), free}
            << QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A1")}
            << QList<int>{1, 1, 2};
        // Sixty and fifty-five characters both shrink to the same fifty, so two different rows
        // share a seat and only the occurrence, 1 and 2, parts them.
        QTest::newRow("seat field cut at fifty characters")
            << ListKind::Event << QStringList{QString(60, QLatin1Char('x')), QString(55, QLatin1Char('x'))}
            << QStringList{QString(50, QLatin1Char('x')), QString(50, QLatin1Char('x'))} << QList<int>{1, 2};
        // The same long rows in a seat list keep their full length, stay different, and so are
        // each a first occurrence. An empty row has a key too, with an empty seat.
        QTest::newRow("seat list rows whole")
            << ListKind::SeatList
            << QStringList{QString(60, QLatin1Char('x')), QString(55, QLatin1Char('x')), QString()}
            << QStringList{QString(60, QLatin1Char('x')), QString(55, QLatin1Char('x')), QString()}
            << QList<int>{1, 1, 1};
        QTest::newRow("blank rows repeat")
            << ListKind::Event << QStringList{QString(), QString(), QStringLiteral("B")}
            << QStringList{QString(), QString(), QStringLiteral("B")} << QList<int>{1, 2, 1};
        // Seats are matched exactly, unlike event names, which createEvent treats as equal
        // whatever their letter case.
        QTest::newRow("letter case tells seats apart")
            << ListKind::SeatList << QStringList{QStringLiteral("a1"), QStringLiteral("A1")}
            << QStringList{QStringLiteral("a1"), QStringLiteral("A1")} << QList<int>{1, 1};
    }

    void rowKeys()
    {
        QFETCH(ListKind, kind);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, seats);
        QFETCH(QList<int>, occurrences);
        const RowList list(rows);
        const std::vector<Server::RowKey> keys = Server::RowKeys(kind, list);
        // Checked before the loop, which indexes keys by the positions of rows without a bounds
        // check of its own.
        QCOMPARE(int(keys.size()), rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            // Keys hold the seat as bytes in code page 1252, hence the decoding before it is
            // compared with text.
            QCOMPARE(Cp1252::Decode(keys[size_t(i)].seat.toByteArray()), seats[i]);
            QCOMPARE(keys[size_t(i)].occurrence, occurrences[i]);
        }
    }

    // The rows depend on each other through the database: "same name" gets AlreadyUsed only
    // because "new" has already made Festa. Run alone, it would create the event and fail.
    void createEvent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Lists::Created>("result");
        QTest::newRow("new") << QStringLiteral("Festa") << Lists::Created::Created;
        QTest::newRow("same name") << QStringLiteral("Festa") << Lists::Created::AlreadyUsed;
        QTest::newRow("other letter case") << QStringLiteral("fESTA") << Lists::Created::AlreadyUsed;
        // This pair shows that letter case is ignored beyond ASCII as well: à and À count as the
        // same letter.
        QTest::newRow("accented") << QStringLiteral("Città") << Lists::Created::Created;
        QTest::newRow("accented in capitals") << QStringLiteral("CITTÀ") << Lists::Created::AlreadyUsed;
        // Windows reserves names such as CON and LPT1 for devices, in any letter case and even
        // with an extension.
        QTest::newRow("device name") << QStringLiteral("con") << Lists::Created::Refused;
        QTest::newRow("device name with extension") << QStringLiteral("LPT1.txt") << Lists::Created::Refused;
        QTest::newRow("side file name") << QStringLiteral(".~vlm-1234") << Lists::Created::Refused;
        QTest::newRow("separator") << QStringLiteral("a/b") << Lists::Created::Refused;
        QTest::newRow("vertical bar") << QStringLiteral("a|b") << Lists::Created::Refused;
        QTest::newRow("dot dot") << QStringLiteral("..") << Lists::Created::Refused;
        QTest::newRow("empty") << QString() << Lists::Created::Refused;
        QTest::newRow("too long for a file") << QString(252, QLatin1Char('e')) << Lists::Created::Refused;
        // The name has to be stored as plain text. Later slots bear this out: the event list must
        // show it letter for letter, and velmora.rows must still exist to be queried.
        QTest::newRow("quote and SQL")
            << QStringLiteral("x'); DROP TABLE velmora.rows; --") << Lists::Created::Created;
    }

    void createEvent()
    {
        QFETCH(QString, name);
        QFETCH(Lists::Created, result);
        Lists lists(m_connection);
        StoreFailure failure;
        QCOMPARE(lists.createEvent(name, &failure), result);
        // A refused or already used name is an ordinary answer, not a server failure, so no server
        // message may be set for any of the three results.
        QVERIFY2(failure.server.isEmpty(), qPrintable(Told(failure)));
        // After AlreadyUsed the name is present, but perhaps in the letter case of the first
        // creation: fESTA is found as Festa. Only a refusal leaves nothing behind.
        QCOMPARE(lists.events()->contains(name, Qt::CaseInsensitive), result != Lists::Created::Refused);
    }

    void eventsSortedAndDeleted()
    {
        Lists lists(m_connection);
        for (const QString& name : {QStringLiteral("beta"), QStringLiteral("Alfa"),
                                    QStringLiteral("alfabeto"), QStringLiteral("Zeta")})
            QCOMPARE(lists.createEvent(name), Lists::Created::Created);
        // Città, Festa and the name with the quote come from createEvent. The order ignores letter
        // case; a plain comparison of character codes would put Zeta ahead of alfabeto and beta.
        const QStringList expected{
            QStringLiteral("Alfa"),  QStringLiteral("alfabeto"),
            QStringLiteral("beta"),  QStringLiteral("Città"),
            QStringLiteral("Festa"), QStringLiteral("x'); DROP TABLE velmora.rows; --"),
            QStringLiteral("Zeta")};
        QCOMPARE(*lists.events(), expected);

        // Gives the event a row, so that deleting it has something to take along.
        QVERIFY(
            lists.write(ListRef::Event(QStringLiteral("beta")), RowList(QStringList{QStringLiteral("B1")})));
        QCOMPARE(lists.deleteEvent(QStringLiteral("BETA")), Lists::Deleted::Deleted);
        // A second deletion is told apart from a first one and is not a failure.
        QCOMPARE(lists.deleteEvent(QStringLiteral("beta")), Lists::Deleted::AlreadyGone);
        QVERIFY(!lists.events()->contains(QStringLiteral("beta")));
        // Counts rows whose list no longer exists, over the whole table and not just for beta.
        // Zero means the deletion left no orphans.
        QCOMPARE(sql(QStringLiteral(
                     "SELECT count(*) FROM velmora.rows r LEFT JOIN velmora.lists l ON l.id = r.list_id"
                     " WHERE l.id IS NULL")),
                 QStringLiteral("0"));
    }

    void missingLists()
    {
        Lists lists(m_connection);
        StoreFailure failure;
        QVERIFY(!lists.load(ListRef::Event(QStringLiteral("Assente")), &failure));
        // Only the start is compared, because the text goes on with the server's address, which
        // changes with the cluster.
        QVERIFY2(Told(failure).startsWith(
                     QStringLiteral("Attenzione: l'evento Assente non è sul server PostgreSQL ")),
                 qPrintable(Told(failure)));
        QVERIFY(!lists.write(ListRef::Event(QStringLiteral("Assente")),
                             RowList(QStringList{QStringLiteral("A")}), &failure));
        // The refused write must not have created the event as a side effect.
        QVERIFY(!lists.events()->contains(QStringLiteral("Assente")));

        // A database of its own guarantees that no seat list was ever written there, whatever
        // other slots do in the shared one.
        QVERIFY(m_cluster.createDatabase(QStringLiteral("no_seats")));
        Server::Connection other;
        QVERIFY(other.open(ClusterSettings(m_cluster, QStringLiteral("no_seats")), &failure));
        QVERIFY(Server::Schema::Prepare(other, &failure));
        // Unlike an event, a seat list nobody has saved is not an error: it loads as an empty list
        // at version 0.
        const std::optional<Server::Snapshot> seats = Lists(other).load(ListRef::SeatList(), &failure);
        QVERIFY2(seats, qPrintable(Told(failure)));
        QVERIFY(seats->rows.isEmpty());
        QCOMPARE(seats->version, 0);
    }

    // A list written and read back is the list a save to a file and a load
    // from it give.
    void rowsRoundTrip_data()
    {
        // There is no column for the expected rows: rowsRoundTrip works them out by sending the
        // same rows through a file.
        QTest::addColumn<ListKind>("kind");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("empty event") << ListKind::Event << QStringList();
        QTest::newRow("empty seat list") << ListKind::SeatList << QStringList();
        QTest::newRow("seat list") << ListKind::SeatList
                                   << QStringList{Rows::MakeSeatRow(QStringLiteral("A1")),
                                                  Rows::MakeSeatRow(QStringLiteral("A2"))};
        QTest::newRow("bookings")
            << ListKind::Event
            << QStringList{Rows::MakeBookingRow(QStringLiteral("A1"), QStringLiteral("Rossi Maria"),
                                                QStringLiteral("06 123")),
                           Rows::MakeBookingRow(QStringLiteral("A2"), QString(), QString()),
                           Rows::MakeBookingRow(QStringLiteral("A1"), QStringLiteral("Bianchi"), QString())};
        // Covers the whole upper half of the code page, including the five bytes (0x81, 0x8D,
        // 0x8F, 0x90, 0x9D) to which Windows-1252 assigns no character.
        QTest::newRow("bytes 0x80-0xFF")
            << ListKind::Event << QStringList{Cp1252::Decode(highBytes()), QStringLiteral("Perché è così")};
        // Neither the omega nor the emoji, a surrogate pair in a QString, exists in code page
        // 1252. Whatever the file makes of them, the server must make the same.
        QTest::newRow("character outside the code page")
            << ListKind::Event << QStringList{QStringLiteral("Ωmega \U0001F600 posto")};
        QTest::newRow("blank rows between")
            << ListKind::SeatList << QStringList{QStringLiteral("A"), QString(), QString(), QStringLiteral("B")};
        // The mark opens the first row, so it also opens the saved file. The literal is in two
        // pieces because A and 1 are hex digits and would otherwise be read as part of the \xBF
        // escape.
        QTest::newRow("row like a byte-order mark") << ListKind::SeatList
                                                    << QStringList{Cp1252::Decode(QByteArray("\xEF\xBB\xBF"
                                                                                             "A1"))};
        QTest::newRow("over-long seat list row")
            << ListKind::SeatList << QStringList{QString(10000, QLatin1Char('s')), QStringLiteral("x")};
    }

    void rowsRoundTrip()
    {
        QFETCH(ListKind, kind);
        QFETCH(QStringList, rows);
        // The data tag makes the name different for each row of the table, so createEvent below
        // can expect Created each time.
        const QString name = QStringLiteral("Giro %1").arg(QString::fromLatin1(QTest::currentDataTag()));
        const ListRef list = kind == ListKind::SeatList ? ListRef::SeatList() : ListRef::Event(name);
        Lists lists(m_connection);
        if (kind == ListKind::Event)
            QCOMPARE(lists.createEvent(name), Lists::Created::Created);
        // Taken as a starting point rather than assumed: the one seat list is shared by several
        // data rows, and its version has risen with each of them.
        const qint64 before = lists.load(list)->version;
        StoreFailure failure;
        QVERIFY2(lists.write(list, RowList(rows), &failure), qPrintable(Told(failure)));
        const std::optional<Server::Snapshot> loaded = lists.load(list, &failure);
        QVERIFY2(loaded, qPrintable(Told(failure)));
        // One write raises the version by exactly one, even when it writes no rows at all.
        QCOMPARE(loaded->version, before + 1);

        const QString path = m_dir.filePath(QStringLiteral("saved.lst"));
        QVERIFY(Rows::SaveRows(path, RowList(rows)));
        const std::optional<RowList> fromFile = Rows::LoadRows(path);
        QVERIFY(fromFile);
        // Compares with what a load of the file gives and not with the rows passed in, since
        // saving and loading may change them, for instance by trimming blanks.
        QCOMPARE(bytesOf(loaded->rows), bytesOf(*fromFile));
        // The rows as stored make the very file, blanks and all.
        const std::optional<Server::Snapshot> stored = lists.loadStored(list, &failure);
        // loadStored must return the same version as load but the rows untrimmed; saving those has
        // to reproduce the first file byte for byte.
        QVERIFY2(stored, qPrintable(Told(failure)));
        QCOMPARE(stored->version, loaded->version);
        const QString again = m_dir.filePath(QStringLiteral("again.lst"));
        QVERIFY(Rows::SaveRows(again, stored->rows));
        QCOMPARE(ReadFile(again), ReadFile(path));
    }

    // Rows put into the table by hand pass the checks a file's rows pass: a
    // row no file could hold as one row (a line end or a NUL inside) is
    // refused and told, never split into two rows, for a screen and for an
    // export alike.
    void hostileRows_data()
    {
        QTest::addColumn<QList<QByteArray>>("rows");
        QTest::addColumn<int>("broken"); // the row refused, from 1; 0 when the list loads
        QTest::newRow("CR LF inside a row") << QList<QByteArray>{"A1", "B1\r\nB2", "C1"} << 2;
        QTest::newRow("CR and LF inside a row") << QList<QByteArray>{"C1\rD1\nE1", "F1"} << 1;
        // A line end is refused at the very end of a row too, not only between characters.
        QTest::newRow("CR ends the last row") << QList<QByteArray>{"A1", "F1\r"} << 2;
        QTest::newRow("leading and trailing blanks")
            << QList<QByteArray>{"  \t A1   ", "\x01\x02 B1 \x1F", "   "} << 0;
        // Split after \x01 so that the digit 1 is not taken into the escape. Control characters
        // other than CR, LF and NUL do not make a row broken.
        QTest::newRow("control characters inside") << QList<QByteArray>{"A\x01"
                                                                        "1\x7F\x1B[2J"}
                                                   << 0;
        // The length is given because QByteArray would otherwise stop at the NUL and hold just
        // "A1", which is a good row.
        QTest::newRow("NUL inside a row") << QList<QByteArray>{QByteArray("A1\0B1", 5), "C1"} << 1;
        QTest::newRow("NUL ends the last row") << QList<QByteArray>{"A1", QByteArray("B1\0\0", 4)} << 2;
        QTest::newRow("only NULs") << QList<QByteArray>{QByteArray("\0", 1)} << 1;
        // Length alone is no reason to refuse a row.
        QTest::newRow("over-long row") << QList<QByteArray>{QByteArray(200000, 'x'), "A1"} << 0;
        QTest::newRow("row like a UTF-16 mark") << QList<QByteArray>{QByteArray("\xFF\xFE"
                                                                                "A1",
                                                                                4),
                                                                     "B1"}
                                                << 0;
    }

    void hostileRows()
    {
        QFETCH(QList<QByteArray>, rows);
        QFETCH(int, broken);
        const QString name = QStringLiteral("Ostile %1").arg(QString::fromLatin1(QTest::currentDataTag()));
        Lists lists(m_connection);
        QCOMPARE(lists.createEvent(name), Lists::Created::Created);
        QString values;
        for (int i = 0; i < rows.size(); ++i) {
            // Sort keys are spaced 1024 apart, as a write spaces them. Each seat is left empty,
            // and the occurrence, i + 1, tells the rows apart. The event name goes between quotes
            // as it is, so a data tag must not contain an apostrophe.
            values +=
                QStringLiteral("%1((SELECT id FROM velmora.lists WHERE name = '%2'), %3, '', %4, %5, 1)")
                    .arg(i == 0 ? QString() : QStringLiteral(","), name)
                    .arg((i + 1) * 1024)
                    .arg(i + 1)
                    .arg(hex(rows[i]));
        }
        // Inserting directly goes around Lists::write, so the bytes reach the table just as given
        // and only the reading side can catch them.
        sql(QStringLiteral(
                "INSERT INTO velmora.rows (list_id, sort_key, seat, occurrence, bytes, changed) VALUES ") +
            values);

        StoreFailure failure;
        const std::optional<Server::Snapshot> loaded = lists.load(ListRef::Event(name), &failure);
        const std::optional<Server::Snapshot> stored = lists.loadStored(ListRef::Event(name));
        if (broken > 0) {
            QVERIFY(!loaded);
            QVERIFY(!stored);
            QCOMPARE(failure.kind, StoreFailure::Kind::BrokenRow);
            // Counted from 1: in "CR LF inside a row" the second of three rows is at fault, and
            // the good rows around it are not returned either.
            QCOMPARE(failure.row, broken);
            QCOMPARE(
                Told(failure),
                QStringLiteral("Attenzione: l'evento %1 sul server PostgreSQL %2 non è leggibile: la riga "
                               "%3 contiene un a capo o un carattere nullo, che la riga di un elenco non "
                               "può contenere.")
                    .arg(name, m_cluster.socketFolder())
                    .arg(broken));
            // A refused list has no file to be compared with, so the rest applies only to lists
            // that load.
            return;
        }
        // The file these rows would be, and what the program reads in it.
        QByteArray file;
        for (const QByteArray& row : rows)
            file += row + "\r\n";
        // At the start of a file FF FE would turn the whole of it into UTF-16. A blank in front
        // keeps the mark from coming first and is trimmed off again on loading, so the expected
        // bytes stay those of the row.
        if (file.startsWith("\xFF\xFE"))
            file.prepend(' '); // the server's rows are never read as UTF-16
        FileStore::ReadFailure fileError;
        const std::optional<QList<QByteArray>> expected = loadedFromFile(file, &fileError);
        QVERIFY2(expected, qPrintable(FileNotices::Reason(fileError)));
        QVERIFY2(loaded, qPrintable(Told(failure)));
        QCOMPARE(bytesOf(loaded->rows), *expected);
        QVERIFY(stored);
        // Each stored row comes back, the one made only of blanks included.
        QCOMPARE(stored->rows.count(), rows.size());
    }

    // The check every read of rows from the server makes of each row.
    void oneRow_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<bool>("one");
        QTest::newRow("booking row") << QByteArray("Posto 1   Rossi  Tel. 0123") << true;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("tab and controls") << QByteArray("\t\x01\x1F\x7F") << true;
        QTest::newRow("CR") << QByteArray("a\rb") << false;
        QTest::newRow("LF") << QByteArray("a\n") << false;
        // With its length given, the array keeps the leading NUL; without it the row would be
        // empty and pass as one row.
        QTest::newRow("NUL") << QByteArray("\0a", 2) << false;
    }

    void oneRow()
    {
        QFETCH(QByteArray, row);
        QFETCH(bool, one);
        QCOMPARE(Server::Table::IsOneRow(row), one);
    }

    // What a save of one row stands on: rows known by seat, a version per
    // row, room between any two rows.
    void rowIdentityAndOrder()
    {
        Lists lists(m_connection);
        const ListRef list = ListRef::Event(QStringLiteral("Ordine"));
        QCOMPARE(lists.createEvent(list.name), Lists::Created::Created);
        // The third row repeats the seat of the first, so A1 has occurrences 1 and 2.
        const QStringList rows{Rows::MakeBookingRow(QStringLiteral("A1"), QString(), QString()),
                               Rows::MakeBookingRow(QStringLiteral("A2"), QStringLiteral("Verdi"), QString()),
                               Rows::MakeBookingRow(QStringLiteral("A1"), QString(), QString())};
        QVERIFY(lists.write(list, RowList(rows)));
        // Writing the same rows again still counts as a change: creation gives version 1, the two
        // writes 2 and 3. All rows are then marked 3, and their keys start again at 1024.
        QVERIFY(lists.write(list, RowList(rows)));
        const QString id = sql(QStringLiteral("SELECT id FROM velmora.lists WHERE name = 'Ordine'"));
        QCOMPARE(sql(QStringLiteral("SELECT version FROM velmora.lists WHERE id = %1").arg(id)),
                 QStringLiteral("3"));
        // Each row is printed as seat#occurrence@key, then v and the version of its last change,
        // so one string checks identity, order and version together.
        QCOMPARE(
            sql(QStringLiteral("SELECT string_agg(convert_from(seat, 'LATIN1') || '#' || occurrence || '@' ||"
                               " sort_key || 'v' || changed, ' ' ORDER BY sort_key) FROM velmora.rows"
                               " WHERE list_id = %1")
                    .arg(id)),
            QStringLiteral("A1#1@1024v3 A2#1@2048v3 A1#2@3072v3"));

        // Sixty rows, each put right after the first row: no other row moves.
        const QString others =
            QStringLiteral("SELECT string_agg(xmin::text || sort_key, ',' ORDER BY sort_key)"
                           " FROM velmora.rows WHERE list_id = %1")
                .arg(id);
        // xmin is the transaction that wrote a row's current version, so any update of a row would
        // change it, even one that stored the same values. Together with the key it shows that a
        // row was left alone.
        const QString before = sql(others);
        for (int i = 0; i < 60; ++i) {
            // The new key is the midpoint of the two lowest: 1024 and 2048 give 1536, then 1024
            // and 1536 give 1280, and so on. After sixty halvings the gap is too small for a
            // double near 1024, but numeric still holds it exactly.
            sql(QStringLiteral(
                    "INSERT INTO velmora.rows (list_id, sort_key, seat, occurrence, bytes, changed)"
                    " SELECT %1, (a + b) * 0.5, '\\x4e', %2, convert_to('N' || lpad('%2', 2, '0'), 'UTF8'), "
                    "4 FROM"
                    " (SELECT sort_key AS a FROM velmora.rows WHERE list_id = %1 ORDER BY sort_key"
                    " LIMIT 1) x, (SELECT sort_key AS b FROM velmora.rows WHERE list_id = %1 ORDER BY"
                    " sort_key OFFSET 1 LIMIT 1) y")
                    .arg(id)
                    .arg(i + 1));
        }
        const QStringList after = sql(others).split(QLatin1Char(','));
        QCOMPARE(after.size(), 63);
        // Entry 0 and entries 61 and 62 are the three rows written at first; joined again, they
        // must equal the string taken before the inserts.
        QCOMPARE(after.first() + QLatin1Char(',') + after.mid(61).join(QLatin1Char(',')), before);
        const std::optional<Server::Snapshot> loaded = lists.load(list);
        QVERIFY(loaded);
        QCOMPARE(loaded->rows.count(), 63);
        QCOMPARE(loaded->rows.at(0), Rows::Trim(rows[0]));
        for (int i = 1; i <= 60; ++i)
            QVERIFY(loaded->rows.bytesAt(i).startsWith("N"));
        // The newest insert sits nearest the first row.
        QCOMPARE(loaded->rows.at(1), QStringLiteral("N60"));
        // The first insert took 1536 and each later one went below it, so N01 ends up last of the
        // sixty, right before the old second row.
        QCOMPARE(loaded->rows.at(60), QStringLiteral("N01"));
        QCOMPARE(loaded->rows.at(61), Rows::Trim(rows[1]));

        // A seat is found by its name through the index, whatever the list's size.
        const QString plan =
            sql(QStringLiteral("SET enable_seqscan = off; EXPLAIN SELECT bytes, changed FROM velmora.rows"
                               " WHERE list_id = %1 AND substring(seat FROM 1 FOR 200) = "
                               "substring('\\x4131'::bytea FROM 1 FOR 200)"
                               " AND seat = '\\x4131'::bytea AND occurrence = 2")
                    .arg(id));
        QVERIFY2(plan.contains(QStringLiteral("rows_by_seat")), qPrintable(plan));
    }

    // Sort keys are sent in numeric's binary form: their digits in base
    // 10000, inner and trailing zero digits included, keep every row in place.
    void largeListKeepsItsOrder()
    {
        Lists lists(m_connection);
        const ListRef list = ListRef::Event(QStringLiteral("Grande"));
        QCOMPARE(lists.createEvent(list.name), Lists::Created::Created);
        QStringList rows;
        // The numbers run downwards, from 29999 to 0, so rows returned in the order of their text
        // would not match.
        for (int i = 0; i < 30000; ++i)
            rows.append(QStringLiteral("Posto %1").arg(29999 - i));
        StoreFailure failure;
        QVERIFY2(lists.write(list, RowList(rows), &failure), qPrintable(Told(failure)));
        QCOMPARE(lists.load(list)->rows.toStrings(), rows);
        const QString id = sql(QStringLiteral("SELECT id FROM velmora.lists WHERE name = 'Grande'"));
        // Keys are 1024 times the position. In base 10000, 10240000 is 1024 followed by a zero
        // digit and 10241024 is 1024 twice; 30720000, the last row's key, ends in a zero digit
        // again. A lost or shifted digit would change one of them.
        QCOMPARE(
            sql(QStringLiteral("SELECT string_agg(sort_key::text, ',' ORDER BY sort_key) FROM velmora.rows"
                               " WHERE list_id = %1 AND sort_key IN (1024, 10240000, 10241024, 30720000)")
                    .arg(id)),
            QStringLiteral("1024,10240000,10241024,30720000"));
        // Two rows with the same key would have no fixed order between them.
        QCOMPARE(sql(QStringLiteral("SELECT count(DISTINCT sort_key) FROM velmora.rows WHERE list_id = %1")
                         .arg(id)),
                 QStringLiteral("30000"));
    }

    void importNeverOverwrites()
    {
        Lists lists(m_connection);
        const RowList rows(QStringList{QStringLiteral("I1")});
        QCOMPARE(lists.import(ListRef::Event(QStringLiteral("Importato")), rows), Lists::Imported::Imported);
        // The second import brings an empty list under another letter case, so overwriting would
        // show as lost rows in the final load.
        QCOMPARE(lists.import(ListRef::Event(QStringLiteral("IMPORTATO")), RowList()),
                 Lists::Imported::AlreadyThere);
        // NUL is a Windows device name, refused here as it is when an event is created.
        QCOMPARE(lists.import(ListRef::Event(QStringLiteral("NUL")), rows), Lists::Imported::Refused);
        QCOMPARE(lists.load(ListRef::Event(QStringLiteral("importato")))->rows.toStrings(), rows.toStrings());
    }
};

// Starts a QCoreApplication only, as nothing here opens a window, so the test runs without a
// display.
QTEST_GUILESS_MAIN(TestServerLists)
#include "tst_lists.moc"
