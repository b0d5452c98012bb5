/*
 * Drives the program's windows with simulated clicks and keys against a PostgreSQL cluster started
 * for the run, then checks the screen, the messages shown and what the server holds. The cluster
 * and its database last for the whole run, while each test gets a new fixture, a settings file
 * naming the server, a newly installed store and emptied lists. A second store made straight from
 * the cluster's settings plays another desk: it prepares events, commits while a screen is open,
 * and reads back what the screen saved. Messages pile up in the fixture, so a test clears them
 * before a step whose messages it counts, and queues an answer before the click that asks for it.
 */
#include "ServerTestSupport.h"
#include "support/StoreCalls.h"

#include "support/TestSupport.h"

#include "app/Avvio.h"
#include "app/Program.h"
#include "app/ServerLoader.h"
#include "app/WindowSet.h"
#include "booking/BookingTestSupport.h"
#include "booking/Evento.h"
#include "booking/Prenota_Posto.h"
#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "core/store/ListStore.h"
#include "events/ApriEvento.h"
#include "events/CreaEvento.h"
#include "kit/ModalDialog.h"
#include "kit/PictureButton.h"
#include "kit/RowListView.h"
#include "seats/Configura_Posti.h"
#include "server/ServerConnection.h"
#include "server/ServerLists.h"
#include "server/ServerModule.h"
#include "server/ServerSchema.h"
#include "server/ServerSession.h"
#include "server/ServerStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

// The chooser and the event screen of an installation whose settings name
// a server: the same windows and texts as with files, the lists on the
// server, another desk's commit shown without a save here.
class TestServerScreens : public QObject {
    Q_OBJECT

private slots:
    // Runs once, ahead of the first init(), which needs the module in place to install a store and
    // a running cluster to take the socket folder and port from.
    void initTestCase()
    {
        // The server's code is linked into this test: the program uses it as
        // it would the library it loads.
        ServerLoader::SetModuleForTesting(velmora_server_module());
        START_CLUSTER(m_cluster, m_database);
    }
    void init();
    void cleanup();

    void chooserListsCreatesAndDeletesOnTheServer();
    void namesWithSpacesAtTheEndsOpenAndDelete();
    void eventScreenBooksSavesAndTakesIn();
    void seatListIsKeptAndImportedFromTheServer();
    void aKilledConnectionIsMadeAgainUnderAnOpenScreen();
    void anUnreachableServerIsToldByTheChooser();

private:
    void writeSettings(const QString& host, int port);
    void openChooser();
    void click(QWidget* window, const char* button);
    // Each call gives a new store with its own view of the lists, so reading through a fresh one
    // shows what the server holds and not what an earlier store still has in memory.
    std::unique_ptr<ServerStore> otherDesk();
    std::unique_ptr<ListSession> savedByTheOtherDesk(ServerStore& other, const QString& name,
                                                    const QStringList& rows, QString* path);
    TfrmEvento* openFirstEvent();
    QString sql(const QString& text);

    // One server for the whole run. What a test leaves in velmora.lists is removed by the next
    // init(), not by a restart.
    PgCluster m_cluster;
    const QString m_database = u"velmora"_s;
    // Made anew in init() and dropped in cleanup(), so the folder, the settings and the recorded
    // messages do not pass from one test to the next.
    std::unique_ptr<ProgramFixture> m_fx;
};

void TestServerScreens::writeSettings(const QString& host, int port)
{
    // The host may be an address or a folder: PostgreSQL's client takes a host starting with a
    // slash as the folder of a Unix socket. The database and the user go in through one arg()
    // call, which fills %3 and %4 in a single pass, so a percent sign in the first value cannot be
    // taken for the second's place.
    m_fx->writeFile(u"Velmora_Server.ini"_s,
                    QStringLiteral("[Server]\r\nHost=%1\r\nPort=%2\r\nDatabase=%3\r\nUser=%4\r\n"
                                   "ConnectTimeout=2\r\nTLS=disable\r\n")
                        .arg(host)
                        .arg(port)
                        .arg(m_database, PgCluster::Superuser())
                        .toLatin1());
}

void TestServerScreens::init()
{
    // A notifier touched from a worker stays registered after it goes, and
    // the next event on its socket reaches freed memory.
    QTest::failOnWarning(QRegularExpression(u"from another thread"_s));
    // The order matters from here on: the settings are written through the fixture, and the store
    // is installed from the settings.
    m_fx = std::make_unique<ProgramFixture>();
    writeSettings(m_cluster.socketFolder(), m_cluster.port());
    Program::InstallListStore();
    // Empties the lists but keeps the tables. Before the first test there may be no tables yet,
    // which sql() lets pass.
    sql(u"DELETE FROM velmora.lists"_s);
}

