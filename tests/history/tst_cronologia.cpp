/*
 * Runs the history window against a real list file in a fixture's folder. init() writes the list
 * and has two desks save over it through save(), so each test starts from a history of two entries
 * and a screen model that matches the file. A test then opens a reader on the same list and builds
 * a window from that reader and the screen model. What the window shows comes from the history
 * beside the file, while an undo works on the model, and the tests let the two differ on purpose.
 * Messages, their answers and printing go through seams, so nothing waits for a person.
 */
#include "support/GuiFixture.h"
#include "support/PdfText.h"
#include "support/PrintAnswers.h"

#include "core/history/FolderHistory.h"
#include "core/history/FolderHistoryReader.h"
#include "core/history/HistoryListModel.h"
#include "core/history/SaveEntries.h"
#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "history/Cronologia.h"
#include "history/HistoryWords.h"
#include "kit/FigureLabel.h"
#include "kit/PictureButton.h"
#include "kit/RowListView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

// The history's window: newest first, a look by seat or person, following
// other desks' saves, undoing an entry on the screen's rows (asking first
// when the seat changed since), printing, and every control reached by the
// keyboard with a name a person understands.
class TestCronologia : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listsTheHistoryNewestFirst();
    void aLookFindsASeatOrAPerson();
    void followsOtherDesksSaves();
    void undoingChangesTheScreensRows_data();
    void undoingChangesTheScreensRows();
    void undoNeedsAnEntry();
    void everyControlIsReachedAndNamed();
    void printsTheEntriesShown();

private:
    // Saves rows over what the list holds, as desk host, history and all.
    void save(const QString& host, const QStringList& rows);
    // Owned here and made anew for each test; the list's path comes from it, so it must exist
    // before save() or a reader is used.
    std::unique_ptr<ScreenFixture> m_fixture;
    QString m_list;
    // The rows an undo reads and changes. The object outlives a single test, so init() has to fill
    // it again each time.
    RowListModel m_screen;
};

void TestCronologia::init()
{
    m_fixture = std::make_unique<ScreenFixture>();
    m_list = m_fixture->path(u"Gita.eve"_s);
    // Written without a FolderLog, so these free seats leave no entry: the history starts with the
    // next save, and the tests count two entries, not three.
    QVERIFY(Rows::SaveRows(m_list, QStringList{u"Posto 1"_s, u"Posto 2"_s, u"Posto 12"_s}));
    save(u"CASSA"_s,
         {Rows::MakeBookingRow(u"Posto 1"_s, u"Rossi"_s, u"02 1"_s), u"Posto 2"_s, u"Posto 12"_s});
    // Rossi's row is given again because save() compares whole lists: left out, it would count as
    // a change of its own. Only Posto 2 differs here, which makes Bianchi's booking the newest
    // entry, index 0, and Rossi's index 1.
    save(u"INGRESSO"_s, {Rows::MakeBookingRow(u"Posto 1"_s, u"Rossi"_s, u"02 1"_s),
                         Rows::MakeBookingRow(u"Posto 2"_s, u"Bianchi"_s, QString()), u"Posto 12"_s});
    m_screen.setRows(*Rows::LoadRows(m_list));
}

void TestCronologia::cleanup()
{
    // Dropped here and not left to the next init(), whose assignment would build the new fixture
    // while the old one was still alive.
    m_fixture.reset();
}

// Plays one desk's save in the order the log needs: begin() with the derived entries, then the
// rows on disk, then landed() with what begin() gave back. A failed QVERIFY normally leaves only
// this helper, so the calling test goes on after it.
void TestCronologia::save(const QString& host, const QStringList& rows)
{
    // The base is read from the file and not from m_screen, so the entries are the differences
    // from the last save, whichever desk made it.
    const RowList base = *Rows::LoadRows(m_list);
    const RowList shown(rows);
    History::FolderLog log(m_list, {host, u"utente"_s});
    const auto pending = log.begin(base, shown, History::Derive(base, shown, RowMerge::Identity::SeatField));
    QVERIFY(pending.recorded);
    QVERIFY(Rows::SaveRows(m_list, shown));
    QVERIFY(log.landed(pending));
}

