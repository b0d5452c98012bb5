/*
 * Drives a real HintLine with simulated pointer moves and compares the strip's text afterwards.
 * init() builds a fresh window before each test and registers its parts, so a test starts from the
 * idle text "Pronto..."; the paths of pointerMoves() are then walked with moveTo() or a direct
 * move to bare background. The expected texts follow one rule: a command sets its hint, the
 * background empties the strip, and a control without a hint or the strip itself leaves the text
 * as it was.
 */
#include "kit/HintLine.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

// A screen in miniature: a background with a command, a control without a
// hint, and the hint strip itself.
class TestHintLine : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void idleTextStaysUntilTheFirstChange();
    void pointerMoves_data();
    void pointerMoves();
    void idleTextIsNeverRestored();

private:
    void moveTo(QWidget* widget);
    QWidget* m_window = nullptr;
    QLabel* m_panInfo = nullptr;
    QPushButton* m_command = nullptr;
    QLabel* m_inert = nullptr;
    HintLine* m_hints = nullptr;
};

void TestHintLine::init()
{
    m_window = new QWidget;
    m_window->resize(400, 200);
    m_panInfo = new QLabel(QStringLiteral("Pronto..."), m_window);
    m_panInfo->setGeometry(0, 170, 400, 30);
    m_command = new QPushButton(QStringLiteral("Aggiungi posto"), m_window);
    m_command->setGeometry(10, 10, 120, 30);
    m_inert = new QLabel(QStringLiteral("immagine"), m_window);
    m_inert->setGeometry(200, 10, 120, 60);
    m_hints = new HintLine(m_panInfo, m_window);
    m_hints->addBackground(m_window);
    m_hints->addCommand(m_command, QStringLiteral("Aggiungi un posto all'elenco."));
    m_hints->addInert(m_inert);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestHintLine::cleanup()
{
    // The labels and the button are children of the window and go with it, so they are not deleted
    // one by one.
    delete m_window;
}

void TestHintLine::moveTo(QWidget* widget)
{
    // Two neighbouring points, so at least one move ends where the pointer was not already, even
    // if it rests on the widget's centre.
    QTest::mouseMove(widget, widget->rect().center());
    QTest::mouseMove(widget, widget->rect().center() + QPoint(1, 1));
}

void TestHintLine::idleTextStaysUntilTheFirstChange()
{
    QCOMPARE(m_hints->text(), QStringLiteral("Pronto..."));
}

void TestHintLine::pointerMoves_data()
{
    // A path is a list of steps separated by spaces, walked from left to right; the text is
    // compared once, after the last step.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("over a command") << QStringLiteral("command")
                                    << QStringLiteral("Aggiungi un posto all'elenco.");
    QTest::newRow("command then background") << QStringLiteral("command background") << QString();
    QTest::newRow("command then a control without a hint")
        << QStringLiteral("command inert") << QStringLiteral("Aggiungi un posto all'elenco.");
    QTest::newRow("command then the hint strip")
        << QStringLiteral("command strip") << QStringLiteral("Aggiungi un posto all'elenco.");
}

void TestHintLine::pointerMoves()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    for (const QString& step : path.split(QLatin1Char(' '))) {
        if (step == QLatin1String("command"))
            moveTo(m_command);
        else if (step == QLatin1String("inert"))
            moveTo(m_inert);
        else if (step == QLatin1String("strip"))
            moveTo(m_panInfo);
        else
            QTest::mouseMove(m_window, QPoint(380, 120));
    }
    QCOMPARE(m_hints->text(), expected);
}

void TestHintLine::idleTextIsNeverRestored()
{
    // (380, 120) is bare window: the image ends at x = 319 and the strip starts at y = 170. This
    // first move already wipes "Pronto...", and hiding and showing the window must not bring it
    // back.
    QTest::mouseMove(m_window, QPoint(380, 120));
    QCOMPARE(m_hints->text(), QString());
    m_window->hide();
    m_window->show();
    QCOMPARE(m_hints->text(), QString());
}

QTEST_MAIN(TestHintLine)
#include "tst_hintline.moc"
