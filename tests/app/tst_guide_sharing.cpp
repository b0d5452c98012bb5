/*
 * Ties two chapters of the guide to the messages the program really builds. Each data row holds a
 * message, a fragment of it and the index of the guide paragraph that must quote it; the test slot
 * looks for the same fragment first in the message and then in that paragraph, so neither text can
 * change alone. One pair of slots covers desks sharing lists, the other the server and its
 * settings file, and a last test pins the number, titles and order of the chapters.
 */
#include "core/content/GuideBook.h"
#include "core/files/Workstation.h"
#include "core/rows/Rows.h"
#include "kit/SaveDialogue.h"
#include "kit/StoreNotices.h"
#include "kit/SharingNotices.h"
#include "server/ServerSettings.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using SaveDialogue::ListKind;

// Every message desks sharing a list may meet is explained in the guide's
// chapter on working with several desks, by its own words: a message
// reworded without the guide fails here, and so does a paragraph that
// stopped naming it.
class TestGuideSharing : public QObject {
    Q_OBJECT
private slots:
    void everySharingMessageIsExplained_data();
    void everySharingMessageIsExplained();
    void everyServerMessageIsExplained_data();
    void everyServerMessageIsExplained();
    void theChapterComesAfterTheOthers();
};

namespace {

// Finds a chapter by its exact title. An unknown title gives an empty chapter, and the callers'
// check of the paragraph index then fails, so a renamed chapter shows up as a failed test and not
// as a read past the end.
GuideChapter chapter(const QString& title = u"Lavorare con più postazioni"_s)
{
    for (const GuideChapter& found : GuideBook::Chapters())
        if (found.title == title)
            return found;
    return {};
}

// What the program says of a settings file holding these bytes.
QString settingsMessage(const QByteArray& bytes)
{
    // The folder and the file in it last until this function returns, which is long enough, as the
    // message is built before that.
    QTemporaryDir folder;
    const QString path = folder.filePath(Server::SettingsFileName);
    // A null array means that no file is written at all, which is how the unreadable case is made.
    // An empty array that is not null would still make an empty file.
    if (!bytes.isNull()) {
        // The file object ends with this block, which flushes and closes it before the settings
        // are read. If writing fails, the empty message returned cannot contain the row's words,
        // so the row fails.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
    }
    StoreFailure failure;
    // Settings that are accepted give no message, so a row expecting a complaint fails if the
    // reader starts to let its bytes through.
    if (Server::ReadSettings(path, &failure))
        return {};
    return StoreNotices::Describe(failure);
}

// The flag tells a window on this workstation from one on another; name and time stay the same, so
// a difference in wording comes from the flag.
ListTypes::Visitor visitor(bool here)
{
    return {u"PC-CASSA"_s, QDateTime(QDate(2026, 12, 14), QTime(9, 30)), here};
}

// The three outcomes on the other side are told apart by these arguments: another booking row, the
// bare seat for a seat set free, or an empty row with the flag set for a deleted one.
RowMerge::Contest contest(const QString& mine, const QString& theirs, bool theirsDeleted = false)
{
    RowMerge::Contest c;
    c.mine = mine;
    c.theirs = theirs;
    c.theirsDeleted = theirsDeleted;
    return c;
}

} // namespace

