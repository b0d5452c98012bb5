/*
 * Drives the change-password window with key and mouse events, and checks the message shown, what
 * the fields hold afterwards and the password left in the store file. Each test starts from a new
 * fixture and a store holding ROSSI, reaches the window through the login with open(), and mostly
 * goes on with fill() and pressOK(). A refusal must leave both the window and the store in place.
 * A change made, or a window closed, must lead back to an emptied login, where the test itself
 * plays the part of the window set.
 */
#include "AccessFixture.h"
#include "StoreFile.h"
#include "core/access/Crypt.h"
#include "core/access/PasswordStore.h"
#include "support/FileSizeLimit.h"
#include "support/Unprivileged.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <unistd.h>

namespace {

QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Compared whole with the message shown, so a change of a single character in the window's wording
// fails these tests.
const QString wrongOld = S("Attenzione: vecchia password errata.");
const QString notConfirmed = S("Attenzione: la nuova password non è stata confermata correttamente. "
                               "E' necessario reinserire entrambi i valori.");
const QString changed = S("Modifica della password completata con successo.");
const QString changeError = S("Attenzione: si è verificato un errore durante la procedura di modifica della "
                              "password. Si consiglia di reinstallare il software.");

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and again for each row of its
// data; a slot ending in _data fills the table for the test of the same name.
class TestChangePassword : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void wrongOldPassword();
    void confirmation_data();
    void confirmation();
    void newPasswordWorksInAnyCase_data();
    void newPasswordWorksInAnyCase();
    void okNeedsAllThreeFields_data();
    void okNeedsAllThreeFields();
    void enterCyclesFieldsOnly();
    void focusFramesFollowFields();
    void endingWithTheFocusInAFieldRunsNoHandler_data();
    void endingWithTheFocusInAFieldRunsNoHandler();
    void everyCloseReturnsToClearedLogin_data();
    void everyCloseReturnsToClearedLogin();
    void reopeningShowsEmptyFields();
    void outOfReachPasswordRefused_data();
    void outOfReachPasswordRefused();
    void unreadableStoreValue();
    void failedWriteKeepsOldStore_data();
    void failedWriteKeepsOldStore();

private:
    void open();
    void fill(const QString& oldPassword, const QString& newPassword, const QString& confirmation);
    void pressOK() { QTest::mouseClick(cmdOK, Qt::LeftButton); }
    QString storedPassword() const;
    void verifyBackAtClearedLogin();

    // Owns both windows. The pointers below lead into it: init() sets them anew for each test, and
    // they must not be used once fx is reset.
    std::unique_ptr<AccessFixture> fx;
    TfrmCambiaPassword* window = nullptr;
    QLineEdit* txtPasswordOld = nullptr;
    QLineEdit* txtPasswordNew = nullptr;
    QLineEdit* txtConferma = nullptr;
    QAbstractButton* cmdOK = nullptr;
};

void TestChangePassword::init()
{
    // The fixture comes first, as the windows and the folder for the store file belong to it.
    fx = std::make_unique<AccessFixture>();
    Messages::Seam::clearShown();
    window = &fx->change;
    txtPasswordOld = child<QLineEdit>(window, "txtPasswordOld");
    txtPasswordNew = child<QLineEdit>(window, "txtPasswordNew");
    txtConferma = child<QLineEdit>(window, "txtConferma");
    cmdOK = child<QAbstractButton>(window, "cmdOK");
    // The store holds the password in capitals, while the tests type it as "rossi": the window has
    // to take it in either case.
    fx->writeFile(QStringLiteral("unins000.dll"), StoreHolding(QStringLiteral("ROSSI")));
}

void TestChangePassword::cleanup()
{
    // Does nothing when a test has already reset the fixture itself.
    fx.reset();
}

