/*
 * Drives the start window with clicks, keys and a close request, then checks what a user would
 * notice: which window is left showing, how often the program ended, which controls act as
 * commands and in what order Tab visits them. Tests that need the window build a ProgramFixture
 * first, then reach the window through Windows() and its controls by object name. Three of the
 * tests take their cases from a table. The picture test needs no window and loads the SVG
 * resources directly.
 */
#include "support/TestSupport.h"

#include "app/Avvio.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSvgRenderer>
#include <QtTest>

/// The start window: its columns lead to the working screens, its exit ends
/// the program, and every command can be reached and named without a mouse.
class TestAvvio : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data: that one fills the
    // table, then the test slot runs once for each row with a fixture of its own.
    void columnControlOpensItsScreen_data();
    void columnControlOpensItsScreen();
    void exitEndsProgram_data();
    void exitEndsProgram();
    void commandsAreNamedFocusableButtons();
    void tabOrderFollowsLayout();
    void subtitleText();
    void artworkLoads_data();
    void artworkLoads();
};

void TestAvvio::columnControlOpensItsScreen_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QString>("screen");
    const QString configura = QStringLiteral("frmConfigura_Posti");
    const QString crea = QStringLiteral("frmCreaEvento");
    const QString assegna = QStringLiteral("frmApriEvento");
    // Nine mouse rows cover three kinds of control in three columns. The expected screen depends
    // on the column alone, so a picture, its button and its note must all lead to the same place.
    QTest::newRow("picture, left") << QStringLiteral("imgConfigura") << false << configura;
    QTest::newRow("button, left") << QStringLiteral("btnConfigura") << false << configura;
    QTest::newRow("note, left") << QStringLiteral("appConfigura") << false << configura;
    QTest::newRow("picture, middle") << QStringLiteral("imgCrea") << false << crea;
    QTest::newRow("button, middle") << QStringLiteral("btnCrea") << false << crea;
    QTest::newRow("note, middle") << QStringLiteral("appCrea") << false << crea;
    QTest::newRow("picture, right") << QStringLiteral("imgAssegna") << false << assegna;
    QTest::newRow("button, right") << QStringLiteral("btnAssegna") << false << assegna;
    QTest::newRow("note, right") << QStringLiteral("appAssegna") << false << assegna;
    // One control of each kind is tried with Enter, each in a different column, since a control
    // that answers the mouse need not answer the keyboard.
    QTest::newRow("Enter on the left button") << QStringLiteral("btnConfigura") << true << configura;
    QTest::newRow("Enter on the middle note") << QStringLiteral("appCrea") << true << crea;
    QTest::newRow("Enter on the right picture") << QStringLiteral("imgAssegna") << true << assegna;
}

void TestAvvio::columnControlOpensItsScreen()
{
    QFETCH(QString, control);
    QFETCH(bool, byEnter);
    QFETCH(QString, screen);
    ProgramFixture fx;
    Windows()->avvio()->ShowWindow();
    auto* command = child<QAbstractButton>(Windows()->avvio(), qPrintable(control));
    if (byEnter) {
        command->setFocus();
        QTest::keyClick(command, Qt::Key_Return);
    } else {
        QTest::mouseClick(command, Qt::LeftButton);
    }
    // Comparing the whole list, not just looking for the screen in it, also proves that the start
    // window has gone and that nothing else opened.
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{screen});
    // The start window disappears here as well, so this tells moving on to a screen apart from
    // leaving the program.
    QCOMPARE(fx.ends(), 0);
}

void TestAvvio::exitEndsProgram_data()
{
    QTest::addColumn<bool>("byTitleBar");
    QTest::newRow("exit picture") << false;
    QTest::newRow("title-bar close") << true;
}

void TestAvvio::exitEndsProgram()
{
    QFETCH(bool, byTitleBar);
    ProgramFixture fx;
    Windows()->avvio()->ShowWindow();
    if (byTitleBar)
        Windows()->avvio()->close();
    else
        QTest::mouseClick(child<QAbstractButton>(Windows()->avvio(), "imgEsci"), Qt::LeftButton);
    // Exactly one: an exit that was ignored gives 0, and one handled twice, say by the click and
    // again by the closing window, would give 2.
    QCOMPARE(fx.ends(), 1);
    QVERIFY(ProgramFixture::messages().isEmpty());
}

