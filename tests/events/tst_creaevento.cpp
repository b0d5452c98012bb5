/*
 * Tests the screen that creates a new event, by entering a name, pressing Applica and checking
 * both the message and the resulting folder content. Names arrive in two ways: typed keys pass
 * through the field's character filter, while setText stands for pasting and goes around it, so
 * that the check made on Applica is tested by itself. init already opens the screen, and files a
 * test needs are written afterwards, so the name has to be compared with the folder as it is at
 * the click. A refusal must leave the folder as it was, while a success creates an empty .eve file
 * and leaves the screen.
 */
#include "support/DesktopCommands.h"
#include "support/GuiFixture.h"

#include "events/CreaEvento.h"
#include "kit/ModalDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

const QString NoName = QStringLiteral(
    "Attenzione: per creare il nuovo archivio è necessario indicare il nome del nuovo evento.");
// This text also covers names that are too long and a folder that already bears the name, so
// seeing it does not tell which rule refused the name.
const QString SpecialCharacters =
    QStringLiteral("Attenzione: il nome del file di archivio non può contenere caratteri speciali.");
const QString AlreadyUsed = QStringLiteral(
    "Attenzione: il nome dell'evento indicato è già stato utilizzato in precedenza.\r\n\r\nInserire un nome "
    "diverso oppure, se si desidera prenotare posti a sedere in un evento già creato, utilizzare l'ambiente "
    "Assegnazione posti.");
const QString Created = QStringLiteral(
    "Il file di archivio relativo al nuovo evento è stato creato con successo.\r\n\r\nE' ora possibile "
    "visualizzarlo nell'elenco degli eventi accedendo all'ambiente Assegnazione posti.");

// Lists hidden and special entries too, so that a leftover side file with a leading dot would make
// a comparison fail.
QStringList entries(const QString& folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Writes a file in small letters and looks for it in capitals. The probe is removed again, so
// later checks of the folder do not see it.
bool fileSystemIgnoresCase(const ScreenFixture& fx)
{
    fx.writeFile(QStringLiteral("sonda.eve"), {});
    const bool ignores = QFileInfo::exists(fx.path(QStringLiteral("SONDA.EVE")));
    QFile::remove(fx.path(QStringLiteral("sonda.eve")));
    return ignores;
}

} // namespace

// The fixture is rebuilt for every data row, so no text, file or message carries over from one row
// to the next.
class TestCreaEvento : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void opensWithAnEmptyFocusedField();
    void fieldColoursFollowTheFocus();
    void fieldTakesAtMost250Characters();
    void blankNameIsRefused_data();
    void blankNameIsRefused();
    void typedCharactersAreFiltered_data();
    void typedCharactersAreFiltered();
    void nameOutsideAPlainFileNameIsRefused_data();
    void nameOutsideAPlainFileNameIsRefused();
    void pathLengthLimit_data();
    void pathLengthLimit();
    void createsAnEmptyArchiveAndReturnsToStart();
    void existingArchiveIsNeverTouched();
    void alreadyUsedInAnyLetterCaseWhereCaseIsIgnored();
    void otherLetterCaseIsAlreadyUsedEverywhere_data();
    void otherLetterCaseIsAlreadyUsedEverywhere();
    void archiveFileNameByteLimit_data();
    void archiveFileNameByteLimit();
    void folderOfTheSameNameIsRefused();
    void helpOpensTheTopicOfTheScreen();
    void leavingCreatesNothing_data();
    void leavingCreatesNothing();

private:
    void openScreen();
    void clickApplica();

    std::unique_ptr<SingleScreenFixture<TfrmCreaEvento>> fx;
    TfrmCreaEvento* screen = nullptr;
    QLineEdit* txtFile = nullptr;
};

void TestCreaEvento::init()
{
    fx = std::make_unique<SingleScreenFixture<TfrmCreaEvento>>();
    // Added before openScreen, so the desktop commands are already replaced when the screen first
    // appears.
    fx->AddSeam(&DesktopCommands::Install, &DesktopCommands::Uninstall);
    screen = fx->screen();
    txtFile = child<QLineEdit>(screen, "txtFile");
    openScreen();
}