// Reached as a user reaches it: from the login window, which asks for it.
void TestChangePassword::open()
{
    fx->login.ShowWindow();
    QVERIFY(QTest::qWaitForWindowActive(&fx->login));
    // A test may call open() twice, so earlier signals are dropped before one is counted.
    fx->changeWanted.clear();
    QTest::mouseClick(child<QAbstractButton>(&fx->login, "btnCambiaPassword"), Qt::LeftButton);
    QCOMPARE(fx->changeWanted.count(), 1);
    Navigate(&fx->login, window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Focus arrives through the event loop, so it is waited for and not just checked once.
    QTRY_VERIFY(txtPasswordOld->hasFocus());
}

void TestChangePassword::fill(const QString& oldPassword, const QString& newPassword,
                              const QString& confirmation)
{
    // Typed key by key, so the window's handlers run for each letter as they do for a user. The
    // text is added to what a field already holds, so the fields should be empty beforehand.
    TypeText(txtPasswordOld, oldPassword);
    TypeText(txtPasswordNew, newPassword);
    TypeText(txtConferma, confirmation);
}

QString TestChangePassword::storedPassword() const
{
    // A value that cannot be deciphered gives "?", which is none of the passwords expected here,
    // so the comparison fails with something to read.
    return Crypt::DecipherFromHex(PasswordStore::ReadValue(fx->path(QStringLiteral("unins000.dll"))))
        .value_or(S("?"));
}

// The window closes and asks to leave; the window set then shows the login
// emptied.
void TestChangePassword::verifyBackAtClearedLogin()
{
    // Leaving must be asked for exactly once. The count is cleared afterwards so that a later
    // departure in the same test can be counted from zero.
    QCOMPARE(fx->changeLeft.count(), 1);
    fx->changeLeft.clear();
    // No window at all is visible at this point: the change window has hidden itself, and showing
    // the login is not its business.
    QVERIFY(ScreenFixture::visibleWindows().isEmpty());
    fx->login.ShowEmptied(window);
    QCOMPARE(ScreenFixture::visibleWindows(), QStringList{QStringLiteral("frmPassword")});
    auto* txtPassword = child<QLineEdit>(&fx->login, "txtPassword");
    QCOMPARE(txtPassword->text(), QString());
    QCOMPARE(child<QLabel>(&fx->login, "lblMemory")->text(), QString());
    QVERIFY(!child<QAbstractButton>(&fx->login, "cmdOK")->isEnabled());
    QVERIFY(QTest::qWaitForWindowActive(&fx->login));
    QTRY_VERIFY(txtPassword->hasFocus());
}

// Only the old password is emptied and focused. The new one and its confirmation stay, so the user
// need not type them again, and OK is disabled because one field is now blank.
void TestChangePassword::wrongOldPassword()
{
    open();
    fill(S("BIANCHI"), S("nuova"), S("nuova"));
    pressOK();
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Plain, wrongOld));
    QCOMPARE(txtPasswordOld->text(), QString());
    QVERIFY(txtPasswordOld->hasFocus());
    QCOMPARE(txtPasswordNew->text(), S("nuova"));
    QCOMPARE(txtConferma->text(), S("nuova"));
    QVERIFY(!cmdOK->isEnabled());
    QCOMPARE(storedPassword(), S("ROSSI"));
    QCOMPARE(child<QLabel>(window, "lblMemory")->text(), QString());
}

// The two entries are compared without their outer spaces but with letter case, although the store
// keeps a-z in capitals: "Verdi" and "verdi" do not match, yet "Verdi" twice is stored as VERDI.
// Accented letters are kept as typed, hence CAFFè.
void TestChangePassword::confirmation_data()
{
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::newRow("same") << S("Verdi") << S("Verdi") << S("VERDI");
    QTest::newRow("outer spaces differ") << S("  Verdi") << S("Verdi   ") << S("VERDI");
    QTest::newRow("a-z case differs") << S("Verdi") << S("verdi") << QString();
    QTest::newRow("accented case differs") << S("perché") << S("perchÉ") << QString();
    QTest::newRow("inner space differs") << S("Ver di") << S("Verdi") << QString();
    QTest::newRow("same as old") << S("rossi") << S("rossi") << S("ROSSI");
    QTest::newRow("accent keeps its case") << S("Caffè") << S("Caffè") << S("CAFFè");
}

void TestChangePassword::confirmation()
{
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmation);
    QFETCH(QString, stored);
    open();
    // The old password, unlike the confirmation, is accepted in any case and with outer spaces.
    fill(S(" rossi "), newPassword, confirmation);
    pressOK();
    if (stored.isEmpty()) {
        QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Plain, notConfirmed));
        // A refused confirmation empties just the two new fields; the old password stays exactly
        // as typed, spaces included.
        QCOMPARE(txtPasswordOld->text(), S(" rossi "));
        QCOMPARE(txtPasswordNew->text(), QString());
        QCOMPARE(txtConferma->text(), QString());
        QVERIFY(txtPasswordNew->hasFocus());
        QCOMPARE(storedPassword(), S("ROSSI"));
        QCOMPARE(ScreenFixture::visibleWindows(), QStringList{QStringLiteral("frmCambiaPassword")});
        QCOMPARE(fx->changeLeft.count(), 0);
    } else {
        QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Plain, changed));
        // Read back from the file, so the message of success alone does not pass the test.
        QCOMPARE(storedPassword(), stored);
        verifyBackAtClearedLogin();
    }
}

