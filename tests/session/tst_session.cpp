#include "core/files/Cp1252.h"
#include "core/files/SaveLock.h"
#include "core/files/Workstation.h"
#include "core/history/HistoryReader.h"
#include "core/rows/Rows.h"
#include "core/sharing/SharedSave.h"
#include "core/store/ListStore.h"
#include "server/ServerSettings.h"
#include "server/ServerStore.h"
#include "support/PgCluster.h"
#include "support/SessionRows.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using SessionRows::Edited;
using SessionRows::Notation;

Q_DECLARE_METATYPE(ListSession::Outcome)

// A list as a screen holds it while another desk works on it too, told the
// same whichever store keeps the lists: every case below runs once on the
// program folder and once on a throwaway database server. This desk is the
// test itself; the other is a program of its own (session_desk), so that
// its working copy, its locks and its end are another program's.
namespace {

/// Where the lists of one run are kept, and the few things a test does
/// beneath a store: which differ from store to store.
class Place {
public:
    virtual ~Place() = default;
    virtual bool start(QString* error) = 0;
    /// A desk of this process on the lists.
    virtual std::unique_ptr<ListStore> desk() = 0;
    /// How session_desk reaches the same lists.
    virtual QStringList deskArguments() const = 0;
    /// From now on (until unblocked) nothing can be written to the list.
    virtual bool block(ListStore& store, const ListRef& list) = 0;
    virtual bool unblock(ListStore& store, const ListRef& list) = 0;
};

class FolderPlace : public Place {
public:
    bool start(QString* error) override
    {
        if (!m_dir.isValid()) {
            *error = u"no temporary folder"_s;
            return false;
        }
        ::Rows::SetProgramFolderForTesting(m_dir.path());
        return true;
    }
    std::unique_ptr<ListStore> desk() override { return std::make_unique<FolderStore>(); }
    QStringList deskArguments() const override { return {u"folder"_s, m_dir.path()}; }
    // A folder where the save's lock goes: no save can take it.
    bool block(ListStore& store, const ListRef& list) override
    {
        return QDir().mkdir(SaveLock::PathFor(store.placeOf(list)));
    }
    bool unblock(ListStore& store, const ListRef& list) override
    {
        return QDir().rmdir(SaveLock::PathFor(store.placeOf(list)));
    }

private:
    QTemporaryDir m_dir;
};

class ServerPlace : public Place {
public:
    bool start(QString* error) override
    {
        return m_cluster.start(error) && m_cluster.createDatabase(m_database, error);
    }
    std::unique_ptr<ListStore> desk() override { return std::make_unique<ServerStore>(settings()); }
    QStringList deskArguments() const override
    {
        return {u"server"_s, m_cluster.socketFolder(), QString::number(m_cluster.port()), m_database};
    }
    // The server refuses every write of a row, as it would on a full disk.
    bool block(ListStore&, const ListRef&) override
    {
        return m_cluster.psql(m_database,
                              u"CREATE FUNCTION public.refuse() RETURNS trigger LANGUAGE plpgsql AS"
                              " $$BEGIN RAISE EXCEPTION 'disco pieno'; END$$;"
                              " CREATE TRIGGER refuse BEFORE INSERT OR UPDATE OR DELETE ON velmora.rows"
                              " FOR EACH STATEMENT EXECUTE FUNCTION public.refuse();"_s);
    }
    bool unblock(ListStore&, const ListRef&) override
    {
        return m_cluster.psql(m_database,
                              u"DROP TRIGGER refuse ON velmora.rows; DROP FUNCTION public.refuse();"_s);
    }

private:
    Server::Settings settings() const
    {
        Server::Settings settings;
        settings.hosts = QStringList{m_cluster.socketFolder()};
        settings.ports = QList<int>{m_cluster.port()};
        settings.database = m_database;
        settings.user = PgCluster::Superuser();
        return settings;
    }