void TestAvvio::commandsAreNamedFocusableButtons()
{
    ProgramFixture fx;
    QStringList commands;
    for (QWidget* widget : Windows()->avvio()->findChildren<QWidget*>()) {
        // WA_SetCursor is set only on a widget given a cursor of its own. Without that test, a
        // plain child that merely inherits the hand from its parent would count as a command.
        const bool looksClickable =
            widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor;
        auto* button = qobject_cast<QAbstractButton*>(widget);
        // Either sign is enough to be examined, but the checks below demand both. A clickable
        // label with a hand cursor fails for not being a button, and a button without the hand
        // fails too.
        if (!button && !looksClickable)
            continue;
        QVERIFY2(button, qPrintable(widget->objectName()));
        QVERIFY2(looksClickable, qPrintable(widget->objectName()));
        QVERIFY2(button->focusPolicy() & Qt::TabFocus, qPrintable(widget->objectName()));
        QVERIFY2(!button->accessibleName().trimmed().isEmpty(), qPrintable(widget->objectName()));
        commands.append(widget->objectName());
    }
    // findChildren returns widgets in the order of the object tree, which is no part of this rule,
    // so the names are sorted to match the alphabetical list below.
    commands.sort();
    QStringList expected{
        QStringLiteral("appAssegna"), QStringLiteral("appConfigura"), QStringLiteral("appCrea"),
        QStringLiteral("btnAssegna"), QStringLiteral("btnConfigura"), QStringLiteral("btnCrea"),
        QStringLiteral("imgAssegna"), QStringLiteral("imgConfigura"), QStringLiteral("imgCopyright"),
        QStringLiteral("imgCrea"),    QStringLiteral("imgEsci"),      QStringLiteral("imgGuida"),
        QStringLiteral("imgInfo"),    QStringLiteral("imgSito")};
    QCOMPARE(commands, expected);
}

void TestAvvio::tabOrderFollowsLayout()
{
    ProgramFixture fx;
    const QStringList expected{
        QStringLiteral("imgInfo"),      QStringLiteral("imgGuida"),     QStringLiteral("imgConfigura"),
        QStringLiteral("btnConfigura"), QStringLiteral("appConfigura"), QStringLiteral("imgCrea"),
        QStringLiteral("btnCrea"),      QStringLiteral("appCrea"),      QStringLiteral("imgAssegna"),
        QStringLiteral("btnAssegna"),   QStringLiteral("appAssegna"),   QStringLiteral("imgCopyright"),
        QStringLiteral("imgSito"),      QStringLiteral("imgEsci")};
    QWidget* widget = child<QWidget>(Windows()->avvio(), "imgInfo");
    QStringList order;
    // The body runs before the condition, so imgInfo is recorded before its name can end the loop.
    // The chain is a ring: the walk stops on returning to imgInfo or once fourteen names are
    // collected. A control out of place therefore shows up as a difference in the lists, not as an
    // endless loop.
    do {
        // The focus chain also links widgets that Tab passes over, so those without a Tab focus
        // policy are left out, as are unnamed ones.
        if ((widget->focusPolicy() & Qt::TabFocus) && !widget->objectName().isEmpty())
            order.append(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget && order.size() < expected.size() && widget->objectName() != expected.first());
    QCOMPARE(order, expected);
}

void TestAvvio::subtitleText()
{
    ProgramFixture fx;
    auto* subtitle = child<QLabel>(Windows()->avvio(), "imgSottotitolo");
    QCOMPARE(subtitle->text(),
             QStringLiteral("Software per gestire la prenotazione dei posti a sedere in eventi quali "
                            "convegni, conferenze, congressi e meeting di ogni genere."));
}

void TestAvvio::artworkLoads_data()
{
    // A missing or malformed picture would paint nothing, silently.
    QTest::addColumn<QString>("resource");
    for (const char* name : {"seats", "speaker", "stand", "emblem", "title", "note", "info", "help",
                             "copyright", "exit", "btn_configura", "btn_crea", "btn_assegna"})
        QTest::newRow(name) << QStringLiteral(":/app/") + QLatin1String(name) + QStringLiteral(".svg");
}

void TestAvvio::artworkLoads()
{
    QFETCH(QString, resource);
    QSvgRenderer renderer(resource);
    QVERIFY(renderer.isValid());
    // A file can parse correctly and still have no extent, which would leave nothing to scale into
    // the control.
    QVERIFY(!renderer.defaultSize().isEmpty());
}

// The class is declared in a source file, so the code moc generates for it has to be included
// after its definition.
QTEST_MAIN(TestAvvio)
#include "tst_avvio.moc"
