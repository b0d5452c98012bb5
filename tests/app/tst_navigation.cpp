/*
 * Moves through the program's windows by calling their click slots, emitting their signals and
 * closing them, then checks which windows are visible, in what order they were shown and hidden,
 * and how often the end of the program was asked for. Each test builds a ProgramFixture, which
 * gives it a set of windows and collects messages and requests to end. A ShowHideLog is made or
 * cleared just before the step under test, so that it holds that step alone. In the changes logged
 * here the new window is shown before the old one is hidden, so the screen is never left without a
 * window.
 */
#include "access/CambiaPassword.h"
#include "access/Password.h"
#include "app/Avvio.h"
#include "app/WindowSet.h"
#include "booking/Evento.h"
#include "events/ApriEvento.h"
#include "events/CreaEvento.h"
#include "seats/Configura_Posti.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

// Records the order in which top-level windows are shown and hidden.
class ShowHideLog : public QObject {
public:
    // Entries read "show frmAvvio" or "hide frmAvvio", in the order the events arrive.
    QStringList events;
    // Watches the top-level windows that exist at this moment. One made later is not recorded, so
    // the log has to be created after the windows.
    ShowHideLog()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            events.append(QStringLiteral("show ") + watched->objectName());
        else if (event->type() == QEvent::Hide)
            events.append(QStringLiteral("hide ") + watched->objectName());
        // False passes the event on, so the windows behave as they would without the log.
        return false;
    }
};

class TestNavigation : public QObject {
    Q_OBJECT
private slots:
    void startShowsOnlyTheLogin();
    void windowsHaveTheirCaptions_data();
    void windowsHaveTheirCaptions();
    void workingScreensGoAndComeBack_data();
    void workingScreensGoAndComeBack();
    void loginLeadsOn_data();
    void loginLeadsOn();
    void changePasswordLeadsBackToAnEmptiedLogin();
    void chosenEventOpensTheEventScreenAndComesBack();
    void unreadableSeatListLeadsBackToStart();
    void startWindowEndsTheProgram();
    void loginCloseEndsTheProgram();
    void hiddenWindowKeepsItsContents();
    void loginWindowComesFirst();
};

void TestNavigation::startShowsOnlyTheLogin()
{
    ProgramFixture fx;
    // Building the windows must show none of them; Start is what brings up the login.
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList());
    fx.windows()->Start();
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{QStringLiteral("frmPassword")});
}

void TestNavigation::windowsHaveTheirCaptions_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::newRow("start") << QStringLiteral("frmAvvio") << QStringLiteral(" Velmora");
    QTest::newRow("change password") << QStringLiteral("frmCambiaPassword")
                                     << QStringLiteral(" Cambia password");
    QTest::newRow("configuration") << QStringLiteral("frmConfigura_Posti")
                                   << QStringLiteral(" Velmora - Configurazione posti");
    QTest::newRow("creation") << QStringLiteral("frmCreaEvento")
                              << QStringLiteral(" Velmora - Creazione evento");
    QTest::newRow("chooser") << QStringLiteral("frmApriEvento")
                             << QStringLiteral(" Velmora - Assegnazione posti a sedere");
    QTest::newRow("assignment") << QStringLiteral("frmEvento")
                                << QStringLiteral(" Velmora - Assegnazione posti a sedere");
}

void TestNavigation::windowsHaveTheirCaptions()
{
    QFETCH(QString, window);
    QFETCH(QString, caption);
    ProgramFixture fx;
    // The lookup goes by object name and finds windows that are still hidden, as all of them are
    // here.
    QWidget* found = TopLevelWindow(window);
    QVERIFY2(found, qPrintable(window));
    QCOMPARE(found->windowTitle(), caption);
    // Holds the leading blank as a rule of its own: a row whose expected caption lost it as well
    // would pass the comparison above but fail here.
    QVERIFY(found->windowTitle().startsWith(QLatin1Char(' ')));
}

using Opener = void (TfrmAvvio::*)();

void TestNavigation::workingScreensGoAndComeBack_data()
{
    QTest::addColumn<Opener>("open");
    QTest::addColumn<QString>("screen");
    // The column holds a pointer to a member function, so each row picks the click to call. The
    // cast gives the value exactly the column's type, which QTest checks when a row is filled.
    QTest::newRow("configuration") << Opener(&TfrmAvvio::imgConfiguraClick)
                                   << QStringLiteral("frmConfigura_Posti");
    QTest::newRow("creation") << Opener(&TfrmAvvio::imgCreaClick) << QStringLiteral("frmCreaEvento");
    QTest::newRow("chooser") << Opener(&TfrmAvvio::imgAssegnaClick) << QStringLiteral("frmApriEvento");
}

