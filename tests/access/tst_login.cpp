/*
 * Drives the login window with simulated typing, key presses and clicks, and checks how it answers
 * for different contents of the store file unins000.dll. Qt Test calls init before and cleanup
 * after each data row, so each starts with its own fixture and window. A test that needs a
 * particular store writes it before show, then types and submits. The outcome is read from the
 * fixture's accepted, changeWanted and endWanted counts, the recorded messages and the windows
 * still visible.
 */
#include "AccessFixture.h"
#include "StoreFile.h"
#include "VelmoraSettings.h"
#include "core/access/Crypt.h"
#include "core/access/PasswordStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

const QString wrongPassword = QStringLiteral("Attenzione: password errata.");
// Expected only when the stored value cannot be deciphered. A missing file, section, key or value
// is expected to give wrongPassword instead.
const QString readError =
    QStringLiteral("Attenzione: si è verificato un errore durante la procedura di lettura "
                   "della password. Si consiglia di reinstallare il software.");

// The bytes passed in must be UTF-8, or the accented rows would compare the wrong characters.
QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

class TestLogin : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: a slot ending in _data fills the table for the slot without
    // that ending, so both must be renamed together.
    void init();
    void cleanup();
    void loginCheck_data();
    void loginCheck();
    void wrongPasswordClearsField();
    void blankFieldKeepsOkDisabled_data();
    void blankFieldKeepsOkDisabled();
    void unusualStoreValues_data();
    void unusualStoreValues();
    void unreadableStoreValue();
    void focusFrameFollowsField();
    void endingWithTheFocusInTheFieldRunsNoHandler();
    void esciEndsProgram();
    void cambiaPasswordOpensItsWindow();
    void shippedStoreHoldsInitialPassword();

private:
    void show();
    void type(const QString& text) { TypeText(txtPassword, text); }

    // Owns the login window. The raw pointers below lead into it and dangle once fx is reset.
    std::unique_ptr<AccessFixture> fx;
    TfrmPassword* login = nullptr;
    QLineEdit* txtPassword = nullptr;
    QAbstractButton* cmdOK = nullptr;
    QLabel* lblMemory = nullptr;
};

void TestLogin::init()
{
    fx = std::make_unique<AccessFixture>();
    Messages::Seam::clearShown();
    login = &fx->login;
    txtPassword = child<QLineEdit>(login, "txtPassword");
    cmdOK = child<QAbstractButton>(login, "cmdOK");
    lblMemory = child<QLabel>(login, "lblMemory");
}

void TestLogin::cleanup()
{
    fx.reset();
}

void TestLogin::show()
{
    // Waits for activation and then for focus, since later checks depend on the field having it. A
    // failed check returns from show alone, not from the test that called it.
    login->ShowWindow();
    QVERIFY(QTest::qWaitForWindowActive(login));
    QTRY_VERIFY(txtPassword->hasFocus());
}

// The rows fix the comparison rule: blanks around the password and the case of plain letters do
// not matter, but the case of accented letters does. Stored "CAFFÈ" opens with "caffÈ" and not
// with "CAFFè".
void TestLogin::loginCheck_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("opens");
    // Nine cases, each submitted once by button and once by key, make 18 rows.
    for (const bool enter : {false, true}) {
        const char* how = enter ? "Enter" : "OK";
        const auto row = [how](const char* name) { return &QTest::addRow("%s, %s", name, how); };
        *row("same") << S("ROSSI") << S("ROSSI") << true;
        *row("spaces and mixed case") << S("ROSSI") << S("  rOsSi   ") << true;
        *row("stored with inner space") << S("MARIO ROSSI") << S("mario rossi") << true;
        *row("prefix only") << S("ROSSI") << S("ross") << false;
        *row("longer") << S("ROSSI") << S("rossini") << false;
        *row("accented, same case") << S("CAFFÈ") << S("caffÈ") << true;
        *row("accented, other case") << S("CAFFÈ") << S("CAFFè") << false;
        *row("lower accented stored") << S("perché") << S("PERCHé") << true;
        *row("lower accented, typed upper") << S("perché") << S("perchÉ") << false;
    }
}