void TestGuideSharing::everySharingMessageIsExplained_data()
{
    // The paragraph is an index counted from 0 within the chapter. Adding or removing a paragraph
    // in the guide shifts the later ones, and the numbers in these rows must move with them.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("words"); // what the guide quotes of it
    QTest::addColumn<int>("paragraph");

    // Both rows book seat A1 under different names, so the contest built from them is a true
    // clash.
    const QString rossi = Rows::MakeBookingRow(u"A1"_s, u"Rossi"_s, {});
    const QString bianchi = Rows::MakeBookingRow(u"A1"_s, u"Bianchi"_s, {});
    const QList<RowMerge::Contest> contests{contest(rossi, bianchi)};
    ListSession::Hold hold;
    hold.host = u"PC-CASSA"_s;
    hold.row = bianchi;
    ListSession::Recovery recovery{QDateTime(QDate(2026, 12, 14), QTime(9, 30)), 3, 0};

    // The same rows are made for both kinds of list, with the kind put in front of the row's name
    // to keep the names distinct. Where the two kinds are worded differently, a conditional picks
    // the words; elsewhere one fragment has to fit both.
    for (const ListKind kind : {ListKind::Event, ListKind::SeatList}) {
        const bool event = kind == ListKind::Event;
        const char* list = event ? "event" : "seat list";
        const SaveDialogue::SaveTexts texts = SaveDialogue::TextsFor(kind);
        QTest::addRow("%s: opened elsewhere", list)
            << SharingNotices::OpenedElsewhere(kind, {visitor(false)})
            << (event ? u"Questo evento è aperto anche su un'altra postazione"_s
                      : u"L'elenco dei posti è aperto anche su un'altra postazione"_s)
            << 1;
        // Same call as the row before, but the visitor is now on this workstation, so the message
        // must speak of a window and not of another desk.
        QTest::addRow("%s: opened in another window here", list)
            << SharingNotices::OpenedElsewhere(kind, {visitor(true)})
            << u"un'altra finestra di Velmora su questa postazione"_s << 1;
        QTest::addRow("%s: a clash taken in", list)
            << SaveDialogue::ContestsTakenIn(contests, kind)
            << u"un'altra postazione ha appena salvato modifiche diverse"_s << 2;
        QTest::addRow("%s: merged", list)
            << texts.merged << u"le sue modifiche e quelle fatte qui sono state unite e salvate"_s << 4;
        QTest::addRow("%s: contested", list) << texts.contested
                                             << u"nel frattempo un'altra postazione ha salvato modifiche "
                                                u"diverse degli stessi posti, quindi non è "
                                                u"stato salvato nulla"_s
                                             << 5;
        QTest::addRow("%s: the contested seats", list)
            << SaveDialogue::DescribeContests(contests, kind) << u"sull'altra postazione"_s << 5;
        QTest::addRow("%s: deleted elsewhere", list)
            << texts.gone << u"è stato eliminato da un'altra postazione"_s << 6;
        QTest::addRow("%s: not created again", list)
            << texts.goneKept << u"non è stato creato di nuovo e l'elenco mostrato non è salvato"_s << 6;
        QTest::addRow("%s: being saved", list)
            << texts.busy.arg(u"PC-CASSA"_s) << u"che lo sta salvando in questo momento"_s << 7;
        // Each arg call fills the lowest-numbered placeholder still open, so the workstation has
        // to be given before the number.
        QTest::addRow("%s: a save left half-way", list)
            << texts.abandoned.arg(u"PC-CASSA"_s).arg(20)
            << u"sembra aver interrotto un salvataggio senza concluderlo"_s << 7;
        QTest::addRow("%s: recovery", list) << SaveDialogue::RecoveryQuestion(recovery, kind)
                                            << u"Su questa postazione sono rimaste modifiche"_s << 8;
        // For an event the message speaks of seats, for the seat list of rows, so the two
        // fragments share little.
        QTest::addRow("%s: recovered seats that clash", list)
            << SaveDialogue::ContestsRecovered(contests, kind)
            << (event ? u"ha salvato modifiche diverse di alcuni posti recuperati"_s
                      : u"di alcune righe recuperate"_s)
            << 8;
        QTest::addRow("%s: closing with changes", list)
            << SaveDialogue::CloseQuestion(kind) << u"Chiudere la finestra e scartarle?"_s << 9;
        // The other party a window of this workstation: the same words everywhere.
        const SaveDialogue::Party window = SaveDialogue::Party::OtherWindow;
        // The calls above leave the party out and get the words for another workstation. With
        // OtherWindow passed, the same contests must be worded for a window here, which the guide
        // explains in paragraph 12 instead of 2 or 5.
        QTest::addRow("%s: a clash taken in from a window here", list)
            << SaveDialogue::ContestsTakenIn(contests, kind, window)
            << u"un'altra finestra di Velmora su questa postazione"_s << 12;
        QTest::addRow("%s: the seats contested with a window here", list)
            << SaveDialogue::DescribeContests(contests, kind, window) << u"nell'altra finestra"_s << 12;
        // Holder turns a workstation's name into words: this machine's own name becomes another
        // window here, and a different name is quoted in brackets, as the next row shows. That
        // next row needs the machine running the test to have a name other than PC-CASSA.
        QTest::addRow("%s: being saved by a window here", list)
            << SaveDialogue::TextsFor(kind).busy.arg(SharingNotices::Holder(Workstation::HostName()))
            << u"in uso da un'altra finestra di Velmora su questa postazione"_s << 12;
        QTest::addRow("%s: being saved by a named workstation", list)
            << SaveDialogue::TextsFor(kind).busy.arg(SharingNotices::Holder(u"PC-CASSA"_s))
            << u"un'altra postazione (PC-CASSA)"_s << 12;
    }
    // The messages from here on take no kind of list, so one row each is enough and they stay
    // outside the loop.
    QTest::newRow("a seat held elsewhere")
        << SaveDialogue::HeldElsewhere(u"A1"_s, hold) << u"è in corso di modifica"_s << 3;
    // This row and the next two start from the same booking of ours and vary only what the other
    // desk did: Bianchi booked the seat, the bare A1 set it free, the empty row with the flag
    // deleted it.
    QTest::newRow("booked elsewhere") << SaveDialogue::ChangedElsewhere(u"A1"_s, contest(rossi, bianchi))
                                      << u"nel frattempo un'altra postazione ha prenotato il posto"_s << 3;
    QTest::newRow("freed elsewhere") << SaveDialogue::ChangedElsewhere(u"A1"_s, contest(rossi, u"A1"_s))
                                     << u"ha liberato il posto"_s << 3;
    QTest::newRow("deleted elsewhere") << SaveDialogue::ChangedElsewhere(u"A1"_s, contest(rossi, {}, true))
                                       << u"ha eliminato il posto"_s << 3;
    QTest::newRow("deleting an event open elsewhere") << SharingNotices::OpenWhileDeleting({visitor(false)})
                                                      << u"l'evento selezionato è aperto anche"_s << 6;
}