void TestCronologia::listsTheHistoryNewestFirst()
{
    History::FolderReader reader(m_list, false);
    TfrmCronologia window(nullptr, reader, m_screen, RowMerge::Identity::SeatField, u"Gita"_s);
    window.show();
    // One entry for each save() in init(), since each of them changed a single seat.
    QCOMPARE(window.entries()->count(), 2);
    const QString first = window.entries()->data(window.entries()->index(0)).toString();
    QVERIFY2(first.contains(u"INGRESSO"_s) && first.contains(u"utente"_s) && first.contains(u"Posto 2"_s) &&
                 first.contains(u"Prenotato a Bianchi"_s),
             qPrintable(first));
    QVERIFY(window.entries()
                ->data(window.entries()->index(1))
                .toString()
                .contains(u"Prenotato a Rossi (tel. 02 1)"_s));
    QCOMPARE(window.lblConteggio->text(), u"2 voci"_s);
    // The label shows only the figure, and its spoken text puts what is counted before it, so the
    // two are compared apart.
    QCOMPARE(window.lblConteggio->spokenText(), u"Voci della cronologia: 2 voci"_s);
    // A screen reader hears each entry in words.
    QVERIFY(window.entries()
                ->data(window.entries()->index(0), Qt::AccessibleTextRole)
                .toString()
                .startsWith(QStringLiteral("%1, postazione INGRESSO, utente utente, posto Posto 2")
                                .arg(HistoryWords::WhenText(reader.at(0)->save))));
}

// Looks in three ways: with Return, with the button, and by typing and then waiting. A seat is
// found by its whole number, a person by part of the name in any case.
void TestCronologia::aLookFindsASeatOrAPerson()
{
    // A third entry, for a seat whose number also begins with 1, so that a look for "1" could find
    // too much.
    save(u"CASSA"_s, {Rows::MakeBookingRow(u"Posto 1"_s, u"Rossi"_s, u"02 1"_s),
                      Rows::MakeBookingRow(u"Posto 2"_s, u"Bianchi"_s, QString()),
                      Rows::MakeBookingRow(u"Posto 12"_s, u"Verdi"_s, QString())});
    History::FolderReader reader(m_list, false);
    TfrmCronologia window(nullptr, reader, m_screen, RowMerge::Identity::SeatField, u"Gita"_s);
    window.show();
    // Keyboard focus belongs to the active window, and the check below that the list has taken it
    // depends on this.
    QApplication::setActiveWindow(&window);
    window.txtCerca->setFocus();
    QTest::keyClicks(window.txtCerca, u"1"_s);
    QTest::keyClick(window.txtCerca, Qt::Key_Return);
    // "1" is the seat Posto 1, not Posto 12.
    QCOMPARE(window.entries()->count(), 1);
    // Return also moves the focus to the list, ready for the arrow keys.
    QVERIFY(window.lstVoci->hasFocus());
    QCOMPARE(window.lblConteggio->text(), u"1 voce trovata"_s);
    window.txtCerca->setText(u"verd"_s);
    QTest::mouseClick(window.btnCerca, Qt::LeftButton);
    QCOMPARE(window.entries()->count(), 1);
    // "verd" finds the booking to Verdi, which stands on Posto 12.
    QVERIFY(window.entries()->data(window.entries()->index(0)).toString().contains(u"Posto 12"_s));
    // Typing looks once the typing pauses.
    window.txtCerca->clear();
    // Neither Return nor the button follows, so only the pause can start this look. A lone blank
    // filters nothing, so all three entries come back and the count loses its "trovata".
    QTest::keyClicks(window.txtCerca, u" "_s);
    QTRY_COMPARE(window.entries()->count(), 3);
    QCOMPARE(window.lblConteggio->text(), u"3 voci"_s);
}

void TestCronologia::followsOtherDesksSaves()
{
    History::FolderReader reader(m_list, false);
    TfrmCronologia window(nullptr, reader, m_screen, RowMerge::Identity::SeatField, u"Gita"_s);
    window.show();
    // The older of the two entries, so that a new one on top has to move the selection from 1 to
    // 2.
    window.entries()->select(1);
    // Only Posto 1 changes, from Rossi back to free, which adds exactly one entry.
    save(u"ALTRA"_s,
         {u"Posto 1"_s, Rows::MakeBookingRow(u"Posto 2"_s, u"Bianchi"_s, QString()), u"Posto 12"_s});
    // Nothing tells the window of the save: it has to notice by itself, and gets three of its own
    // intervals to do so.
    QTRY_COMPARE_WITH_TIMEOUT(window.entries()->count(), 3, 3 * TfrmCronologia::FollowMilliseconds);
    QVERIFY(window.entries()->data(window.entries()->index(0)).toString().contains(u"ALTRA"_s));
    // The selected entry stays selected as the new one comes on top.
    QCOMPARE(window.entries()->selectedIndex(), 2);
    // The model and the view each keep a position, and both have to move.
    QCOMPARE(window.lstVoci->currentIndex().row(), 2);
}