    PgCluster m_cluster;
    const QString m_database = u"velmora"_s;
};

/// The other desk: a session_desk process.
class OtherDesk {
public:
    OtherDesk(const QStringList& arguments, const QString& host = QString())
    {
        QStringList args = arguments;
        if (!host.isEmpty())
            args.append(host);
        m_process.start(QStringLiteral(SESSION_DESK), args);
        m_process.waitForStarted(10000);
    }
    ~OtherDesk()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    /// Sends a command and gives its answer (empty when none came).
    QString tell(const QString& command)
    {
        m_process.write(command.toUtf8() + '\n');
        m_process.waitForBytesWritten(10000);
        for (QDeadlineTimer deadline(30000); !m_process.canReadLine() && !deadline.hasExpired();)
            if (!m_process.waitForReadyRead(int(deadline.remainingTime())))
                break;
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    /// The program stops at once, as in a crash: what it did not save stays.
    void stop()
    {
        m_process.write("stop\n");
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
};

} // namespace

class TestSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void saveOutcomes_data();
    void saveOutcomes();
    void takesInOtherDesksSaves_data();
    void takesInOtherDesksSaves();
    void anotherDesksSaveIsToldAsItLands_data();
    void anotherDesksSaveIsToldAsItLands();
    void recoversChangesAStoppedProgramLeft_data();
    void recoversChangesAStoppedProgramLeft();
    void tellsOtherDesksHolds_data();
    void tellsOtherDesksHolds();
    void savesLeaveTheirHistory_data();
    void savesLeaveTheirHistory();

private:
    void addPlaces();
    Place& place();
    // A new list on the place's store holding rows; an event unless seatList.
    ListRef newList(ListStore& store, bool seatList, const QString& rows);
    static QString openCommand(const ListRef& list);
    // What a new opening of the list reads.
    static QString reread(ListStore& store, const ListRef& list);
    // The other desk's save of the list, taken in by list: waits for it.
    static std::optional<ListSession::Update> takenIn(ListSession& list, const RowList& shown);