void TestCreaEvento::cleanup()
{
    fx.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

// Also used to open the same screen a second time after it was left.
void TestCreaEvento::openScreen()
{
    fx->open();
    QCOMPARE(ScreenFixture::visibleWindows(), QStringList{QStringLiteral("frmCreaEvento")});
}

void TestCreaEvento::clickApplica()
{
    QTest::mouseClick(child<QAbstractButton>(screen, "btnApplica"), Qt::LeftButton);
}

// Typing and leaving first makes this meaningful: the screen object is reused, so the old text has
// to be cleared on opening.
void TestCreaEvento::opensWithAnEmptyFocusedField()
{
    QTest::keyClicks(txtFile, QStringLiteral("Gala"));
    QTest::mouseClick(child<QAbstractButton>(screen, "btnAnnulla"), Qt::LeftButton);
    openScreen();
    QCOMPARE(txtFile->text(), QString());
    // Focus arrives through the event loop, so the check is repeated until it holds or times out.
    QTRY_VERIFY(txtFile->hasFocus());
}

void TestCreaEvento::fieldColoursFollowTheFocus()
{
    // Samples the field at mid-height, 2 pixels from the left edge: past the border, which the
    // last check reads at pixel 0, and left of where text would normally start.
    auto fill = [this] { return txtFile->grab().toImage().pixelColor(2, txtFile->height() / 2); };
    QTRY_VERIFY(txtFile->hasFocus());
    // The literals are in alpha, red, green, blue order, so 0xFFFFFF00 is opaque yellow.
    QCOMPARE(fill(), QColor(0xFFFFFF00u));
    child<QAbstractButton>(screen, "btnApplica")->setFocus();
    QTRY_VERIFY(!txtFile->hasFocus());
    QCOMPARE(fill(), QColor(0xFFF0F8FFu));
    QCOMPARE(txtFile->grab().toImage().pixelColor(0, txtFile->height() / 2), QColor(0xFF87CEEBu));
}

// Ten characters more than fit are typed; the surplus is dropped and no message is needed.
void TestCreaEvento::fieldTakesAtMost250Characters()
{
    QTest::keyClicks(txtFile, QString(260, QLatin1Char('x')));
    QCOMPARE(txtFile->text().size(), 250);
}

void TestCreaEvento::blankNameIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces") << QStringLiteral("     ");
    QTest::newRow("tab and spaces") << QStringLiteral(" \t ");
}

// Set directly instead of typed, because a typed tab would move the focus out of the field.
void TestCreaEvento::blankNameIsRefused()
{
    QFETCH(QString, name);
    txtFile->setText(name);
    clickApplica();
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Warning, NoName));
    QTRY_VERIFY(txtFile->hasFocus());
    QCOMPARE(entries(fx->folder()), QStringList());
    QCOMPARE(ScreenFixture::visibleWindows(), QStringList{QStringLiteral("frmCreaEvento")});
}

void TestCreaEvento::typedCharactersAreFiltered_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // Each of these is typed between two letters: for the quotation mark, row U+0022, the keys a"b
    // must leave ab. Losing one character must not stop those after it.
    const QString filtered = QStringLiteral("\"*/:<>?\\\u00B0\u00C7\u00D1\u00E7\u00F1");
    for (const QChar c : filtered) {
        QTest::addRow("U+%04X", c.unicode())
            << QStringLiteral("a") + c + QStringLiteral("b") << QStringLiteral("ab");
    }
    // The vertical bar gets through while typing and is refused only on Applica, as
    // nameOutsideAPlainFileNameIsRefused shows.
    QTest::newRow("vertical bar passes") << QStringLiteral("a|b") << QStringLiteral("a|b");
    QTest::newRow("accented letters pass") << QStringLiteral("Città è") << QStringLiteral("Città è");
    QTest::newRow("apostrophe and digits pass")
        << QStringLiteral("L'evento 2015") << QStringLiteral("L'evento 2015");
}