void TestNavigation::workingScreensGoAndComeBack()
{
    QFETCH(Opener, open);
    QFETCH(QString, screen);
    ProgramFixture fx;
    // The start window is shown before the log exists, so its own show is not among the entries
    // compared below.
    Windows()->avvio()->ShowWindow();
    ShowHideLog log;
    (Windows()->avvio()->*open)();
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{screen});
    QCOMPARE(log.events, (QStringList{QStringLiteral("show ") + screen, QStringLiteral("hide frmAvvio")}));

    // The title-bar close leads back exactly like the screen's own close.
    log.events.clear();
    QWidget* window = TopLevelWindow(screen);
    QVERIFY2(window, qPrintable(screen));
    // close() returns true only if the window accepted it, so a screen that refuses to close is
    // caught here.
    QVERIFY(window->close());
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{QStringLiteral("frmAvvio")});
    QCOMPARE(log.events, (QStringList{QStringLiteral("show frmAvvio"), QStringLiteral("hide ") + screen}));
    // Leaving a working screen must not count as a request to end the program.
    QCOMPARE(fx.ends(), 0);
}

using LoginSignal = void (TfrmPassword::*)();

void TestNavigation::loginLeadsOn_data()
{
    QTest::addColumn<LoginSignal>("wanted");
    QTest::addColumn<QString>("window");
    // The signals are sent directly, with no password typed, so this tests where they lead and not
    // the password check.
    QTest::newRow("password accepted")
        << LoginSignal(&TfrmPassword::passwordAccepted) << QStringLiteral("frmAvvio");
    QTest::newRow("change wanted") << LoginSignal(&TfrmPassword::passwordChangeWanted)
                                   << QStringLiteral("frmCambiaPassword");
}

void TestNavigation::loginLeadsOn()
{
    QFETCH(LoginSignal, wanted);
    QFETCH(QString, window);
    ProgramFixture fx;
    fx.windows()->Start();
    // Made after Start, so the login's first showing is left out.
    ShowHideLog log;
    (Windows()->password()->*wanted)();
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{window});
    QCOMPARE(log.events, (QStringList{QStringLiteral("show ") + window, QStringLiteral("hide frmPassword")}));
    QCOMPARE(fx.ends(), 0);
}

void TestNavigation::changePasswordLeadsBackToAnEmptiedLogin()
{
    ProgramFixture fx;
    fx.windows()->Start();
    TfrmPassword* login = Windows()->password();
    // Both fields are filled beforehand; otherwise finding them empty at the end would prove
    // nothing.
    child<QLineEdit>(login, "txtPassword")->setText(QStringLiteral("rossi"));
    child<QLabel>(login, "lblMemory")->setText(QStringLiteral("rossi"));
    emit login->passwordChangeWanted();
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{QStringLiteral("frmCambiaPassword")});

    ShowHideLog log;
    QVERIFY(Windows()->cambiaPassword()->close());
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{QStringLiteral("frmPassword")});
    QCOMPARE(log.events,
             (QStringList{QStringLiteral("show frmPassword"), QStringLiteral("hide frmCambiaPassword")}));
    // Compared after the return, when the login is visible again: both texts must have been
    // cleared along the way.
    QCOMPARE(child<QLineEdit>(login, "txtPassword")->text(), QString());
    QCOMPARE(child<QLabel>(login, "lblMemory")->text(), QString());
    QCOMPARE(fx.ends(), 0);
}

void TestNavigation::chosenEventOpensTheEventScreenAndComesBack()
{
    ProgramFixture fx;
    // The event needs a real file, since the event screen is opened on it; one row, A1, is enough.
    fx.writeFile(QStringLiteral("Gala d'autunno.eve"), "A1\r\n");
    Windows()->avvio()->ShowWindow();
    Windows()->avvio()->imgAssegnaClick();
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{QStringLiteral("frmApriEvento")});

    ShowHideLog log;
    emit Windows()->apriEvento()->eventChosen(fx.path(QStringLiteral("Gala d'autunno.eve")),
                                              ListRef::Event(QStringLiteral("Gala d'autunno")));
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{QStringLiteral("frmEvento")});
    QCOMPARE(log.events,
             (QStringList{QStringLiteral("show frmEvento"), QStringLiteral("hide frmApriEvento")}));
    // Path and name reach the event screen separately, the path from the signal's first argument
    // and the name from the list reference, so both are checked.
    QCOMPARE(Windows()->evento()->archivePath(), fx.path(QStringLiteral("Gala d'autunno.eve")));
    QCOMPARE(Windows()->evento()->eventName(), QStringLiteral("Gala d'autunno"));

    log.events.clear();
    QVERIFY(Windows()->evento()->close());
    // Closing the event goes back to the start window, not to the chooser it was opened from.
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{QStringLiteral("frmAvvio")});
    QCOMPARE(log.events, (QStringList{QStringLiteral("show frmAvvio"), QStringLiteral("hide frmEvento")}));
    QVERIFY(fx.messages().isEmpty());
    QCOMPARE(fx.ends(), 0);
}