void TestServerScreens::cleanup()
{
    // The fixture goes while its store is still installed. The check on top-level widgets then
    // fails the test that left a window behind, instead of letting that window upset the next one.
    m_fx.reset();
    Program::RemoveListStore();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

QString TestServerScreens::sql(const QString& text)
{
    // Goes through psql, apart from the program's own connections, so it can change or read tables
    // behind the program's back. An error other than a missing object ends the whole run through
    // qFatal, not just the current test.
    QString output;
    // The first test's store makes the tables.
    if (!m_cluster.psql(m_database, text, &output) && !output.contains(u"does not exist"_s))
        qFatal("psql failed: %s", qPrintable(output));
    // Trimmed so that a single value can be compared as it is: "1" and a line end come back as
    // "1".
    return output.trimmed();
}

std::unique_ptr<ServerStore> TestServerScreens::otherDesk()
{
    // Built from the cluster and not from Velmora_Server.ini, so it does not depend on what
    // writeSettings() last wrote.
    return std::make_unique<ServerStore>(ClusterSettings(m_cluster, m_database));
}

// An event the other desk made and saved with rows, its list left open there.
std::unique_ptr<ListSession> TestServerScreens::savedByTheOtherDesk(ServerStore& other, const QString& name,
                                                                   const QStringList& rows, QString* path)
{
    // QCOMPARE leaves its function with a bare return, which does not compile in one that returns
    // a value; the lambda gives it a void function to leave. A failure therefore ends the lambda
    // alone and the code goes on, which is why callers ask QTest::currentTestFailed() right after.
    [&] { QCOMPARE(CreateEvent(other, name, path), ListStore::Created::Created); }();
    std::unique_ptr<ListSession> theirs = other.open(EventOf(*path));
    [&] {
        // The list is opened before it is saved. The session is handed back still open, so the
        // server goes on counting this desk among those using the event until the caller closes
        // it.
        QCOMPARE(theirs->open().status, ListSession::Opened::Status::Loaded);
        QCOMPARE(theirs->save(RowList(rows), {}).outcome, ListSession::Outcome::Saved);
    }();
    return theirs;
}

// The first event of the chooser, opened from it as a desk does.
TfrmEvento* TestServerScreens::openFirstEvent()
{
    openChooser();
    // Row 0 is the wanted event because the tests that come through here leave exactly one event
    // on the server beforehand.
    ClickRow(child<RowListView>(Windows()->apriEvento(), "lstFiles"), 0);
    click(Windows()->apriEvento(), "btnApri");
    return Windows()->evento();
}

void TestServerScreens::openChooser()
{
    Windows()->avvio()->ShowWindow();
    click(Windows()->avvio(), "btnAssegna");
    // The comparison is with the full list of visible windows, so it also proves that the starting
    // window is hidden once the chooser is up.
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{u"frmApriEvento"_s});
}

void TestServerScreens::click(QWidget* window, const char* button)
{
    // Slots connected directly to the button have run by the time this returns. If one of them
    // opens a modal dialog, the call does not return until that dialog ends, so its handler or
    // answer must be queued beforehand.
    QTest::mouseClick(child<QAbstractButton>(window, button), Qt::LeftButton);
}