void TestCreaEvento::typedCharactersAreFiltered()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    TypeText(txtFile, typed);
    QCOMPARE(txtFile->text(), shown);
    // Keys without a character still work.
    QTest::keyClick(txtFile, Qt::Key_Backspace);
    // Backspace removes one character, so ab becomes a: the filter must not swallow editing keys.
    QCOMPARE(txtFile->text(), shown.chopped(1));
}

// Slashes and backslashes are filtered while typing, so they can reach the check only by pasting.
void TestCreaEvento::nameOutsideAPlainFileNameIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("typed vertical bar") << QStringLiteral("Gala|2015");
    QTest::newRow("pasted slash into a subfolder") << QStringLiteral("sotto/evento");
    QTest::newRow("pasted climb out") << QStringLiteral("../fuori");
    QTest::newRow("pasted backslash") << QStringLiteral("..\\fuori");
    QTest::newRow("pasted dot dot") << QStringLiteral("..");
    QTest::newRow("pasted dot") << QStringLiteral(".");
    QTest::newRow("pasted control character") << QStringLiteral("Gala\u00012015");
    QTest::newRow("pasted line feed") << QStringLiteral("Gala\n2015");
    // Windows reserves these names in any letter case and also with an extension, so such an
    // archive would cause trouble there. The last one covers a space before the dot.
    for (const char* device : {"CON", "nul", "nul.eve", "Com1", "LPT9", "aux.txt", "PRN .doc"})
        QTest::addRow("Windows device %s", device) << QString::fromLatin1(device);
    // The chooser leaves out files with this prefix, so an event of that name would never appear
    // in its list.
    QTest::newRow("side-file name") << QStringLiteral(".~vlm-Gala");
}

void TestCreaEvento::nameOutsideAPlainFileNameIsRefused()
{
    QFETCH(QString, name);
    // The subfolder has to exist: otherwise "sotto/evento" could fail just for lack of a folder,
    // and the test would prove nothing about the name check.
    QVERIFY(QDir(fx->folder()).mkdir(QStringLiteral("sotto")));
    if (name.contains(QLatin1Char('|')))
        QTest::keyClicks(txtFile, name);
    else
        txtFile->setText(name);
    clickApplica();
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Warning, SpecialCharacters));
    // Three places are checked for strays: the folder itself, the subfolder, and the parent folder
    // that "../fuori" would reach.
    QCOMPARE(entries(fx->folder()), QStringList{QStringLiteral("sotto")});
    QCOMPARE(entries(fx->folder() + QStringLiteral("sotto")), QStringList());
    QVERIFY(!QFileInfo::exists(fx->folder() + QStringLiteral("../fuori.eve")));
    // The refused name stays in the field so that the user can correct it.
    QCOMPARE(txtFile->text(), name);
    QCOMPARE(ScreenFixture::visibleWindows(), QStringList{QStringLiteral("frmCreaEvento")});
}

void TestCreaEvento::pathLengthLimit_data()
{
    QTest::addColumn<int>("pathLength");
    QTest::addColumn<bool>("created");
    QTest::newRow("259 characters") << 259 << true;
    QTest::newRow("260 characters") << 260 << false;
}

void TestCreaEvento::pathLengthLimit()
{
    QFETCH(int, pathLength);
    QFETCH(bool, created);
    // The 4 is the length of ".eve". With a folder path of 30 characters, a total of 259 needs a
    // name of 225.
    const int nameLength = pathLength - int(fx->folder().size()) - 4;
    // A name over 250 would be cut by the field and miss the intended length. Up to 250 ASCII
    // characters plus the extension make at most 254 bytes, so the limit on the file name's bytes
    // cannot interfere.
    QVERIFY2(nameLength > 0 && nameLength <= 250, "temporary folder too deep for this test");
    const QString name(nameLength, QLatin1Char('n'));
    txtFile->setText(name);
    clickApplica();
    QCOMPARE(ShownMessages(), created ? OnlyMessage(Messages::Kind::Information, Created)
                                      : OnlyMessage(Messages::Kind::Warning, SpecialCharacters));
    QCOMPARE(QFileInfo::exists(fx->path(name + QStringLiteral(".eve"))), created);
}