void TestLogin::loginCheck()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, opens);
    // The tag's ending, as in "same, Enter", chooses the way to submit. If the suffix in
    // loginCheck_data changed, every row would quietly use the mouse.
    const bool enter = QString::fromLatin1(QTest::currentDataTag()).endsWith(QLatin1String("Enter"));
    fx->writeFile(QStringLiteral("unins000.dll"), StoreHolding(stored));
    show();
    type(typed);
    QVERIFY(cmdOK->isEnabled());
    if (enter)
        QTest::keyClick(txtPassword, Qt::Key_Return);
    else
        QTest::mouseClick(cmdOK, Qt::LeftButton);

    QCOMPARE(fx->accepted.count(), opens ? 1 : 0);
    // The login only asks to go on; the window set moves on.
    QCOMPARE(ScreenFixture::visibleWindows(), QStringList{QStringLiteral("frmPassword")});
    QCOMPARE(ShownMessages(), opens ? QString() : OnlyMessage(Messages::Kind::Plain, wrongPassword));
    QCOMPARE(lblMemory->text(), QString());
    // Logging in, whether it succeeds or fails, must leave the store byte for byte as it was.
    QCOMPARE(fx->readFile(QStringLiteral("unins000.dll")), StoreHolding(stored));
}

void TestLogin::wrongPasswordClearsField()
{
    fx->writeFile(QStringLiteral("unins000.dll"), StoreHolding(QStringLiteral("ROSSI")));
    show();
    // Three failures in a row must not lock the window: each clears the field, disables OK and
    // keeps the focus, and the right password is still accepted afterwards.
    for (int attempt = 0; attempt < 3; ++attempt) {
        type(QStringLiteral("bianchi"));
        // This is the keypad key; the other tests send Key_Return, and both must submit.
        QTest::keyClick(txtPassword, Qt::Key_Enter);
        QCOMPARE(txtPassword->text(), QString());
        QVERIFY(!cmdOK->isEnabled());
        QVERIFY(txtPassword->hasFocus());
    }
    QCOMPARE(ScreenFixture::messages().size(), 3);
    QCOMPARE(fx->accepted.count(), 0);
    type(QStringLiteral("rossi"));
    QTest::mouseClick(cmdOK, Qt::LeftButton);
    QCOMPARE(fx->accepted.count(), 1);
}

void TestLogin::blankFieldKeepsOkDisabled_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("nothing") << QString();
    QTest::newRow("spaces") << QStringLiteral("    ");
    QTest::newRow("typed then erased") << QStringLiteral("a\b");
}

void TestLogin::blankFieldKeepsOkDisabled()
{
    QFETCH(QString, typed);
    fx->writeFile(QStringLiteral("unins000.dll"), StoreHolding(QStringLiteral("ROSSI")));
    show();
    QVERIFY(!cmdOK->isEnabled());
    for (const QChar c : typed) {
        // In the data a \b stands for a press of Backspace, so "a\b" types one letter and erases
        // it.
        if (c == u'\b')
            QTest::keyClick(txtPassword, Qt::Key_Backspace);
        else
            QTest::keyClick(txtPassword, c.toLatin1());
    }
    QVERIFY(!cmdOK->isEnabled());
    // Return must not get round the disabled button: a blank field gives neither a wrong password
    // message nor an accepted login.
    QTest::keyClick(txtPassword, Qt::Key_Return);
    QVERIFY(ScreenFixture::messages().isEmpty());
    QCOMPARE(fx->accepted.count(), 0);
    QCOMPARE(ScreenFixture::visibleWindows(), QStringList{QStringLiteral("frmPassword")});
    // Shows that OK was disabled because the field was blank, not for good.
    type(QStringLiteral("x"));
    QVERIFY(cmdOK->isEnabled());
}

// Whatever the store holds, the login tells only right from wrong.
void TestLogin::unusualStoreValues_data()
{
    const QString hex = Crypt::EncipherToHex(u"ROSSI");
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<bool>("opens");
    QTest::newRow("lower-case digits")
        << QByteArray("[Accesso]\r\nValore=" + hex.toLower().toLatin1()) << true;
    // A single hex digit left over at the end is tolerated, and the password before it still
    // counts.
    QTest::newRow("odd final digit") << QByteArray("[Accesso]\r\nValore=" + hex.toLatin1() + "A") << true;
    QTest::newRow("stored with blanks around")
        << QByteArray("[Accesso]\r\nValore=" + Crypt::EncipherToHex(u"  ROSSI \t").toLatin1()) << true;
    // An empty array tells unusualStoreValues to write no file at all, so it cannot also stand for
    // an existing empty file.
    QTest::newRow("no file") << QByteArray() << false;
    QTest::newRow("no section") << QByteArray("[Altro]\r\nValore=" + hex.toLatin1()) << false;
    QTest::newRow("no key") << QByteArray("[Accesso]\r\nAltro=" + hex.toLatin1()) << false;
    QTest::newRow("empty value") << QByteArray("[Accesso]\r\nValore=\r\n") << false;
}