// In each row, screen is what the model holds when the undo is asked. answers is -1 when no
// question may come, 1 for yes and 0 for no. asked is a part of the question, and undone is the
// second row afterwards.
void TestCronologia::undoingChangesTheScreensRows_data()
{
    QTest::addColumn<QStringList>("screen");
    QTest::addColumn<int>("answers");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("undone");
    const QString bianchi = Rows::MakeBookingRow(u"Posto 2"_s, u"Bianchi"_s, QString());
    const QString rossi = Rows::MakeBookingRow(u"Posto 1"_s, u"Rossi"_s, u"02 1"_s);
    QTest::newRow("as the change left it")
        << QStringList{rossi, bianchi, u"Posto 12"_s} << -1 << QString() << u"Posto 2"_s;
    // Neri took the seat after Bianchi. A yes brings back the state before the entry, a free Posto
    // 2, and not Bianchi's booking.
    QTest::newRow("changed since, undone after all")
        << QStringList{rossi, Rows::MakeBookingRow(u"Posto 2"_s, u"Neri"_s, u"06 9"_s), u"Posto 12"_s} << 1
        << u"Dopo questa modifica il posto \u00ABPosto 2\u00BB \u00E8 cambiato ancora: ora \u00E8 prenotato "
           u"a Neri "
           "(tel. 06 9)."_s
        << u"Posto 2"_s;
    QTest::newRow("changed since, left as it is")
        << QStringList{rossi, Rows::MakeBookingRow(u"Posto 2"_s, u"Neri"_s, u"06 9"_s), u"Posto 12"_s} << 0
        << u"\u00E8 cambiato ancora"_s << Rows::MakeBookingRow(u"Posto 2"_s, u"Neri"_s, u"06 9"_s);
}

void TestCronologia::undoingChangesTheScreensRows()
{
    QFETCH(QStringList, screen);
    QFETCH(int, answers);
    QFETCH(QString, asked);
    QFETCH(QString, undone);
    // Only the model changes, not the file: the undo has to judge the seat by the rows on screen.
    m_screen.setRows(screen);
    History::FolderReader reader(m_list, false);
    TfrmCronologia window(nullptr, reader, m_screen, RowMerge::Identity::SeatField, u"Gita"_s);
    window.show();
    int changes = 0;
    // The connection's context, declared after the counter so that it is destroyed first: the
    // lambda can't run once the counter is gone, even when a check returns early.
    const QObject listening;
    connect(&m_screen, &QAbstractItemModel::dataChanged, &listening, [&changes] { ++changes; });
    // The newest entry: Posto 2 booked to Bianchi.
    window.lstVoci->setFocus();
    // With nothing selected yet, the first Down lands on the top entry.
    QTest::keyClick(window.lstVoci, Qt::Key_Down);
    QCOMPARE(window.entries()->selectedIndex(), 0);
    // The answer has to be waiting before the click, because the question comes up while the click
    // is handled.
    if (answers >= 0)
        Messages::Seam::queueAnswer(answers == 1);
    QTest::mouseClick(window.btnAnnullaModifica, Qt::LeftButton);
    // Both sides are trimmed, since a row built by MakeBookingRow may carry trailing blanks that
    // mean nothing here.
    QCOMPARE(Rows::Trim(m_screen.at(1)), Rows::Trim(undone));
    if (asked.isEmpty()) {
        QVERIFY(ScreenFixture::messages().isEmpty());
    } else {
        QCOMPARE(ScreenFixture::messages().size(), 1);
        QCOMPARE(ScreenFixture::messages().front().kind, Messages::Kind::Confirmation);
        QVERIFY2(ScreenFixture::messages().front().text.contains(asked),
                 qPrintable(ScreenFixture::lastMessage()));
    }
    // An ordinary change of the screen's rows, made through its model.
    QCOMPARE(changes, answers == 0 ? 0 : 1);
    // The status line names the save button exactly when a row was changed, so a refused undo
    // leaves no such hint.
    QCOMPARE(window.lblStato->text().contains(u"Salva e chiudi"_s), answers != 0);
}