// Spaces around the name are dropped, while the double space inside it is kept.
void TestCreaEvento::createsAnEmptyArchiveAndReturnsToStart()
{
    QTest::keyClicks(txtFile, QStringLiteral("  Convegno  di primavera 2015  "));
    clickApplica();
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Information, Created));
    QCOMPARE(entries(fx->folder()), QStringList{QStringLiteral("Convegno  di primavera 2015.eve")});
    QCOMPARE(QFileInfo(fx->path(QStringLiteral("Convegno  di primavera 2015.eve"))).size(), 0);
    QCOMPARE(fx->leavings(), 1);
    QVERIFY(ScreenFixture::visibleWindows().isEmpty());
}

// The archive has content, so overwriting or emptying it would be noticed. The typed spaces show
// that the comparison uses the trimmed name, although the field keeps the text as typed.
void TestCreaEvento::existingArchiveIsNeverTouched()
{
    fx->writeFile(QStringLiteral("Gala.eve"), "Posto 1\r\n");
    QTest::keyClicks(txtFile, QStringLiteral(" Gala "));
    clickApplica();
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Warning, AlreadyUsed));
    QCOMPARE(fx->readFile(QStringLiteral("Gala.eve")), QByteArray("Posto 1\r\n"));
    QCOMPARE(txtFile->text(), QStringLiteral(" Gala "));
    QCOMPARE(ScreenFixture::visibleWindows(), QStringList{QStringLiteral("frmCreaEvento")});
}

void TestCreaEvento::alreadyUsedInAnyLetterCaseWhereCaseIsIgnored()
{
    // Skipped where letter case matters; otherLetterCaseIsAlreadyUsedEverywhere covers the rule
    // there.
    if (!fileSystemIgnoresCase(*fx))
        QSKIP("this file system tells letter cases apart");
    fx->writeFile(QStringLiteral("Gala.eve"), "Posto 1\r\n");
    QTest::keyClicks(txtFile, QStringLiteral("GALA"));
    clickApplica();
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Warning, AlreadyUsed));
    QCOMPARE(fx->readFile(QStringLiteral("Gala.eve")), QByteArray("Posto 1\r\n"));
}

// Where letter case matters the second archive could be created, but it would
// be lost on a stick or a workstation that ignores case: it is refused on
// every file system.
void TestCreaEvento::otherLetterCaseIsAlreadyUsedEverywhere_data()
{
    // The rows vary the case of the name, of the extension and of an accented letter, so a
    // comparison limited to ASCII would not be enough.
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("typed");
    QTest::newRow("capitals") << QStringLiteral("Gala.eve") << QStringLiteral("GALA");
    QTest::newRow("small letters") << QStringLiteral("Evento.eve") << QStringLiteral("evento");
    QTest::newRow("extension in capitals") << QStringLiteral("EVENTO.EVE") << QStringLiteral("Evento");
    QTest::newRow("accented letters") << QStringLiteral("Città.eve") << QStringLiteral("CITTÀ");
}

void TestCreaEvento::otherLetterCaseIsAlreadyUsedEverywhere()
{
    QFETCH(QString, existing);
    QFETCH(QString, typed);
    fx->writeFile(existing, "Posto 1\r\n");
    TypeText(txtFile, typed);
    clickApplica();
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Warning, AlreadyUsed));
    // Only the existing file may be there, in its old spelling: no second archive and no renaming.
    QCOMPARE(entries(fx->folder()), QStringList{existing});
    QCOMPARE(fx->readFile(existing), QByteArray("Posto 1\r\n"));
    QCOMPARE(txtFile->text(), typed);
    QCOMPARE(ScreenFixture::visibleWindows(), QStringList{QStringLiteral("frmCreaEvento")});
}

