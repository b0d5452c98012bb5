/*
 * Checks the information and credits windows, whose link and picture hand a mail or web command to
 * TMisc, and how TMisc turns such commands into addresses. The seam is installed around each test,
 * so a command is read from its list. Most window tests are data driven: Make picks the window by
 * a kind name, and the shared LinkWindow type lets the same steps run on both. Tests of the
 * opening functions instead push a callback on the modal seam before each call.
 */
#include "VelmoraSettings.h"
#include "info/Help.h"
#include "info/Info.h"
#include "info/LinkButton.h"
#include "info/Splash.h"
#include "info/TMisc.h"
#include "kit/ModalDialog.h"
#include "kit/PictureButton.h"
#include "support/GuiFixture.h"

#include <QTest>
#include <QUrlQuery>

namespace {

const QColor Rest(0xFF00008Bu);
// Shown while the mouse button is down on the link or its picture; Rest has to return on release.
const QColor Held(0xFFFFA500u);

// The spaces are left unescaped and the whole is quoted, as in a command line. That UrlFor still
// makes a valid address of it is checked in mailAddressKeepsSubjectAndBody.
QString MailCommand()
{
    return QStringLiteral("\"mailto:") + VelmoraSettings::MakerEmail() +
           QStringLiteral(
               "?subject=Software Velmora&body=Salve, desidererei avere le seguenti informazioni sul "
               "software in oggetto:\"");
}

// Handed over without quotes, unlike the mail command; UrlFor has to accept both forms.
QString WebCommand()
{
    return QStringLiteral("https://") + VelmoraSettings::MakerWebSite();
}

// A link window of the kind named, shown on its own.
std::unique_ptr<LinkWindow> Make(const QString& kind, QWidget* owner)
{
    if (kind == QLatin1String("info"))
        return std::make_unique<TfrmInfo>(owner);
    // Each kind other than "info" ends up here, so a mistyped name in a data row would test the
    // credits window.
    return std::make_unique<TfrmSplash>(owner);
}

} // namespace

class TestLinks : public QObject {
    Q_OBJECT
private slots:
    // Runs anew for each data row too, which lets the tests compare the complete command list with
    // a single entry.
    void init() { TMisc::Seam::install(); }
    void cleanup() { TMisc::Seam::uninstall(); }

    void commandsBecomeAddresses_data();
    void commandsBecomeAddresses();
    void mailAddressKeepsSubjectAndBody();
    void windowsLookAsDesigned_data();
    void windowsLookAsDesigned();
    void linkAndPictureHandTheSameCommand_data();
    void linkAndPictureHandTheSameCommand();
    void everyOpeningStartsAtRest_data();
    void everyOpeningStartsAtRest();
    void creditsCentreOnTheirOwner();
    void webStripOpensTheSameSite();
};

void TestLinks::commandsBecomeAddresses_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QUrl>("url");
    QTest::newRow("quoted path") << "\"/opt/Velmora/Guida.pdf\""
                                 << QUrl::fromLocalFile(QStringLiteral("/opt/Velmora/Guida.pdf"));
    QTest::newRow("quoted path with spaces")
        << "\"/home/a b/Velmora/Guida.pdf\""
        << QUrl::fromLocalFile(QStringLiteral("/home/a b/Velmora/Guida.pdf"));
    // In an address a hash starts the fragment. The path has to be treated as a file name, or
    // everything from #1 on would be cut off the path.
    QTest::newRow("quoted path with hash")
        << "\"/tmp/#1/Guida.pdf\"" << QUrl::fromLocalFile(QStringLiteral("/tmp/#1/Guida.pdf"));
    QTest::newRow("bare path") << "/opt/Velmora/Guida.pdf"
                               << QUrl::fromLocalFile(QStringLiteral("/opt/Velmora/Guida.pdf"));
    QTest::newRow("web address") << "https://www.example.it"
                                 << QUrl(QStringLiteral("https://www.example.it"));
    QTest::newRow("quoted web address")
        << "\"https://www.example.it\"" << QUrl(QStringLiteral("https://www.example.it"));
    // One quote is no pair, so nothing is stripped and the character itself is taken as a file
    // name.
    QTest::newRow("lone quote") << "\"" << QUrl::fromLocalFile(QStringLiteral("\""));
}

