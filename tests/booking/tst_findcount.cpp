/*
 * Checks the search and the seat summary of the event screen, mostly on a six-row list with two
 * bookings. The search depends on the selected row and on the text searched last, which SeatSearch
 * keeps outside the screen. The same text, whatever its capitals, goes on after the selected row
 * and wraps; another text starts at the first row. Because the remembered text outlives the
 * fixture, init clears it as well.
 */
#include "BookingTestSupport.h"

#include "booking/Riepilogo_Posti.h"
#include "core/rows/Rows.h"
#include "core/seats/SeatSearch.h"
#include "kit/ModalDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

const QString EmptyList = u"Ricerca non applicabile: la lista non contiene nessuna voce."_s;

// Rows by index, as the search tables use them: 0, 2 and 5 are free Posto rows, 1 and 3 are booked
// by a Rossi in different capitals, 4 begins with an accented capital. For the summary that makes
// six seats, two booked and four free.
QByteArray Archive()
{
    return ListFile({u"Posto 1"_s, Rows::Trim(Rows::MakeBookingRow(u"Posto 2"_s, u"Mario Rossi"_s, u"333"_s)),
                     u"Posto 3"_s, Rows::Trim(Rows::MakeBookingRow(u"Posto 4"_s, u"ANNA ROSSI"_s, QString())),
                     u"Èvento speciale"_s, u"Posto 6"_s});
}

} // namespace

class TestFindCount : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_fx = std::make_unique<EventFixture>();
        // As at program start.
        SeatSearch::RememberedText().clear();
    }
    void cleanup() { m_fx.reset(); }

    void search_data();
    void search();
    void searchOnEmptyList();
    void searchAfterBookingStartsOver();
    void rememberedAcrossShowings();
    void summary_data();
    void summary();

private:
    std::unique_ptr<EventFixture> m_fx;
};

// Each step is "text" to type and press Cerca in elenco, or "@n" to click row n.
void TestFindCount::search_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("selected");
    QTest::newRow("new search from the top") << QStringList{u"@5"_s, u"posto"_s} << QList<int>{5, 0};
    QTest::newRow("repeat steps on and wraps")
        << QStringList{u"rossi"_s, u"rossi"_s, u"rossi"_s} << QList<int>{1, 3, 1};
    QTest::newRow("capitals continue the search")
        << QStringList{u"rossi"_s, u"ROSSI"_s, u"Rossi"_s} << QList<int>{1, 3, 1};
    // Taken as a repeat, the third step would give row 2. Row 0 shows that the text with the space
    // counts as new.
    QTest::newRow("trailing space is a new text")
        << QStringList{u"posto"_s, u"posto"_s, u"posto "_s} << QList<int>{0, 1, 0};
    QTest::newRow("single match stays") << QStringList{u"mario"_s, u"mario"_s} << QList<int>{1, 1};
    // The repeat goes on from the clicked row 3, not from the last match 0: row 4 has no posto, so
    // 5 is next.
    QTest::newRow("clicked row in between")
        << QStringList{u"posto"_s, u"@3"_s, u"posto"_s} << QList<int>{0, 3, 5};
    QTest::newRow("tel finds booked rows")
        << QStringList{u"tel"_s, u"tel"_s, u"tel"_s} << QList<int>{1, 3, 1};
    // Capitals are ignored for plain letters but not for È: the small è finds nothing and leaves
    // row 2 selected, while È finds row 4.
    QTest::newRow("accented capital only as typed")
        << QStringList{u"@2"_s, u"èvento"_s, u"Èvento"_s} << QList<int>{2, 2, 4};
    // With no match and no selection the first row gets selected, and still no message is shown.
    QTest::newRow("nothing found selects the first") << QStringList{u"verdi"_s} << QList<int>{0};
    QTest::newRow("nothing found keeps the selection")
        << QStringList{u"@4"_s, u"verdi"_s} << QList<int>{4, 4};
    QTest::newRow("empty text finds nothing") << QStringList{u"@2"_s, QString()} << QList<int>{2, 2};
}

void TestFindCount::search()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, selected);
    TfrmEvento* screen = m_fx->openEvent(u"Concerto"_s, Archive());
    QList<int> seen;
    for (const QString& step : std::as_const(steps)) {
        if (step.startsWith(u'@')) {
            ClickRow(screen->lstRecords, step.mid(1).toInt());
        } else {
            screen->txtTrova->clear();
            TypeText(screen->txtTrova, step);
            QTest::mouseClick(screen->btnTrova, Qt::LeftButton);
        }
        seen << m_fx->selectedRow();
    }
    QCOMPARE(seen, selected);
    QVERIFY(m_fx->messages().isEmpty());
    const QModelIndexList shown = screen->lstRecords->selectionModel()->selectedIndexes();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().row(), selected.last());
}