void TestChangePassword::newPasswordWorksInAnyCase_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("opens");
    QTest::newRow("as set") << S("Nuova Chiave") << true;
    QTest::newRow("lower") << S("nuova chiave") << true;
    QTest::newRow("upper, spaces") << S("  NUOVA CHIAVE ") << true;
    // Once the password is changed, the old one must no longer open the program.
    QTest::newRow("old password") << S("rossi") << false;
}

// Goes the whole way round: the change is made in one window and then tried in the login, which
// has to take the new password from the store.
void TestChangePassword::newPasswordWorksInAnyCase()
{
    QFETCH(QString, typed);
    QFETCH(bool, opens);
    open();
    fill(S("rossi"), S("Nuova Chiave"), S("Nuova Chiave"));
    pressOK();
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Plain, changed));
    verifyBackAtClearedLogin();

    auto* txtPassword = child<QLineEdit>(&fx->login, "txtPassword");
    TypeText(txtPassword, typed);
    // In the login, Return confirms the password; in the change window it merely moves to the next
    // field.
    QTest::keyClick(txtPassword, Qt::Key_Return);
    QCOMPARE(fx->accepted.count(), opens ? 1 : 0);
}

void TestChangePassword::okNeedsAllThreeFields_data()
{
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("all filled") << S("a") << S("b") << S("c") << true;
    // Spaces alone count as an empty field.
    QTest::newRow("old blank") << S("   ") << S("b") << S("c") << false;
    QTest::newRow("new empty") << S("a") << QString() << S("c") << false;
    QTest::newRow("confirmation blank") << S("a") << S("b") << S(" ") << false;
}

void TestChangePassword::okNeedsAllThreeFields()
{
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmation);
    QFETCH(bool, enabled);
    open();
    QVERIFY(!cmdOK->isEnabled());
    // The values need not be right: OK depends on the fields being filled, and the passwords are
    // checked only when it is pressed.
    fill(oldPassword, newPassword, confirmation);
    QCOMPARE(cmdOK->isEnabled(), enabled);
    // Emptying any one field disables OK again.
    if (enabled) {
        // The field holds the single letter "b", so one Backspace empties it.
        QTest::keyClick(txtPasswordNew, Qt::Key_Backspace);
        QVERIFY(!cmdOK->isEnabled());
    }
}

// Return must never press OK, even while OK is enabled, so all three fields are filled first.
void TestChangePassword::enterCyclesFieldsOnly()
{
    open();
    fill(S("rossi"), S("verdi"), S("verdi"));
    QVERIFY(cmdOK->isEnabled());
    txtPasswordOld->setFocus();
    // Two full rounds starting from the old password, which shows that the confirmation leads back
    // to the first field.
    const QList<QLineEdit*> cycle{txtPasswordNew, txtConferma, txtPasswordOld,
                                  txtPasswordNew, txtConferma, txtPasswordOld};
    for (QLineEdit* next : cycle) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // The Enter key of the number pad is a key code of its own and has to behave like Return. The
    // unchanged store and the absence of messages show that OK was not pressed.
    QTest::keyClick(txtConferma, Qt::Key_Enter);
    QVERIFY(ScreenFixture::messages().isEmpty());
    QCOMPARE(storedPassword(), S("ROSSI"));
    QCOMPARE(txtPasswordOld->text(), S("rossi"));
    QCOMPARE(ScreenFixture::visibleWindows(), QStringList{QStringLiteral("frmCambiaPassword")});
}

void TestChangePassword::focusFramesFollowFields()
{
    open();
    const QList<QPair<QLineEdit*, QWidget*>> pairs{
        {txtPasswordOld, child<QWidget>(window, "effPasswordOld")},
        {txtPasswordNew, child<QWidget>(window, "effPasswordNew")},
        {txtConferma, child<QWidget>(window, "effConferma")},
    };
    // For each focused field all three frames are checked, nine checks in all, so a frame that
    // stayed visible after its field lost the focus is found too.
    for (const auto& focused : pairs) {
        focused.first->setFocus();
        for (const auto& pair : pairs)
            QCOMPARE(pair.second->isVisible(), pair.first == focused.first);
    }
}