    FolderPlace m_folder;
    ServerPlace m_server;
    int m_lists = 0;
};

void TestSession::initTestCase()
{
    QString error;
    QVERIFY2(m_folder.start(&error), qPrintable(error));
    QVERIFY2(m_server.start(&error), qPrintable(error));
}

// Every case of a table once for each store: column "place" says which.
void TestSession::addPlaces()
{
    QTest::addColumn<QString>("place");
}

Place& TestSession::place()
{
    QFETCH(QString, place);
    return place == u"folder" ? static_cast<Place&>(m_folder) : m_server;
}

ListRef TestSession::newList(ListStore& store, bool seatList, const QString& rows)
{
    // The seat list is one per place: each case of it starts from nothing again.
    const ListRef list = seatList ? ListRef::SeatList() : ListRef::Event(u"Evento %1"_s.arg(++m_lists));
    if (!seatList && store.createEvent(list.name).result != ListStore::Created::Created)
        qFatal("cannot create %s", qPrintable(list.name));
    std::unique_ptr<ListSession> session = store.open(list);
    const ListSession::Opened opened = session->open();
    if (opened.status == ListSession::Opened::Status::Unreadable)
        qFatal("cannot open %s", qPrintable(list.name));
    ListSession::SaveOptions options;
    options.recreate = true;
    if (session->save(SessionRows::Rows(rows), options).outcome != ListSession::Outcome::Saved)
        qFatal("cannot save %s", qPrintable(list.name));
    session->close();
    return list;
}

QString TestSession::openCommand(const ListRef& list)
{
    return list.kind == ListKind::SeatList ? u"open seats"_s : u"open event "_s + list.name;
}

QString TestSession::reread(ListStore& store, const ListRef& list)
{
    std::unique_ptr<ListSession> again = store.open(list);
    const QString rows = Notation(again->open().rows);
    again->close();
    return rows;
}

std::optional<ListSession::Update> TestSession::takenIn(ListSession& list, const RowList& shown)
{
    std::optional<ListSession::Update> update;
    for (QDeadlineTimer deadline(10000); !update && !deadline.hasExpired(); QTest::qWait(20))
        update = list.takeInChanges(shown);
    return update;
}

void TestSession::saveOutcomes_data()
{
    addPlaces();
    QTest::addColumn<bool>("seatList");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("mine");      // this desk's edits, then its save
    QTest::addColumn<QString>("meanwhile"); // what the other desk does first
    QTest::addColumn<ListSession::Outcome>("outcome");
    QTest::addColumn<QString>("shown"); // after the save
    QTest::addColumn<int>("contested");

    using O = ListSession::Outcome;
    struct Case {
        const char* name;
        bool seatList;
        QString opened, mine, meanwhile;
        O outcome;
        QString shown;
        int contested;
    };
    const Case cases[] = {
        {"nothing meanwhile", false, u"A1|A2|A3"_s, u"0=Rossi"_s, u""_s, O::Saved, u"A1=Rossi|A2|A3"_s, 0},
        {"another seat booked", false, u"A1|A2|A3"_s, u"0=Rossi"_s, u"save 1=Bianchi"_s, O::Merged,
         u"A1=Rossi|A2=Bianchi|A3"_s, 0},
        {"the same seat booked", false, u"A1|A2|A3"_s, u"0=Rossi"_s, u"save 0=Bianchi"_s, O::Contested,
         u"A1=Bianchi|A2|A3"_s, 1},
        {"the seat booked here deleted there", false, u"A1|A2|A3"_s, u"1=Rossi"_s, u"save -1"_s, O::Contested,
         u"A1|A3"_s, 1},
        {"seats added on both", true, u"A1|A2"_s, u"+M1"_s, u"save +T1"_s, O::Merged, u"A1|A2|T1|M1"_s, 0},
        {"a seat deleted here, another renamed there", true, u"A1|A2|A3"_s, u"-0"_s, u"save 2:B3"_s,
         O::Merged, u"A2|B3"_s, 0},
        {"the event deleted", false, u"A1|A2"_s, u"0=Rossi"_s, u"delete"_s, O::Gone, u"A1=Rossi|A2"_s, 0},
        {"another desk saving past the wait", false, u"A1|A2"_s, u"0=Rossi"_s, u"lock"_s, O::Busy,
         u"A1=Rossi|A2"_s, 0},
        {"the list cannot be written", false, u"A1|A2"_s, u"0=Rossi"_s, u"block"_s, O::Failed,
         u"A1=Rossi|A2"_s, 0},
    };
    for (const char* where : {"folder", "server"})
        for (const Case& c : cases)
            QTest::addRow("%s: %s", where, c.name)
                << QString::fromLatin1(where) << c.seatList << c.opened << c.mine << c.meanwhile << c.outcome
                << c.shown << c.contested;
}

void TestSession::saveOutcomes()
{
    QFETCH(bool, seatList);
    QFETCH(QString, opened);
    QFETCH(QString, mine);
    QFETCH(QString, meanwhile);
    QFETCH(ListSession::Outcome, outcome);
    QFETCH(QString, shown);
    QFETCH(int, contested);
    Place& where = place();
    const std::unique_ptr<ListStore> store = where.desk();
    const ListRef ref = newList(*store, seatList, opened);
    std::unique_ptr<ListSession> list = store->open(ref);
    const ListSession::Opened open = list->open();
    QCOMPARE(open.status, ListSession::Opened::Status::Loaded);
    const RowList edited = Edited(open.rows, mine);
    list->changed(edited);

    OtherDesk other(where.deskArguments());
    QVERIFY(other.tell(openCommand(ref)).startsWith(u"loaded"));
    QString theirs;
    if (meanwhile.startsWith(u"save ")) {
        QCOMPARE(other.tell(u"edit "_s + meanwhile.mid(5)), u"ok"_s);
        const QString saved = other.tell(u"save"_s);
        QVERIFY2(saved.startsWith(u"saved "), qPrintable(saved));
        theirs = saved.mid(6);
    } else if (meanwhile == u"delete") {
        QCOMPARE(other.tell(u"close"_s), u"ok"_s);
        QCOMPARE(other.tell(u"delete "_s + ref.name), u"deleted"_s);
    } else if (meanwhile == u"lock") {
        QCOMPARE(other.tell(u"lock"_s), u"locked"_s);
    } else if (meanwhile == u"block") {
        QVERIFY(where.block(*store, ref));
    }

    ListSession::SaveOptions options;
    options.waitMilliseconds = 300;
    const ListSession::Saved saved = list->save(edited, options);
    QCOMPARE(saved.outcome, outcome);
    QCOMPARE(Notation(saved.rows), shown);
    QCOMPARE(saved.contested.size(), contested);
    switch (outcome) {
    case ListSession::Outcome::Saved:
    case ListSession::Outcome::Merged:
        // What was written is what a new opening reads, and nothing is left unsaved.
        QCOMPARE(reread(*store, ref), shown);
        QVERIFY(!list->hasUnsavedChanges(saved.rows));
        break;
    case ListSession::Outcome::Contested:
        // The other desk's version shown and counted as loaded: its save came first.
        QCOMPARE(Notation(list->loaded()), theirs);
        QVERIFY(!list->hasUnsavedChanges(saved.rows));
        QCOMPARE(reread(*store, ref), theirs);
        break;
    case ListSession::Outcome::Gone: {
        // Made again only when the person agrees.
        ListSession::SaveOptions recreate = options;
        recreate.recreate = true;
        QCOMPARE(list->save(edited, recreate).outcome, ListSession::Outcome::Saved);
        QCOMPARE(reread(*store, ref), shown);
        break;
    }
    case ListSession::Outcome::Busy:
        QCOMPARE(other.tell(u"unlock"_s), u"unlocked"_s);
        QCOMPARE(list->save(edited, options).outcome, ListSession::Outcome::Saved);
        QCOMPARE(reread(*store, ref), shown);
        break;
    case ListSession::Outcome::Failed:
        // Why it failed comes with it; the changes stay to be saved once it can.
        QVERIFY(saved.failure);
        QVERIFY(list->hasUnsavedChanges(edited));
        QVERIFY(where.unblock(*store, ref));
        QCOMPARE(list->save(edited, options).outcome, ListSession::Outcome::Saved);
        QCOMPARE(reread(*store, ref), shown);
        break;
    }
    list->close();
}

void TestSession::takesInOtherDesksSaves_data()
{
    addPlaces();
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("mine");   // this desk's edits, not saved
    QTest::addColumn<QString>("theirs"); // the other desk's edits, saved
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("contested");

    struct Case {
        const char* name;
        QString opened, mine, theirs, shown;
        int contested;
    };
    const Case cases[] = {
        {"bookings, nothing changed here", u"A1|A2|A3"_s, u""_s, u"0=Bianchi 2=Neri"_s,
         u"A1=Bianchi|A2|A3=Neri"_s, 0},
        {"bookings beside a booking here", u"A1|A2|A3"_s, u"1=Rossi"_s, u"0=Bianchi"_s,
         u"A1=Bianchi|A2=Rossi|A3"_s, 0},
        {"seats added there, one added here", u"A1|A2"_s, u"+M1"_s, u"+T1 +T2"_s, u"A1|A2|T1|T2|M1"_s, 0},
        {"a seat deleted there, its neighbour booked here", u"A1|A2|A3"_s, u"2=Rossi"_s, u"-1"_s,
         u"A1|A3=Rossi"_s, 0},
        {"a seat deleted here, another booked there", u"A1|A2|A3"_s, u"-0"_s, u"2=Neri"_s, u"A2|A3=Neri"_s,
         0},
        {"the same seat booked on both: theirs is shown", u"A1|A2|A3"_s, u"1=Rossi 0=Verdi"_s, u"1=Bianchi"_s,
         u"A1=Verdi|A2=Bianchi|A3"_s, 1},
        {"booked here, deleted there", u"A1|A2"_s, u"1=Rossi"_s, u"-1"_s, u"A1"_s, 1},
        // One row changed two ways: a contest, as for two bookings.
        {"a seat renamed there, booked here", u"A1|A2"_s, u"1=Rossi"_s, u"1:Palco"_s, u"A1|Palco"_s, 1},
    };
    for (const char* where : {"folder", "server"})
        for (const Case& c : cases)
            QTest::addRow("%s: %s", where, c.name)
                << QString::fromLatin1(where) << c.opened << c.mine << c.theirs << c.shown << c.contested;
}

void TestSession::takesInOtherDesksSaves()
{
    QFETCH(QString, opened);
    QFETCH(QString, mine);
    QFETCH(QString, theirs);
    QFETCH(QString, shown);
    QFETCH(int, contested);
    Place& where = place();
    const std::unique_ptr<ListStore> store = where.desk();
    const ListRef ref = newList(*store, false, opened);
    std::unique_ptr<ListSession> list = store->open(ref);
    const RowList edited = Edited(list->open().rows, mine);
    list->changed(edited);
    QVERIFY(!list->takeInChanges(edited)); // nothing saved elsewhere yet

    OtherDesk other(where.deskArguments());
    QVERIFY(other.tell(openCommand(ref)).startsWith(u"loaded"));
    QCOMPARE(other.tell(u"edit "_s + theirs), u"ok"_s);
    const QString saved = other.tell(u"save"_s);
    QVERIFY2(saved.startsWith(u"saved "), qPrintable(saved));
    // Before it is taken in, a change of a seat it changed is told as the
    // contest it would meet.
    if (contested > 0) {
        bool told = false;
        for (int row = 0; row < edited.count() && !told; ++row)
            told = list->changedElsewhere(edited, row).has_value();
        QVERIFY(told);
    }

    const std::optional<ListSession::Update> update = takenIn(*list, edited);
    QVERIFY(update);
    QCOMPARE(Notation(update->rows), shown);
    QCOMPARE(update->contested.size(), contested);
    QCOMPARE(Notation(list->loaded()), saved.mid(6));
    QVERIFY(!list->takeInChanges(update->rows)); // taken in once
    // What was taken in counts as loaded: saving now merges nothing.
    QCOMPARE(list->save(update->rows, {}).outcome, ListSession::Outcome::Saved);
    QCOMPARE(reread(*store, ref), shown);
    list->close();
}

void TestSession::anotherDesksSaveIsToldAsItLands_data()
{
    addPlaces();
    QTest::newRow("folder") << u"folder"_s;
    QTest::newRow("server") << u"server"_s;
}

// A screen learns of another desk's save when it lands, not at its next
// look: the session says so, and the screen takes it in at once. Its own
// save and its own working copy say nothing.
void TestSession::anotherDesksSaveIsToldAsItLands()
{
    Place& where = place();
    const std::unique_ptr<ListStore> store = where.desk();
    const ListRef ref = newList(*store, false, u"A1|A2"_s);
    std::unique_ptr<ListSession> list = store->open(ref);
    RowList shown = list->open().rows;
    QSignalSpy told(list.get(), &ListSession::savedElsewhere);
    shown = Edited(shown, u"0=Rossi"_s);
    list->changed(shown);
    QCOMPARE(list->save(shown, {}).outcome, ListSession::Outcome::Saved);
    QVERIFY(!list->takeInChanges(shown)); // its own save is no news
    told.clear();

    OtherDesk other(where.deskArguments());
    QVERIFY(other.tell(openCommand(ref)).startsWith(u"loaded"));
    QCOMPARE(other.tell(u"edit 1=Bianchi"_s), u"ok"_s);
    QVERIFY(other.tell(u"save"_s).startsWith(u"saved "));
    QVERIFY(told.wait(5000));
    const std::optional<ListSession::Update> update = list->takeInChanges(shown);
    QVERIFY(update);
    QCOMPARE(Notation(update->rows), u"A1=Rossi|A2=Bianchi"_s);
    list->close();
}

void TestSession::recoversChangesAStoppedProgramLeft_data()
{
    addPlaces();
    QTest::addColumn<QString>("savedMeanwhile"); // by another desk, after the stop
    QTest::addColumn<QString>("recovered");
    QTest::addColumn<int>("contested");
    for (const char* where : {"folder", "server"}) {
        const QString place = QString::fromLatin1(where);
        QTest::addRow("%s: nothing saved since", where) << place << u""_s << u"A1=Rossi|A2|A3|Nuovo"_s << 0;
        QTest::addRow("%s: another seat booked since", where)
            << place << u"2=Neri"_s << u"A1=Rossi|A2|A3=Neri|Nuovo"_s << 0;
        QTest::addRow("%s: the same seat booked since", where)
            << place << u"0=Neri"_s << u"A1=Neri|A2|A3|Nuovo"_s << 1;
    }
}

// A program of this workstation booked A1 and added a seat, then stopped
// without saving.
void TestSession::recoversChangesAStoppedProgramLeft()
{
    QFETCH(QString, savedMeanwhile);
    QFETCH(QString, recovered);
    QFETCH(int, contested);
    Place& where = place();
    const std::unique_ptr<ListStore> store = where.desk();
    const ListRef ref = newList(*store, false, u"A1|A2|A3"_s);
    {
        OtherDesk stopped(where.deskArguments());
        QVERIFY(stopped.tell(openCommand(ref)).startsWith(u"loaded"));
        QCOMPARE(stopped.tell(u"edit 0=Rossi +Nuovo"_s), u"ok"_s);
        stopped.stop();
    }
    if (!savedMeanwhile.isEmpty()) {
        OtherDesk other(where.deskArguments());
        QVERIFY(other.tell(openCommand(ref)).startsWith(u"loaded"));
        QCOMPARE(other.tell(u"edit "_s + savedMeanwhile), u"ok"_s);
        QVERIFY(other.tell(u"save"_s).startsWith(u"saved "));
    }

    // A server learns of the stopped program's end when its connection goes.
    std::unique_ptr<ListSession> list;
    ListSession::Opened opened;
    QList<ListSession::Recovery> found;
    for (QDeadlineTimer deadline(10000); found.isEmpty() && !deadline.hasExpired(); QTest::qWait(50)) {
        if (list)
            list->close();
        list = store->open(ref);
        opened = list->open();
        found = list->recoverable();
    }
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().changedRows, 2);
    const ListSession::Update update = list->recover(found.first(), opened.rows);
    QCOMPARE(Notation(update.rows), recovered);
    QCOMPARE(update.contested.size(), contested);
    // Taken over as this program's own unsaved changes: offered to nobody else.
    QVERIFY(list->hasUnsavedChanges(update.rows));
    {
        std::unique_ptr<ListSession> another = store->open(ref);
        another->open();
        QVERIFY(another->recoverable().isEmpty());
        another->close();
    }
    QCOMPARE(list->save(update.rows, {}).outcome, ListSession::Outcome::Saved);
    QCOMPARE(reread(*store, ref), recovered);
    list->close();
}