// Two ways an undo ends in a message: no entry selected, and a seat that already is as it was
// before the entry.
void TestCronologia::undoNeedsAnEntry()
{
    History::FolderReader reader(m_list, false);
    TfrmCronologia window(nullptr, reader, m_screen, RowMerge::Identity::SeatField, u"Gita"_s);
    window.show();
    QTest::mouseClick(window.btnAnnullaModifica, Qt::LeftButton);
    QCOMPARE(ScreenFixture::lastMessage(),
             u"Attenzione: selezionare dall'elenco la modifica da annullare prima di "
             "premere il pulsante."_s);
    // Booked to Rossi, and since then put back as it was by hand.
    m_screen.setRows(
        QStringList{u"Posto 1"_s, Rows::MakeBookingRow(u"Posto 2"_s, u"Bianchi"_s, {}), u"Posto 12"_s});
    // Index 1 is Rossi's booking of Posto 1. The seat was free before it and is free on screen
    // now, so nothing is left to undo.
    window.entries()->select(1);
    QTest::mouseClick(window.btnAnnullaModifica, Qt::LeftButton);
    QCOMPARE(
        ScreenFixture::lastMessage(),
        u"Non c'\u00E8 nulla da annullare: il posto \u00E8 gi\u00E0 com'era prima di questa modifica."_s);
}

void TestCronologia::everyControlIsReachedAndNamed()
{
    History::FolderReader reader(m_list, false);
    TfrmCronologia window(nullptr, reader, m_screen, RowMerge::Identity::SeatField, u"Gita"_s);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(window.txtCerca->hasFocus());
    // The walk starts from the search field and ends there again, which shows that Tab goes round
    // without losing a control.
    const QList<QWidget*> chain{window.btnCerca,  window.lstVoci,   window.btnAnnullaModifica,
                                window.btnStampa, window.btnChiudi, window.txtCerca};
    for (QWidget* next : chain) {
        // Sent to whatever holds the focus now, so each step starts where the one before it really
        // ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(next->hasFocus(), qPrintable(next->objectName()));
        QVERIFY2(!next->accessibleName().isEmpty(), qPrintable(next->objectName()));
    }
    // Enter on a focused button presses it: Chiudi closes.
    window.btnChiudi->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window.btnChiudi, Qt::Key_Return);
    QVERIFY(!window.isVisible());
}

void TestCronologia::printsTheEntriesShown()
{
    if (const QString missing = PdfText::MissingTools(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    m_fixture->AddSeam(&PrintAnswers::Install, &PrintAnswers::Uninstall);
    History::FolderReader reader(m_list, false);
    TfrmCronologia window(nullptr, reader, m_screen, RowMerge::Identity::SeatField, u"Gita"_s);
    window.show();
    window.txtCerca->setText(u"Bianchi"_s);
    QTest::mouseClick(window.btnCerca, Qt::LeftButton);
    const QString pdf = m_fixture->path(u"cronologia.pdf"_s);
    // Set before the click, because the click itself asks where to print.
    PrintAnswers::WriteTo(pdf);
    QTest::mouseClick(window.btnStampa, Qt::LeftButton);
    QCOMPARE(PrintAnswers::Asked(), 1);
    // As a reader sees it: the ligatures split.
    const QString text = PdfText::Pages(pdf).join(u'\n').normalized(QString::NormalizationForm_KC);
    QVERIFY2(text.contains(u"Cronologia delle modifiche di Gita"_s), qPrintable(text));
    QVERIFY(text.contains(u"Data e ora"_s));
    QVERIFY(text.contains(u"Prenotato a Bianchi"_s));
    // Rossi's entry is in the history but not among those found, so his name on paper would mean
    // that the look was ignored.
    QVERIFY(!text.contains(u"Rossi"_s));
}

QTEST_MAIN(TestCronologia)
#include "tst_cronologia.moc"