void TestGuideSharing::everySharingMessageIsExplained()
{
    QFETCH(QString, message);
    QFETCH(QString, words);
    QFETCH(int, paragraph);
    // The message is checked first, so a failure here means the program's text changed, while a
    // failure further down points at the guide.
    QVERIFY2(message.contains(words), qPrintable(message));
    const GuideChapter explained = chapter();
    // QVERIFY leaves the test when it fails, so the at() below is not reached with an index
    // outside the chapter.
    QVERIFY(paragraph < explained.paragraphs.size());
    QVERIFY2(explained.paragraphs.at(paragraph).contains(words),
             qPrintable(explained.paragraphs.at(paragraph)));
}

void TestGuideSharing::everyServerMessageIsExplained_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("words");
    QTest::addColumn<int>("paragraph");

    // Builds the message for one kind of failure. All the details are filled in whatever the kind,
    // so that a text has a value for each one it may quote; the rows look for words holding none
    // of these values, so the values can change without touching them.
    const auto failure = [](StoreFailure::Kind kind) {
        StoreFailure f;
        f.kind = kind;
        f.server = u"db1.example.it"_s;
        f.cause = u"timeout expired"_s;
        f.name = u"Gala"_s;
        f.user = u"velmora_desk"_s;
        f.found = 1;
        f.latest = 2;
        f.missingSteps = {2};
        return StoreNotices::Describe(f);
    };
    QTest::newRow("unreachable") << failure(StoreFailure::Kind::Unreachable)
                                 << u"non è stato possibile collegarsi al server PostgreSQL"_s << 8;
    QTest::newRow("refused") << failure(StoreFailure::Kind::Refused) << u"non ha eseguito l'operazione"_s
                             << 8;
    QTest::newRow("event gone") << failure(StoreFailure::Kind::MissingEvent) << u"non è sul server"_s << 8;
    QTest::newRow("unreadable rows") << failure(StoreFailure::Kind::Unreadable) << u"non è leggibile"_s << 8;
    QTest::newRow("no rights") << failure(StoreFailure::Kind::NoRights)
                               << u"non ha i permessi sulle tabelle di Velmora"_s << 8;
    QTest::newRow("newer tables") << failure(StoreFailure::Kind::NewerTables)
                                  << u"più recente di questo programma"_s << 8;
    QTest::newRow("missing tables") << failure(StoreFailure::Kind::MissingTables)
                                    << u"mancano le tabelle di Velmora"_s << 8;
    QTest::newRow("tables not prepared") << failure(StoreFailure::Kind::Unprepared)
                                         << u"non è stato possibile preparare le tabelle di Velmora"_s << 8;
    QTest::newRow("row with a line end")
        << failure(StoreFailure::Kind::BrokenRow) << u"contiene un a capo o un carattere nullo"_s << 8;
    // Both cases begin with a server that does not answer. In the first the operation was
    // cancelled, in the second the request to cancel got no answer either, and the guide must keep
    // the two apart.
    QTest::newRow("no answer, cancelled")
        << failure(StoreFailure::Kind::TimedOut) << u"l'operazione è stata annullata"_s << 9;
    QTest::newRow("no answer, given up") << failure(StoreFailure::Kind::NoAnswer)
                                         << u"nemmeno alla richiesta di annullare l'operazione"_s << 9;
    QTest::newRow("not confirmed by the standby")
        << failure(StoreFailure::Kind::Unconfirmed) << u"ma il suo standby non lo ha confermato"_s << 9;
    QTest::newRow("old primary") << failure(StoreFailure::Kind::LeftBehind)
                                 << u"non è più quello principale"_s << 10;
    QTest::newRow("server library missing")
        << failure(StoreFailure::Kind::NoServerLibrary) << u"ha bisogno di"_s << 1;

    // The settings rows go through the real reader, not through a failure filled in by hand, so
    // they also check that the reader detects each case. Here Hots is the unknown key.
    QTest::newRow("settings: unknown key")
        << settingsMessage("[Server]\r\nHots=db1\r\n") << u"contiene la chiave sconosciuta"_s << 1;
    // A repeated key is refused even though each of its values would do alone; neither the first
    // nor the last wins.
    QTest::newRow("settings: key twice")
        << settingsMessage("[Server]\r\nHost=db1\r\nHost=db2\r\n") << u"compare più volte"_s << 1;
    QTest::newRow("settings: bad value")
        << settingsMessage("[Server]\r\nHost=db1\r\nPort=cinque\r\n") << u"non è valido"_s << 1;
    // The key is a known one, but it stands before any section header.
    QTest::newRow("settings: no section") << settingsMessage("Host=db1\r\n") << u"non ha la sezione"_s << 1;
    QTest::newRow("settings: unreadable")
        << settingsMessage(QByteArray()) << u"non è stato possibile leggere"_s << 1;
    // The host is there, so the password line is what the message is about. The guide treats it in
    // paragraph 2, apart from the other settings errors.
    QTest::newRow("settings: a password")
        << settingsMessage("[Server]\r\nHost=db1\r\nPassword=x\r\n")
        << u"la password del database non si scrive nella cartella del programma"_s << 2;
}

