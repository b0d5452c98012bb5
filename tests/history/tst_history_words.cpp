/*
 * Checks the Italian sentences the history speaks, with no window and no files. Each case gives
 * rows before and after a save to History::Derive, which has to make exactly one entry of them,
 * and compares the words for that entry in full. The undo cases add a third state, the rows as
 * they are now: History::Undo weighs the entry against them, and the words then either ask for a
 * confirmation or say that nothing is left to undo. A separate test covers how a save's time is
 * written.
 */
#include "core/history/HistoryUndo.h"
#include "core/history/SaveEntries.h"
#include "core/rows/Rows.h"
#include "history/HistoryWords.h"

#include <QTest>

using namespace Qt::StringLiterals;
using History::Operation;
using Identity = RowMerge::Identity;

// The tests with a _data partner run once for each of its rows, so a new wording needs only a new
// row there.
class TestHistoryWords : public QObject {
    Q_OBJECT
private slots:
    void theWordsOfEachKind_data();
    void theWordsOfEachKind();
    void aTimeIsSaidByTheClockOfTheDeskThatSaved();
    void anUndoSaysWhyItAsksOrCannot_data();
    void anUndoSaysWhyItAsksOrCannot();
};

namespace {

// The row as a window builds it, possibly with trailing blanks. In the table of words, bookings on
// the saved side come from here and those on the base side from loadedBooking(), as in a real
// save, where the base was loaded from a file.
QString booked(const QString& seat, const QString& person, const QString& phone)
{
    return Rows::MakeBookingRow(seat, person, phone);
}

// A booking row as a load gives it back: without its trailing blanks.
QString loadedBooking(const QString& seat, const QString& person, const QString& phone)
{
    return Rows::Trim(booked(seat, person, phone));
}

} // namespace

void TestHistoryWords::theWordsOfEachKind_data()
{
    QTest::addColumn<QStringList>("base");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("seat");
    QTest::addColumn<QString>("change");
    const QString rossi = loadedBooking(u"Posto 2"_s, u"Rossi"_s, u"02 111"_s);
    // The operation travels through the table as an int, a type QFETCH knows without registration,
    // and the test turns it back into an Operation.
    const int none = int(Operation::None);
    QTest::newRow("booked") << QStringList{u"Posto 2"_s}
                            << QStringList{booked(u"Posto 2"_s, u"Rossi"_s, u"02 111"_s)} << none
                            << u"Posto 2"_s << u"Prenotato a Rossi (tel. 02 111)"_s;
    // Names both people but leaves out the phone, though Rossi's row has one; the cancelled and
    // deleted cases do give it.
    QTest::newRow("rebooked") << QStringList{rossi}
                              << QStringList{booked(u"Posto 2"_s, u"Bianchi"_s, QString())} << none
                              << u"Posto 2"_s << u"Prenotazione passata da Rossi a Bianchi"_s;
    QTest::newRow("cancelled") << QStringList{rossi} << QStringList{u"Posto 2"_s} << none << u"Posto 2"_s
                               << u"Prenotazione di Rossi (tel. 02 111) disdetta"_s;
    // One row with a new seat name in the same place counts as a single renaming, not as a
    // deletion and an addition. The seat column then shows both names.
    QTest::newRow("renamed") << QStringList{u"Posto 2"_s} << QStringList{u"Posto 2A"_s} << none
                             << u"Posto 2 \u2192 Posto 2A"_s
                             << u"Rinominato da \u00ABPosto 2\u00BB a \u00ABPosto 2A\u00BB"_s;
    QTest::newRow("deleted") << QStringList{rossi, u"Posto 3"_s} << QStringList{u"Posto 3"_s} << none
                             << u"Posto 2"_s << u"Posto eliminato (era prenotato a Rossi (tel. 02 111))"_s;
    // Two seats go, but the Clear operation gathers them into one entry, so the seat column holds
    // a count and not a name.
    QTest::newRow("cleared") << QStringList{rossi, u"Posto 3"_s} << QStringList{} << int(Operation::Clear)
                             << u"2 posti"_s << u"Lista cancellata: 2 posti eliminati"_s;
}