void TestSession::tellsOtherDesksHolds_data()
{
    addPlaces();
    QTest::addColumn<QString>("host"); // the other desk's workstation; empty: this one
    for (const char* where : {"folder", "server"}) {
        QTest::addRow("%s: another workstation", where) << QString::fromLatin1(where) << u"PC-LONTANO"_s;
        QTest::addRow("%s: another window of this workstation", where)
            << QString::fromLatin1(where) << QString();
    }
}

void TestSession::tellsOtherDesksHolds()
{
    QFETCH(QString, host);
    Place& where = place();
    const std::unique_ptr<ListStore> store = where.desk();
    const ListRef ref = newList(*store, false, u"A1|A2|A3"_s);
    std::unique_ptr<ListSession> list = store->open(ref);
    const RowList shown = list->open().rows;

    OtherDesk other(where.deskArguments(), host);
    QVERIFY(other.tell(openCommand(ref)).startsWith(u"loaded"));
    QCOMPARE(other.tell(u"edit 1=Bianchi -2"_s), u"ok"_s);

    QVERIFY(!list->heldElsewhere(shown, 0));
    const std::optional<ListSession::Hold> booked = list->heldElsewhere(shown, 1);
    QVERIFY(booked);
    QCOMPARE(booked->host, host.isEmpty() ? Workstation::HostName() : host);
    QCOMPARE(booked->thisWorkstation, host.isEmpty());
    QVERIFY(!booked->deleted);
    QCOMPARE(::Rows::SplitBookingRow(booked->row).person, u"Bianchi"_s);
    const std::optional<ListSession::Hold> deleted = list->heldElsewhere(shown, 2);
    QVERIFY(deleted && deleted->deleted);
    // Leaving without saving gives the holds up.
    QCOMPARE(other.tell(u"close"_s), u"ok"_s);
    QVERIFY(!list->heldElsewhere(shown, 1));
    QVERIFY(!list->heldElsewhere(shown, 2));
    list->close();
}

