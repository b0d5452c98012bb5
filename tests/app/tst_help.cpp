/*
 * Clicks the help, information, credits and web controls of the program's long-lived windows and
 * compares what opened with what each control should open. Each test builds a fresh
 * ProgramFixture, finds the window and then the control by object name, and clicks it. The dialogs
 * are modal, so a handler has to be queued on Modal::Seam before the click. It runs while the
 * dialog is up and copies out what the comparisons need afterwards.
 */
#include "VelmoraSettings.h"
#include "core/content/HelpTopics.h"
#include "info/Guida.h"
#include "info/TMisc.h"
#include "kit/ModalDialog.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// Holds copies of the texts, because the window itself need not outlast the click that opened it.
struct Shown {
    QString objectName;
    QString caption;
    QString title;
    QString text;
};

// Queues a handler that records what the next help window showed.
void RecordNext(Shown* shown)
{
    // The handler keeps the raw pointer, so the Shown must outlive the click. A dialog of another
    // class leaves it empty, and the title comparison then fails.
    Modal::Seam::push([shown](QDialog& dialog) {
        auto* window = qobject_cast<TfrmGuida*>(&dialog);
        if (!window)
            return;
        *shown = {window->objectName(), window->windowTitle(), window->lblTitolo->text(),
                  window->txtGuida->toPlainText()};
    });
}

QString AsShown(HelpTopic topic)
{
    // QPlainTextEdit::toPlainText returns line breaks as a single line feed, so the CRLF pairs of
    // the topic text are reduced before the two are compared.
    return HelpTopics::Text(topic).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString WebCommand()
{
    return QStringLiteral("https://") + VelmoraSettings::MakerWebSite();
}

} // namespace

/// Help, information and credits reached from the long-lived windows of the
/// program: each caller opens its own topic or window.
class TestHelp : public QObject {
    Q_OBJECT
private slots:
    void callersOpenTheirTopic_data();
    void callersOpenTheirTopic();
    void startWindowOpensThem_data();
    void startWindowOpensThem();
};

void TestHelp::callersOpenTheirTopic_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("topic");
    // Blocks parted by an empty line in the shown text: 22 paragraphs mean 21 separators.
    QTest::addColumn<int>("paragraphs");
    QTest::addColumn<int>("deletions"); // times the deletion paragraph appears
    QTest::newRow("start window") << "frmAvvio"
                                  << "imgGuida" << int(HelpTopic::Panoramica) << 22 << 2;
    QTest::newRow("seat configuration") << "frmConfigura_Posti"
                                        << "btnGuida" << int(HelpTopic::ConfigurazionePosti) << 6 << 1;
    QTest::newRow("event creation") << "frmCreaEvento"
                                    << "imgGuida" << int(HelpTopic::CreazioneEvento) << 4 << 0;
    QTest::newRow("event chooser") << "frmApriEvento"
                                   << "imgGuida" << int(HelpTopic::AssegnazionePosti) << 7 << 1;
    QTest::newRow("event screen") << "frmEvento"
                                  << "btnGuida" << int(HelpTopic::AssegnazionePosti) << 7 << 1;
}

void TestHelp::callersOpenTheirTopic()
{
    QFETCH(QString, caller);
    QFETCH(QString, control);
    QFETCH(int, topic);
    QFETCH(int, paragraphs);
    QFETCH(int, deletions);
    ProgramFixture fx;
    QWidget* window = TopLevelWindow(caller);
    QVERIFY2(window, qPrintable(caller));
    auto* button = child<QAbstractButton>(window, qPrintable(control));

    Shown shown;
    RecordNext(&shown);
    button->click();
    // The whole list is compared, so a second window opened by the same click fails as well.
    QCOMPARE(Modal::Seam::opened(), QList<QString>{QStringLiteral("frmGuida")});
    QCOMPARE(shown.title, HelpTopics::Title(HelpTopic(topic)));
    QCOMPARE(shown.text, AsShown(HelpTopic(topic)));
    QCOMPARE(shown.text.split(QStringLiteral("\n\n")).size(), paragraphs);
    QCOMPARE(shown.text.count(HelpTopics::Paragraph(6)), deletions);
}

void TestHelp::startWindowOpensThem_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("window");  // dialog opened, if any
    QTest::addColumn<QString>("command"); // command handed over, if any
    QTest::newRow("information") << "imgInfo"
                                 << "frmInfo" << QString();
    QTest::newRow("credits") << "imgCopyright"
                             << "frmSplash" << QString();
    QTest::newRow("web strip") << "imgSito" << QString() << WebCommand();
}

void TestHelp::startWindowOpensThem()
{
    QFETCH(QString, control);
    QFETCH(QString, window);
    QFETCH(QString, command);
    ProgramFixture fx;
    QWidget* start = TopLevelWindow(QStringLiteral("frmAvvio"));
    QVERIFY(start);
    auto* button = child<QAbstractButton>(start, qPrintable(control));
    QWidget* owner = nullptr;
    // A handler is queued only where a dialog is due. The web strip has no window in its row, so
    // its list of opened dialogs must stay empty and owner is not checked.
    if (!window.isEmpty())
        Modal::Seam::push([&owner](QDialog& dialog) { owner = dialog.parentWidget(); });
    button->click();
    QCOMPARE(Modal::Seam::opened(), window.isEmpty() ? QList<QString>{} : QList<QString>{window});
    if (!window.isEmpty())
        QCOMPARE(owner, start);
    QCOMPARE(TMisc::Seam::commands(), command.isEmpty() ? QStringList{} : QStringList{command});
}

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