void TestServerScreens::chooserListsCreatesAndDeletesOnTheServer()
{
    // The settings file alone must have led to the server store; the cast gives null for a store
    // of another type.
    QVERIFY(dynamic_cast<ServerStore*>(&ListStore::Installed()));
    std::unique_ptr<ServerStore> other = otherDesk();
    QString alfa;
    QCOMPARE(CreateEvent(*other, u"alfa"_s, &alfa), ListStore::Created::Created);

    // Created from the window, on the server and not in the folder.
    Windows()->avvio()->ShowWindow();
    click(Windows()->avvio(), "btnCrea");
    QTest::keyClicks(child<QLineEdit>(Windows()->creaEvento(), "txtFile"), u"Gala"_s);
    click(Windows()->creaEvento(), "btnApplica");
    QCOMPARE(m_fx->messages().size(), 1);
    QCOMPARE(m_fx->messages().first().kind, Messages::Kind::Information);
    // Read through the other desk, so the new event is already visible outside this program. The
    // order is not that of character codes, where "G" (71) would come before "a" (97).
    QCOMPARE(*EventFiles(*other), (QStringList{u"alfa.eve"_s, u"Gala.eve"_s}));
    QVERIFY(!QFileInfo::exists(m_fx->path(u"Gala.eve"_s)));
    // The same name rules as files.
    Messages::Seam::clearShown();
    Windows()->avvio()->ShowWindow();
    click(Windows()->avvio(), "btnCrea");
    // Differs from the event made above by case alone. The refusal shows that "GALA" and "Gala"
    // count as the same name.
    QTest::keyClicks(child<QLineEdit>(Windows()->creaEvento(), "txtFile"), u"GALA"_s);
    click(Windows()->creaEvento(), "btnApplica");
    QCOMPARE(m_fx->messages().size(), 1);
    QVERIFY2(
        m_fx->lastMessage().startsWith(u"Attenzione: il nome dell'evento indicato è già stato utilizzato"_s),
        qPrintable(m_fx->lastMessage()));
    // The refused name leaves the creation window up. It is closed here because openChooser()
    // accepts no other visible window beside the chooser.
    click(Windows()->creaEvento(), "btnAnnulla");

    Messages::Seam::clearShown();
    openChooser();
    RowListView* files = child<RowListView>(Windows()->apriEvento(), "lstFiles");
    QCOMPARE(files->rowModel()->list().toStrings(), (QStringList{u"alfa.eve"_s, u"Gala.eve"_s}));
    QCOMPARE(child<QLabel>(Windows()->apriEvento(), "lblCreati")->text(), u"Sono stati creati 2 eventi."_s);

    // The other desk has alfa open: the confirmation says so.
    std::unique_ptr<ListSession> open = other->open(EventOf(alfa));
    QCOMPARE(open->open().status, ListSession::Opened::Status::Loaded);
    ClickRow(files, 0);
    // The answer must be waiting before the click, since the question is asked while the click is
    // still being handled.
    Messages::Seam::queueAnswer(true);
    click(Windows()->apriEvento(), "btnElimina");
    QCOMPARE(m_fx->messages().size(), 2);
    QCOMPARE(m_fx->messages()[0].kind, Messages::Kind::Confirmation);
    QVERIFY2(m_fx->messages()[0].text.startsWith(u"Attenzione: l'evento selezionato è aperto anche "_s),
             qPrintable(m_fx->messages()[0].text));
    // Confirmation first, then the notice of success: an event open on another desk brings a
    // warning in the question but does not stop the deletion.
    QCOMPARE(m_fx->messages()[1].kind, Messages::Kind::Information);
    QCOMPARE(m_fx->messages()[1].text, u"L'evento selezionato è stato eliminato con successo."_s);
    QCOMPARE(*EventFiles(*other), QStringList{u"Gala.eve"_s});
    // The chooser drops the row by itself, without being opened again. Gala moves up to row 0,
    // which the next ClickRow() relies on.
    QCOMPARE(files->rowModel()->list().toStrings(), QStringList{u"Gala.eve"_s});
    open->close();

    // Opened from the chooser.
    Messages::Seam::clearShown();
    ClickRow(files, 0);
    click(Windows()->apriEvento(), "btnApri");
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{u"frmEvento"_s});
    QCOMPARE(Windows()->evento()->eventName(), u"Gala"_s);
    QVERIFY(m_fx->messages().isEmpty());
}

