#include "ServerTestSupport.h"
#include "support/StoreCalls.h"
#include "support/TcpRelay.h"
#include "support/TestSupport.h"

#include "app/Avvio.h"
#include "app/Program.h"
#include "app/ServerLoader.h"
#include "app/WindowSet.h"
#include "booking/BookingTestSupport.h"
#include "booking/Evento.h"
#include "core/rows/Rows.h"
#include "events/ApriEvento.h"
#include "kit/ModalDialog.h"
#include "server/ServerModule.h"
#include "server/ServerSchema.h"
#include "server/ServerStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

using namespace Qt::StringLiterals;

// The event screen of a desk whose network to the server goes silent (a
// relay that stops forwarding, closing nothing): the screen keeps going
// while its save waits, the save gives up within its deadline and says so,
// a person may give it up sooner, and it saves once the network is back.
// The settings: a statement 1 s, the network 2 s, connecting 2 s.
class TestServerResponsive : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase() { m_relay.reset(); }

    void aSaveUnderACutNetworkGivesUpInTime();
    void aSaveGivenUpEndsAtOnce();
    void aCutUnderAnOpenScreenFreezesNothing();

private:
    static constexpr int CancelMs = 1000 + Server::Connection::AnswerMarginMilliseconds;
    static constexpr int GiveUpMs = CancelMs + 2000;
    static constexpr int SlackMs = 2500;

    TfrmEvento* openEvent();
    void click(QWidget* window, const char* button);
    QString reread();
    // Counts the ticks of a timer of the screen's thread while it lives.
    struct Ticks {
        QTimer timer;
        int count = 0;
        Ticks()
        {
            QObject::connect(&timer, &QTimer::timeout, [this] { ++count; });
            timer.start(50);
        }
    };

    PgCluster m_cluster;
    const QString m_database = u"velmora"_s;
    std::unique_ptr<TcpRelay> m_relay;
    std::unique_ptr<ProgramFixture> m_fx;
    int m_events = 0;
    QString m_event;
};

void TestServerResponsive::initTestCase()
{
    // The server's code is linked into this test: the program uses it as it
    // would the library it loads.
    ServerLoader::SetModuleForTesting(velmora_server_module());
    START_CLUSTER_BEHIND_RELAY(m_cluster, m_database, m_relay);
}

void TestServerResponsive::init()
{
    m_relay->resume();
    m_fx = std::make_unique<ProgramFixture>();
    m_fx->writeFile(
        u"Velmora_Server.ini"_s,
        QStringLiteral("[Server]\r\nHost=127.0.0.1\r\nPort=%1\r\nDatabase=%2\r\nUser=%3\r\nTLS=disable\r\n"
                       "ConnectTimeout=2\r\nStatementTimeout=1\r\nNetworkTimeout=2\r\nLockTimeout=1\r\n")
            .arg(m_relay->port())
            .arg(m_database, PgCluster::Superuser())
            .toLatin1());
    Program::InstallListStore();
    QString error;
    QVERIFY(m_cluster.psql(m_database, u"DELETE FROM velmora.lists"_s, &error));
    // One event, saved by a desk of its own that has left it.
    ServerStore other(ClusterSettings(m_cluster, m_database));
    m_event = u"Congresso %1"_s.arg(++m_events);
    QCOMPARE(other.createEvent(m_event).result, ListStore::Created::Created);
    std::unique_ptr<ListSession> list = other.open(ListRef::Event(m_event));
    list->open();
    QCOMPARE(list->save(RowList(QStringList{u"A1"_s, u"A2"_s, u"A3"_s}), {}).outcome,
             ListSession::Outcome::Saved);
    list->close();
}

void TestServerResponsive::cleanup()
{
    m_relay->resume();
    m_fx.reset();
    Program::RemoveListStore();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestServerResponsive::click(QWidget* window, const char* button)
{
    QTest::mouseClick(child<QAbstractButton>(window, button), Qt::LeftButton);
}

TfrmEvento* TestServerResponsive::openEvent()
{
    Windows()->avvio()->ShowWindow();
    click(Windows()->avvio(), "btnAssegna");
    ClickRow(child<RowListView>(Windows()->apriEvento(), "lstFiles"), 0);
    click(Windows()->apriEvento(), "btnApri");
    TfrmEvento* screen = Windows()->evento();
    QApplication::setActiveWindow(screen);
    return screen;
}

QString TestServerResponsive::reread()
{
    ServerStore reader(ClusterSettings(m_cluster, m_database));
    std::unique_ptr<ListSession> list = reader.open(ListRef::Event(m_event));
    const QStringList rows = list->open().rows.toStrings();
    list->close();
    return rows.join(u'|');
}

void TestServerResponsive::aSaveUnderACutNetworkGivesUpInTime()
{
    TfrmEvento* screen = openEvent();
    BookSeat(screen, 1, u"Rossi"_s);
    QStringList shown;
    for (const QString& row : screen->records()->list().toStrings())
        shown.append(Rows::Trim(row));
    const QString booked = shown.join(u'|');
    // Its unsaved change kept on the server, off the screen's thread.
    QTest::qWait(300);

    m_relay->cut();
    Messages::Seam::clearShown();
    const Ticks ticks;
    QElapsedTimer clock;
    clock.start();
    click(screen, "btnSalva_e_Chiudi");
    const qint64 waited = clock.elapsed();
    // The screen's thread went on meanwhile: its timer fired all along.
    QVERIFY2(ticks.count >= waited / 50 / 2, qPrintable(u"%1 ticks in %2 ms"_s.arg(ticks.count).arg(waited)));
    QVERIFY2(waited >= GiveUpMs - 100 && waited < GiveUpMs + SlackMs, qPrintable(QString::number(waited)));
    QVERIFY(Modal::Seam::opened().contains(u"dlgAttesa"_s));
    QCOMPARE(ShownMessages(),
             OnlyMessage(
                 Messages::Kind::Warning,
                 u"Attenzione: il server PostgreSQL 127.0.0.1 non ha risposto entro 5 secondi, nemmeno alla "
                 "richiesta di annullare l'operazione: la rete può essere interrotta. La connessione è stata "
                 "chiusa e sarà riaperta al prossimo passo."_s));
    // Nothing saved; the screen open with its rows.
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{u"frmEvento"_s});
    QCOMPARE(screen->records()->list().toStrings().size(), 3);
    QCOMPARE(Rows::SplitBookingRow(screen->records()->at(1)).person, u"Rossi"_s);
    QCOMPARE(reread(), u"A1|A2|A3"_s);

    m_relay->resume();
    Messages::Seam::clearShown();
    click(screen, "btnSalva_e_Chiudi");
    QVERIFY2(m_fx->messages().isEmpty(), qPrintable(ShownMessages()));
    QVERIFY(!screen->isVisible());
    QCOMPARE(reread(), booked);
}