void TestChangePassword::endingWithTheFocusInAFieldRunsNoHandler_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("old password") << QStringLiteral("txtPasswordOld");
    QTest::newRow("new password") << QStringLiteral("txtPasswordNew");
    QTest::newRow("confirmation") << QStringLiteral("txtConferma");
}

// Destroying the windows takes the focus from the field; under the
// sanitizers a focus handler that still ran would stop the test.
void TestChangePassword::endingWithTheFocusInAFieldRunsNoHandler()
{
    QFETCH(QString, field);
    open();
    auto* edit = window->findChild<QLineEdit*>(field);
    QVERIFY(edit);
    edit->setFocus();
    // The field must really have the focus before the windows go, otherwise their end would take
    // nothing away and the test would prove nothing.
    QTRY_VERIFY(edit->hasFocus());
    TypeText(edit, S("rossi"));
    // Destroyed here and not in cleanup(), so that what is left can be checked. From this line on
    // edit and window point to nothing.
    fx.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

// The window's own button and a plain close() must end the same way.
void TestChangePassword::everyCloseReturnsToClearedLogin_data()
{
    QTest::addColumn<bool>("byChiudi");
    QTest::newRow("Chiudi") << true;
    QTest::newRow("closed by the system") << false;
}

void TestChangePassword::everyCloseReturnsToClearedLogin()
{
    QFETCH(bool, byChiudi);
    open();
    // All fields are filled with a valid change, so the unchanged store afterwards shows that
    // closing does not carry it out.
    fill(S("rossi"), S("verdi"), S("verdi"));
    if (byChiudi)
        QTest::mouseClick(child<QAbstractButton>(window, "cmdEsci"), Qt::LeftButton);
    else
        window->close();
    verifyBackAtClearedLogin();
    QCOMPARE(storedPassword(), S("ROSSI"));
    QVERIFY(ScreenFixture::messages().isEmpty());
    // Leaving the change window must not be taken for a wish to end the program.
    QCOMPARE(fx->endWanted.count(), 0);
}

void TestChangePassword::reopeningShowsEmptyFields()
{
    open();
    // The confirmation differs in case and is refused, which leaves the old password in its field.
    // With the "x" typed below, two fields hold text when the window closes, so finding them empty
    // later means something.
    fill(S("rossi"), S("verdi"), S("VERDI"));
    pressOK();
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Plain, notConfirmed));
    TypeText(txtPasswordNew, S("x"));
    QTest::mouseClick(child<QAbstractButton>(window, "cmdEsci"), Qt::LeftButton);
    open();
    QCOMPARE(txtPasswordOld->text(), QString());
    QCOMPARE(txtPasswordNew->text(), QString());
    QCOMPARE(txtConferma->text(), QString());
    QCOMPARE(child<QLabel>(window, "lblMemory")->text(), QString());
    QVERIFY(!cmdOK->isEnabled());
}

void TestChangePassword::outOfReachPasswordRefused_data()
{
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("warningStart"); // empty: accepted
    const QString tooLong = S("Attenzione: la nuova password non può superare i 255 caratteri.");
    const QString badCharacter =
        S("Attenzione: la nuova password contiene caratteri che non possono essere memorizzati.");
    QTest::newRow("255 characters") << QString(255, QChar(u'x')) << QString();
    // The limit applies after the outer spaces are removed: these are 2 + 255 + 1 = 258 characters
    // as entered, and they are accepted.
    QTest::newRow("255 and outer spaces") << S("  ") + QString(255, QChar(u'x')) + S(" ") << QString();
    QTest::newRow("256 characters") << QString(256, QChar(u'x')) << tooLong;
    // ÿ is U+00FF, the last character of Latin-1.
    QTest::newRow("Latin-1 letters") << S("àÿÆ") << QString();
    // The euro sign exists in Windows-1252 but not in Latin-1, so this row tells the two limits
    // apart.
    QTest::newRow("euro sign") << S("prezzo€") << badCharacter;
    QTest::newRow("Greek letter") << S("alfaβ") << badCharacter;
    QTest::newRow("emoji") << S("ciao\U0001F600") << badCharacter;
}

