/*
 * Saves a change to a list, reads it back from the history and undoes it on the rows of a
 * RowListModel, then checks the rows that come out. A data table gives the rows before and after
 * the change, any later save by another desk, and what the undo must ask and leave. The undone
 * rows are saved again through HistorySave, so the undo is checked on the screen, in the list on
 * disk and as a new entry of the history. Two further tests cover where a deleted row returns and
 * how often the model resets.
 */
#include "HistorySaves.h"

#include "core/history/HistoryRecords.h"
#include "core/history/HistoryUndo.h"
#include "core/rows/RowListModel.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using History::Operation;
using RowMerge::Identity;

// "Annulla questa modifica": every kind of change undone on a screen's rows,
// asked first when the seat changed again since, then saved, recorded and
// read back as the list it was.
class TestHistoryUndo : public QObject {
    Q_OBJECT
private slots:
    void init();
    void undoingAChange_data();
    void undoingAChange();
    void aDeletedSeatComesBackBetweenItsNeighbours();
    void undoingAClearOfManySeatsIsOneChange();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// The third field is filled as well, so an undo that brought back only the seat and the person
// would be noticed.
QString booked(const QString& seat, const QString& person)
{
    return Rows::MakeBookingRow(seat, person, u"02 1"_s);
}

// Rows built by the Make functions and rows read from disk may differ in what Trim removes, so
// both sides of a comparison go through here.
QStringList trimmed(const RowList& rows)
{
    QStringList out;
    for (const QString& row : rows.toStrings())
        out << Rows::Trim(row);
    return out;
}

QStringList trimmed(const QStringList& rows)
{
    return trimmed(RowList(rows));
}

} // namespace

void TestHistoryUndo::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestHistoryUndo::undoingAChange_data()
{
    // CASSA saves "changed" over "base"; ALTRA then saves "later", if there is any; the undo of
    // CASSA's change must leave "undone". "asked" is whether a seat of that change was altered
    // again since.
    QTest::addColumn<QStringList>("base");
    QTest::addColumn<QStringList>("changed");
    QTest::addColumn<int>("operation");
    QTest::addColumn<QStringList>("later");
    QTest::addColumn<bool>("seatList");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QStringList>("undone");

    const QStringList three{u"Posto 1"_s, u"Posto 2"_s, u"Posto 3"_s};
    const QString rossi = booked(u"Posto 2"_s, u"Rossi"_s);
    const QString bianchi = booked(u"Posto 2"_s, u"Bianchi"_s);
    const QStringList rossiBooked{u"Posto 1"_s, rossi, u"Posto 3"_s};
    const int none = int(Operation::None);
    // An empty list stands for no later save at all, so a later save that empties the list cannot
    // be given as a row.
    const QStringList same;
    QTest::newRow("a booking") << three << rossiBooked << none << same << false << false << three;
    QTest::newRow("a rebooking") << trimmed(rossiBooked) << QStringList{u"Posto 1"_s, bianchi, u"Posto 3"_s}
                                 << none << same << false << false << trimmed(rossiBooked);
    QTest::newRow("a cancellation") << trimmed(rossiBooked) << three << none << same << false << false
                                    << trimmed(rossiBooked);
    QTest::newRow("a rename") << three << QStringList{u"Posto 1"_s, u"Palco"_s, u"Posto 3"_s} << none << same
                              << false << false << three;
    QTest::newRow("an addition") << three << (three + QStringList{Rows::MakeSeatRow(u"Posto 4"_s)}) << none
                                 << same << false << false << three;
    QTest::newRow("a deletion") << trimmed(rossiBooked) << QStringList{u"Posto 1"_s, u"Posto 3"_s} << none
                                << same << false << false << trimmed(rossiBooked);
    // Undoing takes Bianchi off the seat too, since it puts back the row from before Rossi's
    // booking. That would cost a later change, hence the question.
    QTest::newRow("a booking, the seat rebooked since: asked")
        << three << rossiBooked << none << QStringList{u"Posto 1"_s, bianchi, u"Posto 3"_s} << false << true
        << three;
    QTest::newRow("a booking, the seat deleted since: asked, put back")
        << three << rossiBooked << none << QStringList{u"Posto 1"_s, u"Posto 3"_s} << false << true << three;
    // The seat comes back free, as it was before the booking, and in its old place between its
    // neighbours.
    QTest::newRow("a deletion, the seat added again since: asked")
        << trimmed(rossiBooked) << QStringList{u"Posto 1"_s, u"Posto 3"_s} << none
        << QStringList{u"Posto 1"_s, u"Posto 2"_s, u"Posto 3"_s} << false << true << trimmed(rossiBooked);
    // Only Posto 2 goes back. Neri's booking of Posto 1 is no part of the change, so it stays and
    // nothing is asked.
    QTest::newRow("a booking, other seats changed since: not asked")
        << three << rossiBooked << none << QStringList{booked(u"Posto 1"_s, u"Neri"_s), rossi, u"Posto 3"_s}
        << false << false
        << trimmed(QStringList{booked(u"Posto 1"_s, u"Neri"_s), u"Posto 2"_s, u"Posto 3"_s});
    QTest::newRow("a clear") << trimmed(rossiBooked) << QStringList{} << int(Operation::Clear) << same
                             << false << false << trimmed(rossiBooked);
    QTest::newRow("a clear, a seat added since: kept after them")
        << trimmed(rossiBooked) << QStringList{} << int(Operation::Clear) << QStringList{u"Palco"_s} << false
        << false << trimmed(rossiBooked + QStringList{u"Palco"_s});
    // Posto 2 must not stand there twice: the row from before the clear, with Rossi, takes the
    // place of the free one added since.
    QTest::newRow("a clear, a seat of it added again since: asked")
        << trimmed(rossiBooked) << QStringList{} << int(Operation::Clear) << QStringList{u"Posto 2"_s}
        << false << true << trimmed(rossiBooked);
    // Everything the import did goes back at once: Rossi's booking and Posto 3 return, and Posto 9
    // disappears.
    QTest::newRow("an import") << trimmed(rossiBooked)
                               << QStringList{u"Posto 1"_s, u"Posto 2"_s, u"Posto 9"_s}
                               << int(Operation::Import) << same << false << false << trimmed(rossiBooked);
    // Three rows stand in place of two, with none in common. In a seat list the whole row is the
    // identity, so the undo takes the new ones out and puts the old ones in.
    QTest::newRow("a numbering of the seat list")
        << QStringList{u"Sala A"_s, u"Sala B"_s}
        << QStringList{Rows::MakeSeatRow(u"Posto 1"_s), Rows::MakeSeatRow(u"Posto 2"_s),
                       Rows::MakeSeatRow(u"Posto 3"_s)}
        << int(Operation::Numbering) << same << true << false << QStringList{u"Sala A"_s, u"Sala B"_s};
    QTest::newRow("a seat list rename")
        << QStringList{u"Sala A"_s, u"Sala B"_s} << QStringList{u"Sala A"_s, u"Sala C"_s} << none << same
        << true << false << QStringList{u"Sala A"_s, u"Sala B"_s};
}