// An event brought from a folder keeps its archive's name, spaces at either
// end included: listed, it opens and it is deleted, as in the folder.
void TestServerScreens::namesWithSpacesAtTheEndsOpenAndDelete()
{
    Server::Connection connection;
    StoreFailure failure;
    QVERIFY(connection.open(ClusterSettings(m_cluster, m_database), &failure));
    // Prepare() comes before import(), which needs the tables in place.
    QVERIFY(Server::Schema::Prepare(connection, &failure));
    Server::Lists lists(connection);
    QCOMPARE(
        lists.import(ListRef::Event(u" Spazio "_s), RowList(QStringList{u"A1"_s, u"A2"_s}), &failure),
        Server::Lists::Imported::Imported);

    TfrmEvento* screen = openFirstEvent();
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{u"frmEvento"_s});
    QVERIFY2(m_fx->messages().isEmpty(), qPrintable(ShownMessages()));
    QCOMPARE(screen->eventName(), u" Spazio "_s);
    QCOMPARE(screen->records()->list().toStrings(), (QStringList{u"A1"_s, u"A2"_s}));
    // Nothing was changed, so close() is accepted without a question; with unsaved work it would
    // ask first, as the booking test shows.
    QVERIFY(screen->close());

    openChooser();
    RowListView* files = child<RowListView>(Windows()->apriEvento(), "lstFiles");
    // The last space stands before the suffix. Trimming the row's text would lose the first space
    // alone, trimming the name would lose both, and either way the event would no longer be found.
    QCOMPARE(files->rowModel()->list().toStrings(), QStringList{u" Spazio .eve"_s});
    ClickRow(files, 0);
    Messages::Seam::queueAnswer(true);
    click(Windows()->apriEvento(), "btnElimina");
    QCOMPARE(m_fx->lastMessage(), u"L'evento selezionato è stato eliminato con successo."_s);
    QVERIFY(files->rowModel()->isEmpty());
    // A new store confirms that the event is gone from the server and not merely from the
    // chooser's rows.
    QCOMPARE(*EventFiles(*otherDesk()), QStringList());
}

void TestServerScreens::eventScreenBooksSavesAndTakesIn()
{
    std::unique_ptr<ServerStore> other = otherDesk();
    QString path;
    std::unique_ptr<ListSession> theirs =
        savedByTheOtherDesk(*other, u"Congresso"_s, {u"A1"_s, u"A2"_s, u"A3"_s, u"A4"_s}, &path);
    QVERIFY(!QTest::currentTestFailed());

    TfrmEvento* screen = openFirstEvent();
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{u"frmEvento"_s});
    QApplication::setActiveWindow(screen);
    QCOMPARE(screen->records()->list().toStrings(), (QStringList{u"A1"_s, u"A2"_s, u"A3"_s, u"A4"_s}));
    // Reads the records again at each call, which lets the QTRY checks below poll it while the
    // screen takes in changes.
    const auto person = [screen](int row) {
        return Rows::SplitBookingRow(screen->records()->at(row)).person;
    };
    // The other desk has it open, as another window would have a file.
    QTRY_COMPARE(m_fx->messages().size(), 1);
    QCOMPARE(m_fx->messages().first().kind, Messages::Kind::Information);
    QVERIFY2(m_fx->lastMessage().startsWith(
                 u"Questo evento è aperto anche in un'altra finestra di Velmora su questa "
                 u"postazione"_s),
             qPrintable(m_fx->lastMessage()));
    Messages::Seam::clearShown();

    // Booked here but not saved: this is the work that the other desk's commit must not overwrite.
    BookSeat(screen, 1, u"Rossi"_s);
    QCOMPARE(person(1), u"Rossi"_s);
    // Another desk's commit comes in without a save here, keeping the work here.
    RowList rows = theirs->loaded();
    // replaceSelected() works on the selected row, so select() comes first. Row 0 is A1, which is
    // untouched here, so the two desks' changes do not meet.
    rows.select(0);
    rows.replaceSelected(Rows::MakeBookingRow(u"A1"_s, u"Bianchi"_s, u"555"_s));
    QCOMPARE(theirs->save(rows, {}).outcome, ListSession::Outcome::Saved);
    // The commit has to travel through the server to the open screen, hence a wait of up to 5
    // seconds. Row 1 must then still hold Rossi, and no message may have been shown, as nothing
    // was contested.
    QTRY_COMPARE_WITH_TIMEOUT(person(0), u"Bianchi"_s, 5000);
    QCOMPARE(person(1), u"Rossi"_s);
    QVERIFY2(m_fx->messages().isEmpty(), qPrintable(ShownMessages()));

    // A seat another workstation is changing is told before it is booked here.
    rows = theirs->loaded();
    rows.select(2);
    rows.replaceSelected(Rows::MakeBookingRow(u"A3"_s, u"Verdi"_s, QString()));
    // Announces the change without saving it. The server then knows that A3 is being edited, while
    // the saved list still has it free.
    theirs->changed(rows);
    // Both desks share this machine's host name. Giving the copies another one makes the warning
    // name a workstation, cassa-2, where the first notice spoke of a window on this one.
    sql(u"UPDATE velmora.copies SET host = 'cassa-2'"_s);
    BookSeat(screen, 2, u"Neri"_s);
    QCOMPARE(ShownMessages(),
             OnlyMessage(
                 Messages::Kind::Warning,
                 u"Attenzione: il posto «A3» è in corso di modifica su un'altra postazione (cassa-2), dove è "
                 u"stato "
                 u"prenotato a Verdi senza essere ancora salvato. Se lo si cambia anche qui, varrà il primo "
                 u"salvataggio."_s));
    // The warning does not block: Neri is booked here all the same. Verdi is never saved, as the
    // other desk closes next, so A3 goes to this screen without a contest.
    QCOMPARE(person(2), u"Neri"_s);
    theirs->close();

    // Leaving by the title bar with work not saved asks first.
    Messages::Seam::clearShown();
    // Answering no must leave the window open with its work intact, because the save below still
    // needs that work.
    Messages::Seam::queueAnswer(false);
    screen->close();
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Confirmation,
                                          u"Attenzione: le modifiche fatte a questo evento non sono state "
                                          u"salvate.\r\n\r\nChiudere la finestra e scartarle?"_s));
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{u"frmEvento"_s});

    Messages::Seam::clearShown();
    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
    QVERIFY2(m_fx->messages().isEmpty(), qPrintable(ShownMessages()));
    std::unique_ptr<ListSession> reread = otherDesk()->open(EventOf(path));
    const ListSession::Opened saved = reread->open();
    // One row for each origin: A1 from the other desk's commit, A2 and A3 from this screen, A4
    // changed by nobody. The expected bookings pass through Rows::Trim because that is the form in
    // which rows come back.
    QCOMPARE(saved.rows.toStrings(),
             (QStringList{Rows::Trim(Rows::MakeBookingRow(u"A1"_s, u"Bianchi"_s, u"555"_s)),
                          Rows::Trim(Rows::MakeBookingRow(u"A2"_s, u"Rossi"_s, QString())),
                          Rows::Trim(Rows::MakeBookingRow(u"A3"_s, u"Neri"_s, QString())), u"A4"_s}));
    QVERIFY(!QFileInfo::exists(m_fx->path(u"Congresso.eve"_s)));
}