void TestFindCount::searchOnEmptyList()
{
    // The search is refused before its text is remembered, so rossi set here must survive and
    // verdi must not replace it.
    SeatSearch::RememberedText() = u"rossi"_s;
    TfrmEvento* screen = m_fx->openEvent(u"Vuoto"_s, QByteArray());
    QTest::keyClicks(screen->txtTrova, u"verdi"_s);
    QTest::mouseClick(screen->btnTrova, Qt::LeftButton);
    QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Plain, EmptyList));
    QCOMPARE(SeatSearch::RememberedText(), u"rossi"_s);
}

void TestFindCount::searchAfterBookingStartsOver()
{
    TfrmEvento* screen = m_fx->openEvent(u"Concerto"_s, Archive());
    QTest::keyClicks(screen->txtTrova, u"posto"_s);
    QTest::mouseClick(screen->btnTrova, Qt::LeftButton);
    QTest::mouseClick(screen->btnTrova, Qt::LeftButton);
    QTest::mouseClick(screen->btnTrova, Qt::LeftButton);
    QCOMPARE(m_fx->selectedRow(), 2);
    Modal::Seam::push([](QDialog& dialog) { child<QPushButton>(&dialog, "btnApplica")->click(); });
    QTest::mouseClick(screen->btnPrenota, Qt::LeftButton);
    QCOMPARE(m_fx->selectedRow(), -1);
    // The same text counts as a repeat. With the selection gone it lands on row 1; going on from
    // row 2 would have given 3.
    QTest::mouseClick(screen->btnTrova, Qt::LeftButton);
    QCOMPARE(m_fx->selectedRow(), 1);
}

void TestFindCount::rememberedAcrossShowings()
{
    TfrmEvento* screen = m_fx->openEvent(u"Concerto"_s, Archive());
    QTest::keyClicks(screen->txtTrova, u"posto 1"_s);
    QTest::mouseClick(screen->btnTrova, Qt::LeftButton);
    QCOMPARE(m_fx->selectedRow(), 0);
    screen->close();

    // Another event: loading leaves nothing selected and the text is the same,
    // so the first row is tested last.
    m_fx->openEvent(u"Altro"_s, "Posto 1\r\nPosto 10\r\nPosto 11\r\n");
    QVERIFY(screen->txtTrova->text().isEmpty());
    // A new search would stop at row 0. Posto 10 at row 1 also contains the text, so landing there
    // proves that the text from the first event was remembered, capitals apart.
    QTest::keyClicks(screen->txtTrova, u"Posto 1"_s);
    QTest::mouseClick(screen->btnTrova, Qt::LeftButton);
    QCOMPARE(m_fx->selectedRow(), 1);
}

void TestFindCount::summary_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<bool>("bookOne");
    QTest::addColumn<QStringList>("numbers");
    QTest::newRow("empty list") << QByteArray() << false << QStringList{u"0"_s, u"0"_s, u"0"_s};
    // The blank line counts as a free seat.
    QTest::newRow("free only") << QByteArray("A1\r\n\r\nA3\r\n") << false
                               << QStringList{u"3"_s, u"0"_s, u"3"_s};
    QTest::newRow("mixed") << Archive() << false << QStringList{u"6"_s, u"2"_s, u"4"_s};
    QTest::newRow("unsaved booking counts") << Archive() << true << QStringList{u"6"_s, u"3"_s, u"3"_s};
}

void TestFindCount::summary()
{
    QFETCH(QByteArray, archive);
    QFETCH(bool, bookOne);
    QFETCH(QStringList, numbers);
    TfrmEvento* screen = m_fx->openEvent(u"Concerto"_s, archive);
    if (bookOne) {
        ClickRow(screen->lstRecords, 0);
        Modal::Seam::push([](QDialog& dialog) {
            QTest::keyClicks(child<QLineEdit>(&dialog, "txtPersona"), u"Verdi"_s);
            child<QPushButton>(&dialog, "btnApplica")->click();
        });
        QTest::mouseClick(screen->btnPrenota, Qt::LeftButton);
    }
    QStringList shown;
    bool closed = false;
    // The handler gathers values and the checks follow outside, since a QCOMPARE in here would
    // leave only the lambda. The cast is unchecked, so the handler is queued after the booking is
    // done, when the summary is the next dialog to open.
    Modal::Seam::push([&](QDialog& d) {
        auto& dialog = static_cast<TfrmRiepilogo_Posti&>(d);
        shown << dialog.txtTotale->text() << dialog.txtPrenotati->text() << dialog.txtLiberi->text();
        QTest::mouseClick(dialog.btnConta_Posti, Qt::LeftButton);
        closed = !dialog.isVisible();
    });
    QTest::mouseClick(screen->btnContaPosti, Qt::LeftButton);
    QCOMPARE(Modal::Seam::opened().constLast(), u"frmRiepilogo_Posti"_s);
    QCOMPARE(shown, numbers);
    QVERIFY(closed);
    QCOMPARE(m_fx->readFile(u"Concerto.eve"_s), archive);
}

QTEST_MAIN(TestFindCount)
#include "tst_findcount.moc"