void TestServerResponsive::aSaveGivenUpEndsAtOnce()
{
    TfrmEvento* screen = openEvent();
    BookSeat(screen, 0, u"Verdi"_s);
    QTest::qWait(300);

    m_relay->cut();
    Messages::Seam::clearShown();
    Modal::Seam::push([](QDialog& dialog) {
        QCOMPARE(dialog.objectName(), u"dlgAttesa"_s);
        QTest::mouseClick(child<QAbstractButton>(&dialog, "btnAnnulla"), Qt::LeftButton);
    });
    QElapsedTimer clock;
    clock.start();
    click(screen, "btnSalva_e_Chiudi");
    const qint64 waited = clock.elapsed();
    // Offered after a second, given up a second later: long before the deadline.
    QVERIFY2(waited < GiveUpMs - 1000, qPrintable(QString::number(waited)));
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Warning,
                                          u"L'operazione è stata interrotta prima che il server PostgreSQL "
                                          "127.0.0.1 rispondesse: non è stato salvato nulla."_s));
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{u"frmEvento"_s});
    QCOMPARE(reread(), u"A1|A2|A3"_s);

    m_relay->resume();
    Messages::Seam::clearShown();
    click(screen, "btnSalva_e_Chiudi");
    QVERIFY2(m_fx->messages().isEmpty(), qPrintable(ShownMessages()));
    QVERIFY(!screen->isVisible());
    QVERIFY(reread().startsWith(Rows::Trim(Rows::MakeBookingRow(u"A1"_s, u"Verdi"_s, QString()))));
}

// With the screen merely open, its looks at other desks' saves go on
// behind it: a cut of the network holds nothing up, a booking made
// meanwhile may skip the look at other desks' holds, and what another desk
// saved comes in once the network is back.
void TestServerResponsive::aCutUnderAnOpenScreenFreezesNothing()
{
    TfrmEvento* screen = openEvent();
    const auto person = [screen](int row) {
        return Rows::SplitBookingRow(screen->records()->at(row)).person;
    };
    m_relay->cut();
    Messages::Seam::clearShown();
    {
        const Ticks ticks;
        QTest::qWait(6000);
        QVERIFY2(ticks.count >= 6000 / 50 / 2, qPrintable(QString::number(ticks.count)));
    }
    QVERIFY(!Modal::Seam::opened().contains(u"dlgAttesa"_s));
    QVERIFY2(m_fx->messages().isEmpty(), qPrintable(ShownMessages()));

    // Booked while the network is cut: the look at other desks' holds is
    // offered to be given up, and the booking goes on.
    Modal::Seam::push([](QDialog& dialog) {
        QCOMPARE(dialog.objectName(), u"dlgAttesa"_s);
        QTest::mouseClick(child<QAbstractButton>(&dialog, "btnAnnulla"), Qt::LeftButton);
    });
    BookSeat(screen, 2, u"Neri"_s);
    QCOMPARE(person(2), u"Neri"_s);

    m_relay->resume();
    ServerStore other(ClusterSettings(m_cluster, m_database));
    std::unique_ptr<ListSession> theirs = other.open(ListRef::Event(m_event));
    RowList rows = theirs->open().rows;
    rows.select(0);
    rows.replaceSelected(Rows::MakeBookingRow(u"A1"_s, u"Bianchi"_s, QString()));
    QCOMPARE(theirs->save(rows, {}).outcome, ListSession::Outcome::Saved);
    theirs->close();
    QTRY_COMPARE_WITH_TIMEOUT(person(0), u"Bianchi"_s, 20000);
    QCOMPARE(person(2), u"Neri"_s);

    Messages::Seam::clearShown();
    click(screen, "btnSalva_e_Chiudi");
    QVERIFY2(m_fx->messages().isEmpty(), qPrintable(ShownMessages()));
    QVERIFY(!screen->isVisible());
}

QTEST_MAIN(TestServerResponsive)
#include "tst_responsive.moc"