// The seat list screen saves to the server, and an event's Importa posti
// takes the server's seat list; the folder holds neither.
void TestServerScreens::seatListIsKeptAndImportedFromTheServer()
{
    std::unique_ptr<ServerStore> other = otherDesk();
    Windows()->avvio()->ShowWindow();
    click(Windows()->avvio(), "btnConfigura");
    TfrmConfigura_Posti* seats = Windows()->configuraPosti();
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{u"frmConfigura_Posti"_s});
    for (const QString& seat : {u"Palco 1"_s, u"Palco 2"_s}) {
        // The handler is pushed before the click that opens the dialog, because the click does not
        // return while the dialog is up. It holds its own copy of the seat's name, as it runs
        // later.
        Modal::Seam::push([seat](QDialog& dialog) {
            auto* field = child<QLineEdit>(&dialog, "txtNomePosto");
            QTest::keyClicks(field, seat);
            QTest::mouseClick(child<QAbstractButton>(&dialog, "btnApplica"), Qt::LeftButton);
        });
        click(seats, "btnAggiungi");
    }
    // No save button is pressed in this test: the two seats must be on the server once the screen
    // has been closed.
    click(seats, "btnChiudi");
    QVERIFY2(m_fx->messages().isEmpty(), qPrintable(ShownMessages()));
    const std::optional<RowList> onServer = other->seatListRows().rows;
    // Checked before use, because rows is empty as an optional when the seat list could not be
    // had, which is not the same as a list with no seats.
    QVERIFY(onServer);
    QCOMPARE(onServer->count(), 2);
    // Compares the beginning alone, as a seat's row may hold more than its name.
    QVERIFY(onServer->at(0).startsWith(u"Palco 1"_s));
    QVERIFY(onServer->at(1).startsWith(u"Palco 2"_s));
    QVERIFY(!QFileInfo::exists(m_fx->path(u"Elenco_Posti.lst"_s)));

    QString path;
    QCOMPARE(CreateEvent(*other, u"Gita"_s, &path), ListStore::Created::Created);
    TfrmEvento* screen = openFirstEvent();
    QVERIFY(screen->records()->list().toStrings().isEmpty());
    QTest::mouseClick(screen->btnImporta, Qt::LeftButton);
    // The event was empty just before, so the rows can come from nowhere but the import. They are
    // compared whole with the server's, then once more after the save through a new store.
    QCOMPARE(screen->records()->list().toStrings(), onServer->toStrings());
    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
    QVERIFY2(m_fx->messages().isEmpty(), qPrintable(ShownMessages()));
    std::unique_ptr<ListSession> saved = otherDesk()->open(EventOf(path));
    QCOMPARE(saved->open().rows.toStrings(), onServer->toStrings());
    QVERIFY(!QFileInfo::exists(m_fx->path(u"Gita.eve"_s)));
}