void TestLinks::commandsBecomeAddresses()
{
    QFETCH(QString, command);
    QFETCH(QUrl, url);
    QCOMPARE(TMisc::UrlFor(command), url);
    TMisc::Open(command);
    // The seam keeps the command as it was handed over, quotes included, not the address made from
    // it.
    QCOMPARE(TMisc::Seam::commands(), QStringList{command});
}

void TestLinks::mailAddressKeepsSubjectAndBody()
{
    const QUrl url = TMisc::UrlFor(MailCommand());
    QVERIFY(url.isValid());
    QCOMPARE(url.scheme(), QStringLiteral("mailto"));
    QCOMPARE(url.path(), VelmoraSettings::MakerEmail());
    const QUrlQuery query(url);
    // Full decoding turns escaped spaces back into plain ones, so the comparison holds however the
    // address stores them.
    QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
             QStringLiteral("Software Velmora"));
    QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
             QStringLiteral("Salve, desidererei avere le seguenti informazioni sul software in oggetto:"));
}

void TestLinks::windowsLookAsDesigned_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QString>("linkText");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QSize>("pictureSize");
    // The columns after the kind are title, client size, link text, and the name and size of the
    // picture; the title starts with a space.
    QTest::newRow("information") << "info"
                                 << " Informazioni su Velmora" << QSize(473, 579)
                                 << VelmoraSettings::MakerEmail() << "imgEmail" << QSize(23, 16);
    QTest::newRow("credits") << "splash" << QStringLiteral(" Velmora - ") + VelmoraSettings::MakerName()
                             << QSize(661, 467) << VelmoraSettings::MakerWebSite() << "imgWeb"
                             << QSize(39, 36);
}

void TestLinks::windowsLookAsDesigned()
{
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QSize, client);
    QFETCH(QString, linkText);
    QFETCH(QString, picture);
    QFETCH(QSize, pictureSize);
    auto window = Make(kind, nullptr);
    QCOMPARE(window->windowTitle(), caption);
    // Compared before the window is shown, so the platform's window manager has had no chance to
    // change the size.
    QCOMPARE(window->size(), client);
    QCOMPARE(window->lnkWeb->text(), linkText);
    QCOMPARE(window->lnkWeb->accessibleName(), linkText);
    QCOMPARE(window->lnkWeb->colour(), Rest);
    QVERIFY(window->lnkWeb->font().underline());
    QCOMPARE(window->lnkWeb->cursor().shape(), Qt::PointingHandCursor);
    auto* image = child<PictureButton>(window.get(), qPrintable(picture));
    QCOMPARE(image->size(), pictureSize);
    QCOMPARE(image->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(window->btnChiudi->text(), QStringLiteral("Chiudi"));
    // The text has to fit the width given to the link, or a longer address in the settings would
    // be cut off.
    QVERIFY(window->lnkWeb->sizeHint().width() <= window->lnkWeb->width());

    // Opens ready for Enter to close it.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(window->btnChiudi->hasFocus());
    QTest::keyClick(window->btnChiudi, Qt::Key_Return);
    QVERIFY(!window->isVisible());
    // Enter must reach only the close button, so no command may have gone out.
    QVERIFY(TMisc::Seam::commands().isEmpty());
}