void TestHistoryWords::theWordsOfEachKind()
{
    QFETCH(QStringList, base);
    QFETCH(QStringList, shown);
    QFETCH(int, operation);
    QFETCH(QString, seat);
    QFETCH(QString, change);
    const std::vector<History::Entry> entries =
        History::Derive(RowList(base), RowList(shown), Identity::SeatField, Operation(operation));
    // Has to come before front(), which is undefined on an empty vector: when the count is wrong,
    // QCOMPARE leaves the test here.
    QCOMPARE(entries.size(), size_t(1));
    QCOMPARE(HistoryWords::SeatText(entries.front(), false), seat);
    QCOMPARE(HistoryWords::ChangeText(entries.front(), false), change);
}

void TestHistoryWords::aTimeIsSaidByTheClockOfTheDeskThatSaved()
{
    // Saved an hour east of UTC: read anywhere, it says the saving desk's time.
    const QDateTime at(QDate(2025, 3, 12), QTime(14, 5, 9), Qt::OffsetFromUTC, 3600);
    History::SaveStamp stamp;
    // The stamp keeps the instant and the desk's offset apart. 14:05:09 at 3600 seconds east is
    // 13:05:09 UTC, and WhenText has to add the hour back whatever the zone of the machine that
    // runs the test.
    stamp.utcMilliseconds = at.toMSecsSinceEpoch();
    stamp.utcOffsetSeconds = 3600;
    QCOMPARE(HistoryWords::WhenText(stamp), u"12/03/2025 14:05:09"_s);
}