// The administrators' chapter names every message about the server by its
// own words, as the desks' chapter does for sharing a folder.
void TestGuideSharing::everyServerMessageIsExplained()
{
    QFETCH(QString, message);
    QFETCH(QString, words);
    QFETCH(int, paragraph);
    QVERIFY2(message.contains(words), qPrintable(message));
    // The title must match the guide's to the letter, or the lookup gives an empty chapter and the
    // next check fails.
    const GuideChapter explained = chapter(u"Elenchi su un server PostgreSQL (per gli amministratori)"_s);
    QVERIFY(paragraph < explained.paragraphs.size());
    QVERIFY2(explained.paragraphs.at(paragraph).contains(words),
             qPrintable(explained.paragraphs.at(paragraph)));
}

// The existing chapters keep their order and texts, the seat plan's after
// the screens it works on; the desks' chapter follows them, then the
// chapters on spreadsheets and on the history, and the administrators'
// chapter on the server comes last.
void TestGuideSharing::theChapterComesAfterTheOthers()
{
    const QList<GuideChapter> chapters = GuideBook::Chapters();
    // The size comes first: when it differs the test ends here, and the fixed indexes below are
    // not used on a shorter list. A new chapter needs this number raised and the indexes after it
    // moved.
    QCOMPARE(chapters.size(), 11);
    // Chapters 0 to 3 are covered by the count alone; the titles are compared from index 4 on.
    QCOMPARE(chapters.at(4).title, u"Assegnazione posti a sedere"_s);
    QCOMPARE(chapters.at(5).title, u"La pianta dei posti"_s);
    QCOMPARE(chapters.at(6).title, u"Rete locale, chiavetta USB e backup"_s);
    QCOMPARE(chapters.at(7).title, u"Lavorare con più postazioni"_s);
    QCOMPARE(chapters.at(8).title, u"Esportare e importare gli elenchi"_s);
    QCOMPARE(chapters.at(9).title, u"Cronologia delle modifiche"_s);
    // With eleven chapters the last is index 10, directly after the history at 9.
    QCOMPARE(chapters.last().title, u"Elenchi su un server PostgreSQL (per gli amministratori)"_s);
}

QTEST_MAIN(TestGuideSharing)
#include "tst_guide_sharing.moc"