// The archive file name may take 255 bytes, where an accented letter takes
// two and the euro sign three; a 250-character ASCII name stays below.
void TestCreaEvento::archiveFileNameByteLimit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("created");
    const QString e = QStringLiteral("\u00E8");
    const QString euro = QStringLiteral("\u20AC");
    // With the 4 bytes of ".eve": 125 letters of two bytes plus one x make 251 + 4 = 255, which
    // fits, while 126 such letters make 252 + 4 = 256.
    QTest::newRow("accented, 255 bytes") << e.repeated(125) + QStringLiteral("x") << true;
    QTest::newRow("accented, 256 bytes") << e.repeated(126) << false;
    QTest::newRow("accented among ASCII, 255 bytes")
        << QStringLiteral("Festa ") + e.repeated(122) + QStringLiteral("!") << true;
    QTest::newRow("accented among ASCII, 256 bytes")
        << QStringLiteral("Festa ") + e.repeated(122) + QStringLiteral("!!") << false;
    // 83 signs of three bytes and two letters make 249 + 2 + 4 = 255; 84 signs make 252 + 4 = 256.
    QTest::newRow("euro, 255 bytes") << euro.repeated(83) + QStringLiteral("ab") << true;
    QTest::newRow("euro, 256 bytes") << euro.repeated(84) << false;
}

void TestCreaEvento::archiveFileNameByteLimit()
{
    QFETCH(QString, name);
    QFETCH(bool, created);
    // Keeps the whole path within 259 characters, so that only the byte count can decide the
    // outcome. The longest name here has 130 characters, which leaves 125 for the folder.
    QVERIFY2(fx->folder().size() + name.size() + 4 <= 259, "temporary folder too deep for this test");
    txtFile->setText(name);
    clickApplica();
    QCOMPARE(ShownMessages(), created ? OnlyMessage(Messages::Kind::Information, Created)
                                      : OnlyMessage(Messages::Kind::Warning, SpecialCharacters));
    QCOMPARE(entries(fx->folder()), created ? QStringList{name + QStringLiteral(".eve")} : QStringList());
}

// A folder in the way does not count as an event already in use, so the user gets the other
// warning. The folder must remain a folder.
void TestCreaEvento::folderOfTheSameNameIsRefused()
{
    QVERIFY(QDir(fx->folder()).mkdir(QStringLiteral("Gala.eve")));
    QTest::keyClicks(txtFile, QStringLiteral("Gala"));
    clickApplica();
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Warning, SpecialCharacters));
    QVERIFY(QFileInfo(fx->path(QStringLiteral("Gala.eve"))).isDir());
}

void TestCreaEvento::leavingCreatesNothing_data()
{
    QTest::addColumn<bool>("byTitleBar");
    QTest::newRow("Annulla") << false;
    QTest::newRow("title-bar close") << true;
}

// The typed name would be valid, so an empty folder afterwards shows that leaving does not create
// the archive. No question or warning may appear either.
void TestCreaEvento::leavingCreatesNothing()
{
    QFETCH(bool, byTitleBar);
    QTest::keyClicks(txtFile, QStringLiteral("Gala"));
    if (byTitleBar)
        screen->close();
    else
        QTest::mouseClick(child<QAbstractButton>(screen, "btnAnnulla"), Qt::LeftButton);
    QCOMPARE(fx->leavings(), 1);
    QVERIFY(ScreenFixture::visibleWindows().isEmpty());
    QCOMPARE(entries(fx->folder()), QStringList());
    QVERIFY(ScreenFixture::messages().isEmpty());
}

void TestCreaEvento::helpOpensTheTopicOfTheScreen()
{
    QString title;
    // The handler must be in place before the click, because it reads the title while the help
    // dialog is open.
    Modal::Seam::push([&title](QDialog& dialog) { title = child<QLabel>(&dialog, "lblTitolo")->text(); });
    QTest::mouseClick(child<QAbstractButton>(screen, "imgGuida"), Qt::LeftButton);
    QCOMPARE(Modal::Seam::opened(), QStringList{QStringLiteral("frmGuida")});
    QCOMPARE(title, QStringLiteral("Applicazione Creazione evento."));
    QVERIFY(screen->isVisible());
}

// Q_OBJECT is used in a source file here, so the generated moc code has to be included after the
// class.
QTEST_MAIN(TestCreaEvento)
#include "tst_creaevento.moc"