// base and saved make the entry, and now is the list when the undo is asked. Each row expects
// either a question or a reason why there is nothing to undo, never both.
void TestHistoryWords::anUndoSaysWhyItAsksOrCannot_data()
{
    QTest::addColumn<QStringList>("base");
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<int>("operation");
    QTest::addColumn<QStringList>("now");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("nothing");
    const int none = int(Operation::None);
    const QString rossi = booked(u"Posto 2"_s, u"Rossi"_s, QString());
    const QString bianchi = booked(u"Posto 2"_s, u"Bianchi"_s, u"02 9"_s);
    // The ending shared by cases where one seat is still in the list. A seat that is gone, and a
    // whole operation, have endings of their own.
    const QString again = u"\r\n\r\nSi vuole comunque riportarlo com'era prima di questa modifica?"_s;
    QTest::newRow("booked to another since")
        << QStringList{u"Posto 2"_s} << QStringList{rossi} << none << QStringList{bianchi}
        << u"Dopo questa modifica il posto \u00ABPosto 2\u00BB \u00E8 cambiato ancora: ora \u00E8 prenotato "
           u"a Bianchi (tel. 02 9)."_s +
               again
        << QString();
    // Posto 2 isn't in the list any more. The rows alone don't tell a deletion from a renaming, so
    // the sentence allows for both.
    QTest::newRow("gone since") << QStringList{u"Posto 2"_s, u"Posto 3"_s} << QStringList{rossi, u"Posto 3"_s}
                                << none << QStringList{u"Posto 3"_s}
                                << u"Dopo questa modifica il posto \u00ABPosto 2\u00BB \u00E8 stato tolto "
                                   u"dall'elenco o rinominato.\r\n\r\nSi vuole comunque rimetterlo "
                                   u"nell'elenco com'era prima di questa modifica?"_s
                                << QString();
    const QStringList rossiBooked{u"Posto 1"_s, loadedBooking(u"Posto 2"_s, u"Rossi"_s, QString()),
                                  u"Posto 3"_s};
    const QStringList three{u"Posto 1"_s, u"Posto 2"_s, u"Posto 3"_s};
    // The entry deleted Rossi's booking, and a free Posto 2 stands there now: neither the state
    // before the entry nor the one after it, so the undo has to ask.
    QTest::newRow("deleted, added again")
        << rossiBooked << QStringList{u"Posto 1"_s, u"Posto 3"_s} << none << three
        << u"Dopo questa modifica il posto \u00ABPosto 2\u00BB \u00E8 stato aggiunto di nuovo: ora \u00E8 "
           u"libero."_s +
               again
        << QString();
    // The clear took three seats. Posto 1 and Posto 3 are still absent, as it left them; only
    // Posto 2 is back, and without Rossi. That makes 1 seat changed out of 3.
    QTest::newRow("cleared, one added again")
        << rossiBooked << QStringList{} << int(Operation::Clear) << QStringList{u"Posto 2"_s}
        << u"Dopo questa operazione 1 posto \u00E8 cambiato ancora (Posto 2), su 3 posti che aveva "
           u"toccato.\r\n\r\nSi vuole comunque riportare tutti i posti com'erano prima dell'operazione?"_s
        << QString();
    QTest::newRow("already as before")
        << QStringList{u"Posto 2"_s} << QStringList{rossi} << none << QStringList{u"Posto 2"_s} << QString()
        << u"Non c'\u00E8 nulla da annullare: il posto \u00E8 gi\u00E0 "
           u"com'era prima di questa modifica."_s;
    // Undoing an addition means taking the seat out, and Posto 9 is out already.
    QTest::newRow("added, gone") << QStringList{u"Posto 1"_s} << QStringList{u"Posto 1"_s, u"Posto 9"_s}
                                 << none << QStringList{u"Posto 1"_s} << QString()
                                 << u"Non c'\u00E8 nulla da annullare: il posto aggiunto con questa "
                                    u"modifica non \u00E8 pi\u00F9 nell'elenco."_s;
    // The rows now equal those before the clear, Rossi's booking included, so unlike the case with
    // one seat added again there is nothing to ask.
    QTest::newRow("cleared, all back")
        << rossiBooked << QStringList{} << int(Operation::Clear) << rossiBooked << QString()
        << u"Non c'\u00E8 nulla da annullare: i posti sono gi\u00E0 com'erano "
           u"prima di questa operazione."_s;
    // The same rows as the single addition above. Only the operation differs, and with it the
    // words, which speak of the import's seats as a group even when there was just one.
    QTest::newRow("imported, none left")
        << QStringList{u"Posto 1"_s} << QStringList{u"Posto 1"_s, u"Posto 9"_s} << int(Operation::Import)
        << QStringList{u"Posto 1"_s} << QString()
        << u"Non c'\u00E8 nulla da annullare: nessuno dei posti aggiunti da "
           u"questa operazione \u00E8 ancora nell'elenco."_s;
}

void TestHistoryWords::anUndoSaysWhyItAsksOrCannot()
{
    QFETCH(QStringList, base);
    QFETCH(QStringList, saved);
    QFETCH(int, operation);
    QFETCH(QStringList, now);
    QFETCH(QString, question);
    QFETCH(QString, nothing);
    const std::vector<History::Entry> entries =
        History::Derive(RowList(base), RowList(saved), Identity::SeatField, Operation(operation));
    QCOMPARE(entries.size(), size_t(1));
    // Needs the same identity as Derive, so that a seat is recognised in the present rows the way
    // it was when the entry was made.
    const History::Undo undo(entries.front(), RowList(now), Identity::SeatField);
    // Both sentences are asked of the same Undo, so a case that asks also shows that it doesn't
    // claim there is nothing to undo, and the other way round.
    QCOMPARE(HistoryWords::UndoQuestion(undo), question);
    QCOMPARE(HistoryWords::NothingToUndo(undo), nothing);
}

// The words need no window, so this main sets up no graphical application and runs without a
// display.
QTEST_GUILESS_MAIN(TestHistoryWords)
#include "tst_history_words.moc"