void TestLinks::linkAndPictureHandTheSameCommand_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("command");
    // Each window has two rows with the same expected command, one for the text and one for the
    // picture.
    QTest::newRow("e-mail address") << "info"
                                    << "lnkWeb" << MailCommand();
    QTest::newRow("envelope") << "info"
                              << "imgEmail" << MailCommand();
    QTest::newRow("web address") << "splash"
                                 << "lnkWeb" << WebCommand();
    QTest::newRow("globe") << "splash"
                           << "imgWeb" << WebCommand();
}

void TestLinks::linkAndPictureHandTheSameCommand()
{
    QFETCH(QString, kind);
    QFETCH(QString, control);
    QFETCH(QString, command);
    auto window = Make(kind, nullptr);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Text link and picture share only QAbstractButton here, which is enough to press either by
    // its name.
    auto* pressed = child<QAbstractButton>(window.get(), qPrintable(control));

    QTest::mousePress(pressed, Qt::LeftButton);
    QCOMPARE(window->lnkWeb->colour(), Held);
    // Nothing may be handed over while the button is still down; the command belongs to the
    // release.
    QVERIFY(TMisc::Seam::commands().isEmpty());
    QTest::mouseRelease(pressed, Qt::LeftButton);
    QCOMPARE(window->lnkWeb->colour(), Rest);
    QCOMPARE(TMisc::Seam::commands(), QStringList{command});
    QVERIFY(window->isVisible());
}

void TestLinks::everyOpeningStartsAtRest_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("information") << "info";
    QTest::newRow("credits") << "splash";
}

void TestLinks::everyOpeningStartsAtRest()
{
    QFETCH(QString, kind);
    ScreenFixture fx;
    QWidget owner;
    QList<QColor> colours;
    QList<QPointer<QDialog>> windows;
    // The second opening is the one that matters: it would show the held colour if the first had
    // left it behind.
    for (int opening = 0; opening < 2; ++opening) {
        // One callback is pushed for each opening, and it runs while the call below has the window
        // open.
        Modal::Seam::push([&](QDialog& dialog) {
            auto* window = qobject_cast<LinkWindow*>(&dialog);
            colours.append(window->lnkWeb->colour());
            windows.append(&dialog);
            QCOMPARE(dialog.parentWidget(), &owner);
            QTest::mousePress(window->lnkWeb, Qt::LeftButton); // left held when Chiudi is pressed
            // No release follows the press on the link, so closing this way must not hand over a
            // command.
            window->btnChiudi->click();
        });
        if (kind == QLatin1String("info"))
            ShowInfoWindow(&owner);
        else
            ShowCreditsWindow(&owner);
        // The window has to be destroyed, not just hidden, by the time the opening function
        // returns.
        QVERIFY(windows.constLast().isNull());
    }
    // Comparing the whole list also proves that both callbacks ran.
    QCOMPARE(colours, (QList<QColor>{Rest, Rest}));
    QVERIFY(TMisc::Seam::commands().isEmpty());
}

void TestLinks::creditsCentreOnTheirOwner()
{
    QWidget owner;
    owner.setGeometry(200, 150, 1000, 700);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    TfrmSplash credits(&owner);
    credits.show();
    QVERIFY(QTest::qWaitForWindowExposed(&credits));
    // The credits are measured without their frame but the owner with it, so a small difference is
    // allowed for.
    const QPoint offset = credits.geometry().center() - owner.frameGeometry().center();
    // The limit is on the sum of both distances: 2 across and 2 down pass, 3 across and 2 down do
    // not.
    QVERIFY2(offset.manhattanLength() <= 4,
             qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
}

void TestLinks::webStripOpensTheSameSite()
{
    OpenMakerWebSite();
    TfrmSplash credits(nullptr);
    credits.show();
    QTest::mouseClick(credits.lnkWeb, Qt::LeftButton);
    // The first entry comes from the direct call, the second from the click; both have to be the
    // same command.
    QCOMPARE(TMisc::Seam::commands(), (QStringList{WebCommand(), WebCommand()}));
}

QTEST_MAIN(TestLinks)
#include "tst_links.moc"