namespace {

// An entry as "Kind before>after, ...", each row in the rows' notation, "-"
// for none.
QString entryNotation(const History::Entry& entry)
{
    static const char* const kinds[] = {"",      "Booked",  "Rebooked", "Cancelled", "Renamed",
                                        "Added", "Deleted", "Cleared",  "Imported",  "Numbered"};
    const auto row = [](const std::optional<History::Row>& r) {
        if (!r)
            return u"-"_s;
        RowList list;
        r->appendTo(list);
        return Notation(list);
    };
    QStringList seats;
    for (const History::Seat& seat : entry.seats)
        seats.append(row(seat.before) + u'>' + row(seat.after));
    return QString::fromLatin1(kinds[int(entry.kind)]) + u' ' + seats.join(u',');
}

// The entries of the history newer than the first `before` it held, newest first.
QStringList newEntries(ListStore& store, const ListRef& list, qsizetype before)
{
    QStringList entries;
    const std::unique_ptr<History::Reader> reader = store.history(list);
    if (!reader)
        return {u"no history"_s};
    reader->refresh();
    for (qsizetype i = 0; i < reader->count() - before; ++i) {
        const std::optional<History::Item> item = reader->at(i);
        entries.append(item ? entryNotation(item->entry) : u"unreadable"_s);
    }
    return entries;
}

qsizetype historyCount(ListStore& store, const ListRef& list)
{
    const std::unique_ptr<History::Reader> reader = store.history(list);
    if (!reader)
        return -1;
    reader->refresh();
    return reader->count();
}

} // namespace

