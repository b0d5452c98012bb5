/*
 * Opens the help window and checks its look, its read-only text and the command its PDF link hands
 * to TMisc. The TMisc seam is installed around each test, so the tests read handed-over commands
 * from its list. Tests that go through ShowHelp first push a callback on the modal seam; it
 * receives the dialog that call opens and works on it from inside. The other tests build the
 * window directly and show it themselves.
 */
#include "core/rows/Rows.h"
#include "info/Guida.h"
#include "info/Help.h"
#include "info/LinkButton.h"
#include "info/TMisc.h"
#include "kit/ModalDialog.h"
#include "kit/PictureButton.h"
#include "support/GuiFixture.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

namespace {

// QPlainTextEdit gives its text back with bare line feeds, so a topic holding carriage returns
// would not compare equal without this replacement.
QString AsShown(HelpTopic topic)
{
    return HelpTopics::Text(topic).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Nothing is put between folder and file name, so ProgramFolder has to end with a separator:
// /opt/x/ becomes "/opt/x/Guida.pdf", quotes included.
QString PdfCommand()
{
    return QLatin1Char('"') + Rows::ProgramFolder() + QStringLiteral("Guida.pdf\"");
}

} // namespace

class TestGuida : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row. The tests compare the whole
    // command list, so it has to start out empty.
    void init() { TMisc::Seam::install(); }
    void cleanup() { TMisc::Seam::uninstall(); }

    void windowLooksAsDesigned();
    void textIsReadOnlyAndScrolls();
    void linkColourFollowsTheMouse_data();
    void linkColourFollowsTheMouse();
    void linkOpensTheGuideByKeyboard();
    void everyRequestGetsAFreshWindow();
    void chiudiEndsTheShowing();
};

void TestGuida::windowLooksAsDesigned()
{
    TfrmGuida window(nullptr);
    QCOMPARE(window.windowTitle(), QStringLiteral(" Guida all'utilizzo del software"));
    QCOMPARE(window.lblTitolo->text(), QStringLiteral("Argomento della guida."));
    QCOMPARE(window.lnkWeb->text(), QStringLiteral("Visualizza guida in formato PDF"));
    QCOMPARE(window.lnkWeb->colour(), QColor(0xFF00008Bu));
    QVERIFY(window.lnkWeb->font().underline());
    QCOMPARE(window.lblTitolo->font().bold(), true);
    QCOMPARE(window.txtGuida->size(), QSize(625, 350));
    QCOMPARE(window.imgPDF->size(), QSize(27, 27));
    QCOMPARE(window.btnChiudi->text(), QStringLiteral("Chiudi"));
    QCOMPARE(window.size(), TfrmGuida::DesignSize());

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.frameGeometry().size(), TfrmGuida::OuterSize());
    // The client area may come out larger than designed, and the contents are then expected in its
    // middle. With 10 by 6 spare pixels the text field sits at 22 + 5 and 130 + 3, which is 27,
    // 133.
    const QSize spare = window.size() - TfrmGuida::DesignSize();
    QCOMPARE(window.txtGuida->mapTo(&window, QPoint()),
             QPoint(22 + spare.width() / 2, 130 + spare.height() / 2));
    QVERIFY(window.txtGuida->hasFocus());
}

void TestGuida::textIsReadOnlyAndScrolls()
{
    TfrmGuida window(nullptr);
    window.txtGuida->setPlainText(HelpTopics::Text(HelpTopic::Panoramica));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPlainTextEdit* text = window.txtGuida;
    const QString before = text->toPlainText();
    QTest::keyClicks(text, QStringLiteral("abc"));
    QTest::keyClick(text, Qt::Key_Delete);
    QCOMPARE(text->toPlainText(), before);

    QScrollBar* bar = text->verticalScrollBar();
    // The topic has to be longer than the field, or the End and Home checks below would compare 0
    // with 0.
    QVERIFY(bar->maximum() > 0);
    // A maximum of 0 means that no line is wider than the field.
    QCOMPARE(text->horizontalScrollBar()->maximum(), 0);
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(bar->value(), bar->maximum());
    QTest::keyClick(text, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(bar->value(), 0);
}

void TestGuida::linkColourFollowsTheMouse_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("link text") << "lnkWeb";
    QTest::newRow("PDF icon") << "imgPDF";
}

