#include "core/rows/Rows.h"
#include "core/store/ListStore.h"
#include "server/ServerSettings.h"
#include "server/ServerStore.h"
#include "support/PgCluster.h"
#include "support/SessionRows.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using SessionRows::Edited;
using SessionRows::Notation;

// The README's backup and restore with two desks that have an event open:
// a dump is taken, both desks save again, and the dump is restored under
// them. Each desk reads the list again, is told which of its own saves the
// server no longer has, has them back as unsaved changes, and saves them.
class TestSessionRestore : public QObject {
    Q_OBJECT

private:
    PgCluster m_cluster;
    const QString m_database = u"velmora"_s;
    QTemporaryDir m_dir;

    Server::Settings settings() const
    {
        Server::Settings settings;
        settings.hosts = QStringList{m_cluster.socketFolder()};
        settings.ports = QList<int>{m_cluster.port()};
        settings.database = m_database;
        settings.user = PgCluster::Superuser();
        return settings;
    }

    // A command of the README's backup and restore, run by the superuser.
    bool run(const QString& program, const QStringList& arguments, QString* output)
    {
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(
            PgCluster::BinFolder() + u'/' + program,
            QStringList{u"--host=%1"_s.arg(m_cluster.socketFolder()), u"--port=%1"_s.arg(m_cluster.port())} +
                arguments);
        const bool finished = process.waitForFinished(120000);
        *output = QString::fromLocal8Bit(process.readAll());
        return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // Books seat on the desk's screen and saves it.
    static void book(ListSession& list, RowList* shown, int seat, const QString& person)
    {
        *shown = Edited(*shown, u"%1=%2"_s.arg(seat).arg(person));
        list.changed(*shown);
        const ListSession::Saved saved = list.save(*shown, {});
        QVERIFY(saved.outcome == ListSession::Outcome::Saved ||
                saved.outcome == ListSession::Outcome::Merged);
        *shown = saved.rows;
    }

    // What the other desk saved, as the screen's look takes it in.
    static std::optional<ListSession::Update> lookUntil(ListSession& list, const RowList& shown)
    {
        std::optional<ListSession::Update> update;
        for (QDeadlineTimer deadline(15000); !update && !deadline.hasExpired(); QTest::qWait(50))
            update = list.takeInChanges(shown);
        return update;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_cluster.start(&error), qPrintable(error));
        QVERIFY2(m_cluster.createDatabase(m_database, &error), qPrintable(error));
    }

    void desksOpenWhileRestoredAreTold();
};

void TestSessionRestore::desksOpenWhileRestoredAreTold()
{
    const ListRef event = ListRef::Event(u"Convegno"_s);
    ServerStore a(settings());
    ServerStore b(settings());
    QCOMPARE(a.createEvent(event.name).result, ListStore::Created::Created);
    std::unique_ptr<ListSession> mine = a.open(event);
    mine->open();
    QCOMPARE(mine->save(SessionRows::Rows(u"S1|S2|S3|S4|S5"_s), {}).outcome, ListSession::Outcome::Saved);
    RowList shown = mine->loaded();
    std::unique_ptr<ListSession> theirs = b.open(event);
    RowList other = theirs->open().rows;
    book(*mine, &shown, 0, u"Rossi"_s);
    book(*theirs, &other, 1, u"Bianchi"_s);

    QString output;
    QVERIFY2(run(u"pg_dump"_s,
                 {u"--username=postgres"_s, u"--format=custom"_s, u"--schema=velmora"_s,
                  u"--file=velmora.dump"_s, m_database},
                 &output),
             qPrintable(output));

    // Saved after the backup: each desk's, and each taken in by the other.
    book(*mine, &shown, 2, u"Verdi"_s);
    book(*theirs, &other, 3, u"Neri"_s);
    std::optional<ListSession::Update> update = lookUntil(*mine, shown);
    QVERIFY(update);
    shown = update->rows;
    QCOMPARE(Notation(shown), u"S1=Rossi|S2=Bianchi|S3=Verdi|S4=Neri|S5"_s);

    QVERIFY2(run(u"pg_restore"_s,
                 {u"--username=postgres"_s, u"--dbname=%1"_s.arg(m_database), u"--clean"_s, u"--if-exists"_s,
                  u"--exit-on-error"_s, u"velmora.dump"_s},
                 &output),
             qPrintable(output));

    // Desk A: its Verdi is no longer saved and comes back unsaved; B's Neri,
    // which it had taken in, is gone from its screen as from the server.
    update = lookUntil(*mine, shown);
    QVERIFY(update);
    QVERIFY(update->replaced);
    QCOMPARE(update->lost.size(), 1);
    QCOMPARE(Rows::SplitBookingRow(update->lost.first().after).person, u"Verdi"_s);
    QVERIFY(update->contested.isEmpty());
    QCOMPARE(Notation(update->rows), u"S1=Rossi|S2=Bianchi|S3=Verdi|S4|S5"_s);
    QCOMPARE(Notation(mine->loaded()), u"S1=Rossi|S2=Bianchi|S3|S4|S5"_s);
    shown = update->rows;
    // Desk B: its Neri the same way.
    update = lookUntil(*theirs, other);
    QVERIFY(update);
    QVERIFY(update->replaced);
    QCOMPARE(update->lost.size(), 1);
    QCOMPARE(Rows::SplitBookingRow(update->lost.first().after).person, u"Neri"_s);
    QCOMPARE(Notation(update->rows), u"S1=Rossi|S2=Bianchi|S3|S4=Neri|S5"_s);
    other = update->rows;
    // Nothing else is told twice.
    QVERIFY(!mine->takeInChanges(shown));

    // Both save again: nothing of either is lost or doubled.
    QCOMPARE(mine->save(shown, {}).outcome, ListSession::Outcome::Saved);
    const ListSession::Saved merged = theirs->save(other, {});
    QCOMPARE(merged.outcome, ListSession::Outcome::Merged);
    QVERIFY(merged.lost.isEmpty());
    ServerStore third(settings());
    std::unique_ptr<ListSession> reader = third.open(event);
    QCOMPARE(Notation(reader->open().rows), u"S1=Rossi|S2=Bianchi|S3=Verdi|S4=Neri|S5"_s);
    reader->close();
    mine->close();
    theirs->close();
}

QTEST_GUILESS_MAIN(TestSessionRestore)
#include "tst_restore.moc"