void TestSession::savesLeaveTheirHistory_data()
{
    addPlaces();
    QTest::addColumn<bool>("seatList");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("theirs"); // saved by the other desk first
    QTest::addColumn<QString>("mine");
    QTest::addColumn<int>("operation");       // History::Operation of mine
    QTest::addColumn<QStringList>("entries"); // new in the history, newest first

    using Op = History::Operation;
    struct Case {
        const char* name;
        bool seatList;
        QString opened, theirs, mine;
        Op operation;
        QStringList entries;
    };
    const Case cases[] = {
        {"a seat booked", false, u"A1|A2|A3"_s, u""_s, u"1=Rossi"_s, Op::None, {u"Booked A2>A2=Rossi"_s}},
        {"a booking given to another",
         false,
         u"A1=Rossi|A2"_s,
         u""_s,
         u"0=Verdi"_s,
         Op::None,
         {u"Rebooked A1=Rossi>A1=Verdi"_s}},
        {"a booking cancelled",
         false,
         u"A1=Rossi|A2"_s,
         u""_s,
         u"0="_s,
         Op::None,
         {u"Cancelled A1=Rossi>A1"_s}},
        {"a seat renamed", false, u"A1|A2"_s, u""_s, u"1:Palco"_s, Op::None, {u"Renamed A2>Palco"_s}},
        {"a seat added", false, u"A1"_s, u""_s, u"+A2"_s, Op::None, {u"Added ->A2"_s}},
        {"a seat deleted", false, u"A1|A2|A3"_s, u""_s, u"-1"_s, Op::None, {u"Deleted A2>-"_s}},
        {"two seats booked in one save, in list order",
         false,
         u"A1|A2|A3"_s,
         u""_s,
         u"2=Neri 0=Bianchi"_s,
         Op::None,
         {u"Booked A1>A1=Bianchi"_s, u"Booked A3>A3=Neri"_s}},
        {"the list cleared: one entry",
         false,
         u"A1|A2=Rossi"_s,
         u""_s,
         u"-1 -0"_s,
         Op::Clear,
         {u"Cleared A1>-,A2=Rossi>-"_s}},
        {"merged: each desk its own changes",
         false,
         u"A1|A2"_s,
         u"0=Bianchi"_s,
         u"1=Rossi"_s,
         Op::None,
         {u"Booked A2>A2=Rossi"_s, u"Booked A1>A1=Bianchi"_s}},
        {"contested: nothing of mine",
         false,
         u"A1|A2"_s,
         u"1=Bianchi"_s,
         u"1=Rossi"_s,
         Op::None,
         {u"Booked A2>A2=Bianchi"_s}},
        {"seat list: a seat renamed", true, u"A1|A2"_s, u""_s, u"0:B1"_s, Op::None, {u"Renamed A1>B1"_s}},
    };
    for (const char* where : {"folder", "server"})
        for (const Case& c : cases)
            QTest::addRow("%s: %s", where, c.name) << QString::fromLatin1(where) << c.seatList << c.opened
                                                   << c.theirs << c.mine << int(c.operation) << c.entries;
}