// An administrator ends this desk's connection while its screen is open:
// the screen connects again by itself, shows what it missed and saves.
void TestServerScreens::aKilledConnectionIsMadeAgainUnderAnOpenScreen()
{
    std::unique_ptr<ServerStore> other = otherDesk();
    QString path;
    std::unique_ptr<ListSession> theirs = savedByTheOtherDesk(*other, u"Assemblea"_s, {u"B1"_s, u"B2"_s}, &path);
    QVERIFY(!QTest::currentTestFailed());
    // Closed so that the event is not in use elsewhere when the screen opens it; the same session
    // is opened again further down.
    theirs->close();

    TfrmEvento* screen = openFirstEvent();
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{u"frmEvento"_s});
    QApplication::setActiveWindow(screen);
    // Left unsaved on purpose: the booking lives in this screen alone when its connection is cut,
    // and must survive the reconnection.
    BookSeat(screen, 1, u"Rossi"_s);
    auto* store = dynamic_cast<ServerStore*>(&ListStore::Installed());
    QVERIFY(store);
    // Ends the one backend registered for this desk, so the other desk keeps its connection. SQL's
    // count() skips nulls: "1" means that a single row with a backend was found for the desk's id.
    QCOMPARE(sql(u"SELECT count(pg_terminate_backend(backend)) FROM velmora.desks WHERE id = %1"_s.arg(
                 store->session().deskId())),
             u"1"_s);

    // This commit follows right after the cut, so the screen may have no connection on which to be
    // told of it. It has to read the list again once connected.
    QCOMPARE(theirs->open().status, ListSession::Opened::Status::Loaded);
    RowList rows = theirs->loaded();
    rows.select(0);
    rows.replaceSelected(Rows::MakeBookingRow(u"B1"_s, u"Bianchi"_s, QString()));
    QCOMPARE(theirs->save(rows, {}).outcome, ListSession::Outcome::Saved);
    theirs->close();
    // Covers the reconnection as well as the reading, hence 20 seconds where the connected case
    // above allows 5.
    QTRY_COMPARE_WITH_TIMEOUT(Rows::SplitBookingRow(screen->records()->at(0)).person, u"Bianchi"_s, 20000);
    QCOMPARE(Rows::SplitBookingRow(screen->records()->at(1)).person, u"Rossi"_s);

    Messages::Seam::clearShown();
    // The save goes over the new connection and must bring no message. The reread rows then hold
    // both desks' bookings.
    QTest::mouseClick(screen->btnSalva_e_Chiudi, Qt::LeftButton);
    QVERIFY2(m_fx->messages().isEmpty(), qPrintable(ShownMessages()));
    std::unique_ptr<ListSession> reread = otherDesk()->open(EventOf(path));
    QCOMPARE(reread->open().rows.toStrings(),
             (QStringList{Rows::Trim(Rows::MakeBookingRow(u"B1"_s, u"Bianchi"_s, QString())),
                          Rows::Trim(Rows::MakeBookingRow(u"B2"_s, u"Rossi"_s, QString()))}));
}

void TestServerScreens::anUnreachableServerIsToldByTheChooser()
{
    const int port = PgCluster::FreePort();
    // The settings must change before InstallListStore() is called again, so that the store set up
    // by init() gives way to one aimed at a port where no server answers.
    writeSettings(u"127.0.0.1"_s, port);
    Program::InstallListStore();
    openChooser();
    // The chooser is already visible when the warning arrives: a server that cannot be reached
    // does not keep the window from opening, it leaves the list empty.
    QTRY_COMPARE(m_fx->messages().size(), 1);
    QCOMPARE(m_fx->messages().first().kind, Messages::Kind::Warning);
    QVERIFY2(m_fx->lastMessage().startsWith(
                 u"Attenzione: non è stato possibile collegarsi al server PostgreSQL 127.0.0.1"_s),
             qPrintable(m_fx->lastMessage()));
    QCOMPARE(child<RowListView>(Windows()->apriEvento(), "lstFiles")->rowModel()->count(), 0);
}

// Makes a full QApplication, which the windows need.
QTEST_MAIN(TestServerScreens)
#include "tst_screens.moc"