void TestLogin::unusualStoreValues()
{
    QFETCH(QByteArray, store);
    QFETCH(bool, opens);
    if (!store.isEmpty())
        fx->writeFile(QStringLiteral("unins000.dll"), store);
    show();
    type(QStringLiteral("rossi"));
    QTest::mouseClick(cmdOK, Qt::LeftButton);
    QCOMPARE(fx->accepted.count(), opens ? 1 : 0);
    QCOMPARE(ScreenFixture::visibleWindows(), QStringList{QStringLiteral("frmPassword")});
    QCOMPARE(ShownMessages(), opens ? QString() : OnlyMessage(Messages::Kind::Plain, wrongPassword));
    // A login without a store must not create one.
    QCOMPARE(QFile::exists(fx->path(QStringLiteral("unins000.dll"))), !store.isEmpty());
}

void TestLogin::unreadableStoreValue()
{
    // ZZ are not hex digits, so the whole value is unreadable even though a good password precedes
    // them.
    fx->writeFile(QStringLiteral("unins000.dll"),
                  "[Accesso]\r\nValore=" + Crypt::EncipherToHex(u"ROSSI").toLatin1() + "ZZ\r\n");
    show();
    type(QStringLiteral("rossi"));
    QTest::keyClick(txtPassword, Qt::Key_Return);
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Plain, readError));
    // Unlike after a wrong password, the typed text stays and OK remains enabled.
    QCOMPARE(txtPassword->text(), QStringLiteral("rossi"));
    QVERIFY(cmdOK->isEnabled());
    QCOMPARE(lblMemory->text(), QString());
    QCOMPARE(fx->accepted.count(), 0);
    QCOMPARE(ScreenFixture::visibleWindows(), QStringList{QStringLiteral("frmPassword")});
}

void TestLogin::focusFrameFollowsField()
{
    auto* effPassword = child<QWidget>(login, "effPassword");
    // isHidden reads the widget's own setting, so it means something before the window is shown,
    // when isVisible would be false for any child.
    QVERIFY(effPassword->isHidden());
    show();
    QVERIFY(effPassword->isVisible());
    type(QStringLiteral("x"));
    QTest::keyClick(txtPassword, Qt::Key_Tab);
    QVERIFY(!txtPassword->hasFocus());
    QVERIFY(effPassword->isHidden());
    // Sent to whichever control Tab reached, so the test does not depend on which one follows the
    // field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QVERIFY(effPassword->isVisible());
}

// Destroying the window takes the focus from its field; under the
// sanitizers a focus handler that still ran would stop the test.
void TestLogin::endingWithTheFocusInTheFieldRunsNoHandler()
{
    show();
    type(QStringLiteral("rossi"));
    // The window goes while its field has the focus. cleanup then resets an already empty pointer,
    // which does nothing.
    fx.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestLogin::esciEndsProgram()
{
    show();
    QTest::mouseClick(child<QAbstractButton>(login, "cmdEsci"), Qt::LeftButton);
    // The window asks once for the program to end and also takes itself off the screen.
    QCOMPARE(fx->endWanted.count(), 1);
    QVERIFY(ScreenFixture::visibleWindows().isEmpty());
}

void TestLogin::cambiaPasswordOpensItsWindow()
{
    show();
    QTest::mouseClick(child<QAbstractButton>(login, "btnCambiaPassword"), Qt::LeftButton);
    // Only the request is checked: one changeWanted, with neither of the other two signals.
    QCOMPARE(fx->changeWanted.count(), 1);
    QCOMPARE(fx->accepted.count(), 0);
    QCOMPARE(fx->endWanted.count(), 0);
}

// The store the build ships, the program's cipher and the note that names
// the initial password must agree.
void TestLogin::shippedStoreHoldsInitialPassword()
{
    const QString shipped = QStringLiteral(VELMORA_PROGRAM_FOLDER "/unins000.dll");
    QVERIFY2(QFile::exists(shipped), qPrintable(shipped));
    const QString value = PasswordStore::ReadValue(shipped);
    // Compared as an optional, so a value that cannot be deciphered fails the comparison instead
    // of being dereferenced.
    QCOMPARE(Crypt::DecipherFromHex(value),
             std::optional<QString>(PasswordStore::Normalise(VelmoraSettings::InitialPassword())));
    QVERIFY(
        child<QLabel>(login, "lblNota")->text().contains(VelmoraSettings::InitialPassword().toHtmlEscaped()));

    // The login works on a copy in the fixture's folder, leaving the shipped file out of the
    // test's reach.
    QFile::copy(shipped, fx->path(QStringLiteral("unins000.dll")));
    show();
    type(VelmoraSettings::InitialPassword().toLower());
    QTest::keyClick(txtPassword, Qt::Key_Return);
    QCOMPARE(fx->accepted.count(), 1);
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