void TestHistoryUndo::undoingAChange()
{
    QFETCH(QStringList, base);
    QFETCH(QStringList, changed);
    QFETCH(int, operation);
    QFETCH(QStringList, later);
    QFETCH(bool, seatList);
    QFETCH(bool, asked);
    QFETCH(QStringList, undone);
    // Must be the same for the saves, the reader and the undo, or they would match rows to seats
    // by different rules.
    const Identity identity = seatList ? Identity::WholeRow : Identity::SeatField;
    const QString path = m_dir->filePath(seatList ? u"Elenco_Posti.lst"_s : u"Gita.eve"_s);
    QVERIFY(Rows::SaveRows(path, base));
    HistorySave save{path, {u"CASSA"_s, u"mario"_s}, identity, Operation(operation)};
    QCOMPARE(save.save(*Rows::LoadRows(path), RowList(changed)).outcome, HistorySave::Outcome::Saved);
    if (!later.isEmpty()) {
        HistorySave next{path, {u"ALTRA"_s, u"anna"_s}, identity};
        QCOMPARE(next.save(*Rows::LoadRows(path), RowList(later)).outcome, HistorySave::Outcome::Saved);
    }
    History::FolderReader reader(path, seatList);
    // Items are newest first, so the last is CASSA's change: index 0 when it is alone, 1 when
    // ALTRA saved after it.
    const qsizetype first = reader.count() - 1; // the change to undo: the oldest
    const History::Item item = *reader.at(first);
    QCOMPARE(item.save.host, u"CASSA"_s);

    // On the screen as it stands now.
    RowListModel screen;
    screen.setRows(*Rows::LoadRows(path));
    // Built against the rows on the screen, later changes included. That is what lets it tell
    // whether a seat changed since.
    const History::Undo undo(item.entry, screen.list(), identity);
    QVERIFY(undo.possible());
    QCOMPARE(undo.changedSince(), asked);
    undo.applyTo(screen);
    QCOMPARE(trimmed(screen.list()), undone);
    // applied() gives the resulting rows as a list, without a model, and must agree with what
    // applyTo() did to the screen.
    QCOMPARE(trimmed(undo.applied()), undone);

    // Saved like any change, and recorded: the list reads back as it was.
    const RowList loaded = *Rows::LoadRows(path);
    // The rows just loaded are the base, so the save records the undo as CASSA's own change on top
    // of what is on disk.
    QCOMPARE(save.save(loaded, screen.list()).outcome, HistorySave::Outcome::Saved);
    QCOMPARE(trimmed(*Rows::LoadRows(path)), undone);
    reader.refresh();
    // The undo is now the newest entry. Where ALTRA had saved in between, this also shows that
    // refresh() found the new save.
    QCOMPARE(reader.at(0)->save.host, u"CASSA"_s);
    QCOMPARE(History::Records::Fingerprint(*Rows::LoadRows(path)),
             History::Records::Fingerprint(RowList(undone)));
}