// What a save leaves in the list's history: its own changes, one entry each
// (a whole-list change one entry), the rows before and after byte for byte;
// nothing for a save that wrote nothing.
void TestSession::savesLeaveTheirHistory()
{
    QFETCH(bool, seatList);
    QFETCH(QString, opened);
    QFETCH(QString, theirs);
    QFETCH(QString, mine);
    QFETCH(int, operation);
    QFETCH(QStringList, entries);
    Place& where = place();
    const std::unique_ptr<ListStore> store = where.desk();
    const ListRef ref = newList(*store, seatList, opened);
    const qsizetype before = historyCount(*store, ref);
    QVERIFY(before >= 0);
    std::unique_ptr<ListSession> list = store->open(ref);
    const RowList shown = Edited(list->open().rows, mine);
    list->changed(shown);
    list->wholeListChanged(History::Operation(operation));
    if (!theirs.isEmpty()) {
        OtherDesk other(where.deskArguments());
        QVERIFY(other.tell(openCommand(ref)).startsWith(u"loaded"));
        QCOMPARE(other.tell(u"edit "_s + theirs), u"ok"_s);
        QVERIFY(other.tell(u"save"_s).startsWith(u"saved "));
    }
    list->save(shown, {});
    list->close();
    QCOMPARE(newEntries(*store, ref, before), entries);
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
