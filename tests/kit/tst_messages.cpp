/*
 * Checks the message boxes at three depths. Boxes from BuildMessageBox() are inspected and closed
 * without a modal loop; AskConfirmation() is then run for real, with a timer pressing a button
 * from inside its loop; last, Messages::Seam takes the place of the boxes, answering from a queue
 * and recording each message. The seam is shared state: the test that installs it also removes it,
 * and the test of the real modal box needs it absent.
 */
#include "kit/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

using Messages::Kind;

class TestMessages : public QObject {
    Q_OBJECT
private slots:
    void boxes_data();
    void boxes();
    void escape_data();
    void escape();
    void confirmationIgnoresTitleBarClose();
    void confirmationAnswerReachesCaller_data();
    void confirmationAnswerReachesCaller();
    void paragraphBreaks_data();
    void paragraphBreaks();
    void seamRecordsAndAnswers();
};

void TestMessages::boxes_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("title");
    // Icon and buttons travel as int, so boxes() converts the box's own values before comparing; a
    // set of buttons is the OR of its flags.
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("defaultButton");
    QTest::newRow("warning") << Kind::Warning << QStringLiteral("Warning") << int(QMessageBox::Warning)
                             << int(QMessageBox::Ok | QMessageBox::Cancel) << int(QMessageBox::Ok);
    QTest::newRow("information") << Kind::Information << QStringLiteral("Information")
                                 << int(QMessageBox::Information)
                                 << int(QMessageBox::Ok | QMessageBox::Cancel) << int(QMessageBox::Ok);
    QTest::newRow("confirmation") << Kind::Confirmation << QStringLiteral("Confirm")
                                  << int(QMessageBox::Question) << int(QMessageBox::Yes | QMessageBox::No)
                                  << int(QMessageBox::Yes);
    // A title bar without text: an empty title would show the program's name.
    QTest::newRow("plain") << Kind::Plain << QStringLiteral(" ") << int(QMessageBox::NoIcon)
                           << int(QMessageBox::Ok) << int(QMessageBox::Ok);
}

void TestMessages::boxes()
{
    QFETCH(Kind, kind);
    QFETCH(QString, title);
    QFETCH(int, icon);
    QFETCH(int, buttons);
    QFETCH(int, defaultButton);
    const auto box = Messages::BuildMessageBox(kind, QStringLiteral("Attenzione: prova."));
    QCOMPARE(box->windowTitle(), title);
    QCOMPARE(int(box->icon()), icon);
    QCOMPARE(int(box->standardButtons()), buttons);
    // defaultButton() gives a QPushButton* and button() a QAbstractButton*, while QCOMPARE wants
    // one type on both sides. The expected button is looked up in the same box, so the comparison
    // is of identity, not of labels.
    QCOMPARE(static_cast<QAbstractButton*>(box->defaultButton()),
             box->button(QMessageBox::StandardButton(defaultButton)));
    QCOMPARE(box->text(), QStringLiteral("Attenzione: prova."));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    // What the window system is given, not only the widget's property.
    box->winId();
    // winId() has forced a native window into being although the box is never shown; without it
    // windowHandle() would be null.
    QVERIFY(box->windowHandle());
    QCOMPARE(box->windowHandle()->title(), title);
}

void TestMessages::escape_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("closes");
    QTest::newRow("warning") << Kind::Warning << true;
    QTest::newRow("information") << Kind::Information << true;
    // A question has to be answered with one of its buttons, so Escape leaves it open; the two
    // kinds with a Cancel button give way to the key.
    QTest::newRow("confirmation") << Kind::Confirmation << false;
}

void TestMessages::escape()
{
    QFETCH(Kind, kind);
    QFETCH(bool, closes);
    const auto box = Messages::BuildMessageBox(kind, QStringLiteral("x"));
    // show() instead of exec() leaves control here, so the effect of the key can be read straight
    // from the box's visibility.
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QTest::keyClick(box.get(), Qt::Key_Escape);
    QCOMPARE(box->isVisible(), !closes);
}

void TestMessages::confirmationIgnoresTitleBarClose()
{
    const auto box = Messages::BuildMessageBox(Kind::Confirmation, QStringLiteral("x"));
    QVERIFY(!box->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    // close() returns false when the box refuses its close event. No is pressed only after that,
    // to show that a button still closes a box that ignores everything else tried here.
    QVERIFY(!box->close());
    QVERIFY(box->isVisible());
    box->button(QMessageBox::No)->click();
    QVERIFY(!box->isVisible());
}

void TestMessages::confirmationAnswerReachesCaller_data()
{
    QTest::addColumn<int>("pressed");
    QTest::addColumn<bool>("goesAhead");
    QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("no") << int(QMessageBox::No) << false;
}

void TestMessages::confirmationAnswerReachesCaller()
{
    QFETCH(int, pressed);
    QFETCH(bool, goesAhead);
    // The real box, answered from inside its own event loop.
    QTimer::singleShot(0, this, [pressed] {
        // AskConfirmation() blocks until it is answered, so the timer is armed before the call;
        // with a delay of 0 it fires once the box's loop runs, when the box is the active modal
        // widget.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        box->button(QMessageBox::StandardButton(pressed))->click();
    });
    QCOMPARE(AskConfirmation(QStringLiteral("Si conferma?")), goesAhead);
}

void TestMessages::paragraphBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("crlf crlf") << QStringLiteral("Uno.\r\n\r\nDue.") << QStringLiteral("Uno.\n\nDue.");
    // Here a "\r\n" also arises between the two breaks: replacing just that pair in "\n\r\n\r"
    // would leave "\n\n\r", so each "\n\r" has to count as one break.
    QTest::newRow("lfcr lfcr") << QStringLiteral("Uno.\n\r\n\rDue.") << QStringLiteral("Uno.\n\nDue.");
    QTest::newRow("no break") << QStringLiteral("Attenzione: password errata.")
                              << QStringLiteral("Attenzione: password errata.");
}

void TestMessages::paragraphBreaks()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(Messages::DisplayText(text), shown);
}

void TestMessages::seamRecordsAndAnswers()
{
    Messages::Seam::install();
    // One answer for the two questions that follow; the first takes it.
    Messages::Seam::queueAnswer(false);
    QVERIFY(!AskConfirmation(QStringLiteral("primo")));
    QVERIFY(AskConfirmation(QStringLiteral("secondo"))); // nothing queued: Yes
    ShowWarning(QStringLiteral("w"));
    ShowInformation(QStringLiteral("i"));
    ShowPlainMessage(QStringLiteral("p"));
    const QList<Messages::Record> shown = Messages::Seam::shown();
    // The records are copied out and the seam removed before the comparisons, because a failed
    // QCOMPARE leaves the function at once.
    Messages::Seam::uninstall();
    // Five calls give five records in call order: 0 and 1 the questions, 2 the warning, 3 the
    // information, 4 the plain message.
    QCOMPARE(shown.size(), 5);
    QCOMPARE(shown.at(0).kind, Kind::Confirmation);
    QCOMPARE(shown.at(0).text, QStringLiteral("primo"));
    QCOMPARE(shown.at(2).kind, Kind::Warning);
    QCOMPARE(shown.at(3).kind, Kind::Information);
    QCOMPARE(shown.at(4).kind, Kind::Plain);
    QVERIFY(QApplication::topLevelWidgets().isEmpty() || !QApplication::activeModalWidget());
}

QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