void TestHistoryUndo::aDeletedSeatComesBackBetweenItsNeighbours()
{
    const QString path = m_dir->filePath(u"Gita.eve"_s);
    // C is at index 2 when it is deleted. After the later save index 2 holds A, so the old
    // position alone would put C in the wrong place; its neighbour B leads to index 4.
    QVERIFY(Rows::SaveRows(path, QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s}));
    HistorySave save{path, {u"CASSA"_s, u"mario"_s}};
    QCOMPARE(save.save(*Rows::LoadRows(path), RowList(QStringList{u"A"_s, u"B"_s, u"D"_s})).outcome,
             HistorySave::Outcome::Saved);
    // Since: two seats added at the top, and one after B.
    QCOMPARE(
        save.save(*Rows::LoadRows(path), RowList(QStringList{u"X"_s, u"Y"_s, u"A"_s, u"B"_s, u"Z"_s, u"D"_s}))
            .outcome,
        HistorySave::Outcome::Saved);
    History::FolderReader reader(path, false);
    const History::Item deletion = *reader.at(reader.count() - 1);
    QCOMPARE(deletion.entry.kind, History::Kind::Deleted);
    RowListModel screen;
    screen.setRows(*Rows::LoadRows(path));
    const History::Undo undo(deletion.entry, screen.list(), Identity::SeatField);
    // X, Y and Z are other seats, so nothing is asked although the list has changed since.
    QVERIFY(!undo.changedSince());
    undo.applyTo(screen);
    QCOMPARE(screen.list().toStrings(),
             (QStringList{u"X"_s, u"Y"_s, u"A"_s, u"B"_s, u"C"_s, u"Z"_s, u"D"_s}));
    // The row brought back is also the one selected.
    QCOMPARE(screen.selectedIndex(), 4);
}

void TestHistoryUndo::undoingAClearOfManySeatsIsOneChange()
{
    QStringList rows;
    // Each third seat is booked, 1666 of the 5000, so the clear has both free and booked rows to
    // bring back. They are trimmed here because the last check compares them as they are.
    for (int k = 1; k <= 5000; ++k)
        rows << (k % 3 ? u"Posto %1"_s.arg(k) : Rows::Trim(booked(u"Posto %1"_s.arg(k), u"P%1"_s.arg(k))));
    const QString path = m_dir->filePath(u"Gita.eve"_s);
    QVERIFY(Rows::SaveRows(path, rows));
    HistorySave clear{path, {u"CASSA"_s, u"mario"_s}};
    clear.operation = Operation::Clear;
    QCOMPARE(clear.save(*Rows::LoadRows(path), RowList()).outcome, HistorySave::Outcome::Saved);
    History::FolderReader reader(path, false);
    QCOMPARE(reader.count(), 1);
    RowListModel screen;
    screen.setRows(*Rows::LoadRows(path));
    int resets = 0;
    // Connected after setRows, so only the resets of the undo are counted. One for the whole
    // change means that a view is not rebuilt for each of the 5000 rows.
    connect(&screen, &QAbstractItemModel::modelReset, this, [&resets] { ++resets; });
    History::Undo(reader.at(0)->entry, screen.list(), Identity::SeatField).applyTo(screen);
    QCOMPARE(resets, 1);
    QCOMPARE(screen.list().toStrings(), rows);
}

QTEST_GUILESS_MAIN(TestHistoryUndo)
#include "tst_history_undo.moc"