// The seat screen asks to leave while it still shows; the set hides it.
void TestNavigation::unreadableSeatListLeadsBackToStart()
{
    ProgramFixture fx;
    // A folder with the seat list's name makes reading fail: the name exists but cannot be read as
    // a file.
    QVERIFY(QDir(fx.folder()).mkdir(QStringLiteral("Elenco_Posti.lst")));
    Windows()->avvio()->ShowWindow();
    Windows()->avvio()->imgConfiguraClick();
    // The return may come after the click has ended, so this keeps running the event loop until
    // the start window is alone or the time is up.
    QTRY_COMPARE(ProgramFixture::visibleWindows(), QStringList{QStringLiteral("frmAvvio")});
    // One warning and no more: the failure must be reported once, not again on the way back.
    QCOMPARE(fx.messages().size(), 1);
    QCOMPARE(fx.messages().constFirst().kind, Messages::Kind::Warning);
}

void TestNavigation::startWindowEndsTheProgram()
{
    ProgramFixture fx;
    Windows()->avvio()->ShowWindow();
    Windows()->avvio()->imgEsciClick();
    // The fixture counts requests to end and the test goes on, so the count adds up: the click
    // makes it 1 and the close below makes it 2.
    QCOMPARE(fx.ends(), 1);
    Windows()->avvio()->close();
    QCOMPARE(fx.ends(), 2);
    QVERIFY(fx.messages().isEmpty());
}

void TestNavigation::loginCloseEndsTheProgram()
{
    ProgramFixture fx;
    fx.windows()->Start();
    Windows()->password()->close();
    QCOMPARE(fx.ends(), 1);
}

void TestNavigation::hiddenWindowKeepsItsContents()
{
    ProgramFixture fx;
    // The event screen gets its event while hidden and is not shown in this test; showing and
    // hiding another window must leave that event in place.
    Windows()->evento()->SetEvent(fx.path(QStringLiteral("Convegno.eve")), QStringLiteral("Convegno"));
    Windows()->avvio()->ShowWindow();
    Windows()->avvio()->hide();
    QCOMPARE(Windows()->evento()->eventName(), QStringLiteral("Convegno"));
}

// At start-up the login window is made alone and shown; the other windows
// are made once it is painted, or at once when one of them is asked for.
void TestNavigation::loginWindowComesFirst()
{
    // With false the fixture makes no windows of its own, so those found below belong to the sets
    // made in this test.
    ProgramFixture fx(false);
    const auto made = [](const char* name) { return TopLevelWindow(QString::fromLatin1(name)) != nullptr; };
    {
        // The block limits the set's life: its windows go with it, which the check after the block
        // confirms.
        WindowSet windows(WindowSet::Opening::LoginFirst);
        QVERIFY(made("frmPassword"));
        QVERIFY(!made("frmAvvio"));
        QVERIFY(!made("frmEvento"));
        windows.Start();
        QVERIFY(QTest::qWaitForWindowExposed(windows.password()));
        // The other windows are made from the event loop once the login is on screen, so this
        // waits for one of them. The next checks need no wait, as the rest are made along with it.
        QTRY_VERIFY(made("frmEvento"));
        QVERIFY(made("frmAvvio"));
        QVERIFY(made("frmCambiaPassword"));
        // Made does not mean shown: the login is still the only window visible.
        QCOMPARE(ProgramFixture::visibleWindows(), QStringList{QStringLiteral("frmPassword")});
        emit windows.password()->passwordAccepted();
        QCOMPARE(ProgramFixture::visibleWindows(), QStringList{QStringLiteral("frmAvvio")});
    }
    QVERIFY(!made("frmPassword"));
    {
        WindowSet windows(WindowSet::Opening::LoginFirst);
        // Start is not called and the event loop does not run here, so asking for the event screen
        // must itself make the remaining windows, the start window included.
        QVERIFY(windows.evento());
        QVERIFY(made("frmAvvio"));
    }
}

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