void TestGuida::linkColourFollowsTheMouse()
{
    QFETCH(QString, control);
    ScreenFixture fx;
    TfrmGuida window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* pressed = child<QAbstractButton>(&window, qPrintable(control));

    // Pressing only changes the colour; the command goes out on release. Both controls colour the
    // text link, also when the icon is the one pressed.
    QTest::mousePress(pressed, Qt::LeftButton);
    QCOMPARE(window.lnkWeb->colour(), QColor(0xFFFFA500u));
    QVERIFY(TMisc::Seam::commands().isEmpty());
    QTest::mouseRelease(pressed, Qt::LeftButton);
    QCOMPARE(window.lnkWeb->colour(), QColor(0xFF00008Bu));
    QCOMPARE(TMisc::Seam::commands(), QStringList{PdfCommand()});
    QVERIFY(window.isVisible());
}

void TestGuida::linkOpensTheGuideByKeyboard()
{
    ScreenFixture fx;
    TfrmGuida window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.lnkWeb->setFocus();
    QTest::keyClick(window.lnkWeb, Qt::Key_Space);
    const QString guide = fx.path(QStringLiteral("Guida.pdf"));
    // The link is expected to point into the fixture's folder, quoted as a command, while UrlFor
    // drops the quotes to make a file address.
    QCOMPARE(TMisc::Seam::commands(), QStringList{QLatin1Char('"') + guide + QLatin1Char('"')});
    QCOMPARE(TMisc::UrlFor(TMisc::Seam::commands().constFirst()), QUrl::fromLocalFile(guide));
    QCOMPARE(window.lnkWeb->colour(), QColor(0xFF00008Bu));
}

void TestGuida::everyRequestGetsAFreshWindow()
{
    ScreenFixture fx;
    QWidget owner;
    // A QPointer turns null when its dialog is destroyed, which shows after ShowHelp that the
    // window was not merely hidden.
    QPointer<QDialog> first;
    Modal::Seam::push([&first](QDialog& dialog) {
        first = &dialog;
        auto* window = qobject_cast<TfrmGuida*>(&dialog);
        // Closed while the link is held: orange must not reach the next window.
        QTest::mousePress(window->lnkWeb, Qt::LeftButton);
    });
    ShowHelp(&owner, HelpTopic::Panoramica);
    QVERIFY(first.isNull());
    QVERIFY(owner.findChildren<TfrmGuida*>().isEmpty());

    QString title;
    QString text;
    QColor colour;
    // The values are copied out here because the window is gone once ShowHelp returns. A failing
    // QCOMPARE leaves only this callback, not the test.
    Modal::Seam::push([&](QDialog& dialog) {
        auto* window = qobject_cast<TfrmGuida*>(&dialog);
        QCOMPARE(window->parentWidget(), &owner);
        title = window->lblTitolo->text();
        text = window->txtGuida->toPlainText();
        colour = window->lnkWeb->colour();
    });
    ShowHelp(&owner, HelpTopic::CreazioneEvento);
    QCOMPARE(title, HelpTopics::Title(HelpTopic::CreazioneEvento));
    QCOMPARE(text, AsShown(HelpTopic::CreazioneEvento));
    QCOMPARE(colour, QColor(0xFF00008Bu));
    QCOMPARE(Modal::Seam::opened().size(), 2);
}

void TestGuida::chiudiEndsTheShowing()
{
    ScreenFixture fx;
    bool closed = false;
    Modal::Seam::push([&closed](QDialog& dialog) {
        auto* window = qobject_cast<TfrmGuida*>(&dialog);
        QTest::mouseClick(window->btnChiudi, Qt::LeftButton);
        // Visibility is read inside the callback, while the dialog still exists.
        closed = !dialog.isVisible();
    });
    ShowHelp(nullptr, HelpTopic::ConfigurazionePosti);
    QVERIFY(closed);
    QVERIFY(TMisc::Seam::commands().isEmpty());
}

QTEST_MAIN(TestGuida)
#include "tst_guida.moc"