// A password the store could not hold unchanged could never be typed again.
void TestChangePassword::outOfReachPasswordRefused()
{
    QFETCH(QString, newPassword);
    QFETCH(QString, warningStart);
    open();
    TypeText(txtPasswordOld, S("rossi"));
    // The emoji is two QChars, which setText() puts in together; TypeText() would send its halves
    // as separate keys.
    txtPasswordNew->setText(newPassword); // as pasted
    txtConferma->setText(newPassword);
    pressOK();
    if (warningStart.isEmpty()) {
        QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Plain, changed));
        // Expected in its normalised form, since the rows differ in letter case and outer spaces
        // from what is stored.
        QCOMPARE(storedPassword(), PasswordStore::Normalise(newPassword));
        return;
    }
    QCOMPARE(ScreenFixture::messages().constLast().kind, Messages::Kind::Warning);
    // Only the start is compared, so the rest of the warning may be worded freely.
    QVERIFY2(ScreenFixture::lastMessage().startsWith(warningStart), qPrintable(ScreenFixture::lastMessage()));
    QCOMPARE(txtPasswordNew->text(), QString());
    QCOMPARE(txtConferma->text(), QString());
    QVERIFY(txtPasswordNew->hasFocus());
    QCOMPARE(storedPassword(), S("ROSSI"));
    QCOMPARE(ScreenFixture::visibleWindows(), QStringList{QStringLiteral("frmCambiaPassword")});
}

void TestChangePassword::unreadableStoreValue()
{
    // Replaces the store from init(). G is no hexadecimal digit, so the value cannot be deciphered
    // and no old password can match it.
    fx->writeFile(QStringLiteral("unins000.dll"), "[Accesso]\r\nValore=4G\r\n");
    open();
    fill(S("rossi"), S("verdi"), S("verdi"));
    pressOK();
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Plain, changeError));
    QCOMPARE(txtPasswordOld->text(), S("rossi"));
    QCOMPARE(txtPasswordNew->text(), S("verdi"));
    // The file has to stay as it was, byte for byte: a store that cannot be read must not be
    // overwritten with a new password.
    QCOMPARE(fx->readFile(QStringLiteral("unins000.dll")), QByteArray("[Accesso]\r\nValore=4G\r\n"));
    QCOMPARE(ScreenFixture::visibleWindows(), QStringList{QStringLiteral("frmCambiaPassword")});
}

void TestChangePassword::failedWriteKeepsOldStore_data()
{
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("disk full") << true;
    QTest::newRow("read-only folder") << false;
}

void TestChangePassword::failedWriteKeepsOldStore()
{
    QFETCH(bool, diskFull);
    // A process that may write anywhere is not stopped by a read-only folder, so that row is then
    // run without privileges.
    if (!diskFull && WritesAnywhere())
        return RunThisTestUnprivileged();
    // The line of 4000 characters makes the store larger than the limit of 1024 bytes set below,
    // so it cannot be written out whole.
    const QByteArray old = StoreHolding(S("ROSSI"), "; " + QByteArray(4000, 'x') + "\r\n");
    fx->writeFile(QStringLiteral("unins000.dll"), old);
    open();
    fill(S("rossi"), S("verdi"), S("verdi"));
    if (diskFull) {
        // Lives for this block only, so the limit is set just around the press of OK.
        const FileSizeLimit limit(1024);
        pressOK();
    } else {
        // Reading and entering stay allowed, so the old password can still be checked; what fails
        // is making or replacing a file in the folder.
        QFile::setPermissions(fx->folder(), QFile::ReadOwner | QFile::ExeOwner);
        pressOK();
        // Given back before the checks, because a failed check leaves the test at once and the
        // folder would stay read-only.
        QFile::setPermissions(fx->folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Plain, changeError));
    // The whole file is compared, filler included, so a store cut short or partly rewritten is
    // noticed. The new password and its confirmation stay in their fields, ready for another try.
    QCOMPARE(fx->readFile(QStringLiteral("unins000.dll")), old);
    QCOMPARE(txtPasswordNew->text(), S("verdi"));
    QCOMPARE(txtConferma->text(), S("verdi"));
    QCOMPARE(child<QLabel>(window, "lblMemory")->text(), QString());
    QCOMPARE(ScreenFixture::visibleWindows(), QStringList{QStringLiteral("frmCambiaPassword")});
}

// Makes the QApplication that the windows need and runs the slots. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestChangePassword)
#include "tst_changepassword.moc"
