/*
 * Plays short edit scripts on a list of five rows and checks which rows remain and which one stays
 * selected. One table of scripts feeds two tests, so the plain list and the Qt model around it are
 * held to the same answers. The model test also compares the last announced selection and the data
 * each index gives. A separate test counts the model's signals while a selected row is replaced.
 */
#include "core/rows/RowList.h"
#include "core/rows/RowListModel.h"

#include <QSignalSpy>
#include <QTest>

// Operations on a list of rows "r0".."r4", as a short script: each step is
// one of a<row> (append), i<pos><row> (insert), d<pos> (remove), s<pos>
// (select), r<row> (replace the selected row), c (clear).
class TestRowList : public QObject {
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    // Borrows the whole table, so a script added to rules_data runs against the model as well.
    void modelFollowsTheSameRules_data() { rules_data(); }
    void modelFollowsTheSameRules();
    void replaceEmitsNoStructuralChange();
};

namespace {

// A template, since the list and the model are driven through the same method names. Return values
// are dropped: a step that does nothing shows only in the final rows and selection.
template <class List> void run(List& list, const QString& script)
{
    for (const QString& step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QChar op = step.at(0);
        // For "i1x" this is "1x", which the insert step cuts into position 1 and row "x". Only one
        // digit is read as the position there, so scripts can insert at 0 to 9.
        const QString arg = step.mid(1);
        if (op == QLatin1Char('a'))
            list.append(arg);
        else if (op == QLatin1Char('i'))
            list.insert(arg.left(1).toInt(), arg.mid(1));
        else if (op == QLatin1Char('d'))
            list.removeAt(arg.toInt());
        else if (op == QLatin1Char('s'))
            list.select(arg.toInt());
        else if (op == QLatin1Char('r'))
            list.replaceSelected(arg);
        else if (op == QLatin1Char('c'))
            list.clear();
    }
}

QStringList fiveRows()
{
    return {QStringLiteral("r0"), QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3"),
            QStringLiteral("r4")};
}

} // namespace

void TestRowList::rules_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("rows");
    // -1 stands for no selection.
    QTest::addColumn<int>("selected");
    QTest::newRow("nothing selected at start") << QString() << QStringLiteral("r0 r1 r2 r3 r4") << -1;
    QTest::newRow("append keeps selection")
        << QStringLiteral("s2 ax") << QStringLiteral("r0 r1 r2 r3 r4 x") << 2;
    // The selection follows the row, not the index: r2 is selected at 2, x goes in at 1, and r2 is
    // then found at 3.
    QTest::newRow("insert above selection shifts it")
        << QStringLiteral("s2 i1x") << QStringLiteral("r0 x r1 r2 r3 r4") << 3;
    QTest::newRow("insert at selection shifts it")
        << QStringLiteral("s2 i2x") << QStringLiteral("r0 r1 x r2 r3 r4") << 3;
    QTest::newRow("insert below selection")
        << QStringLiteral("s2 i4x") << QStringLiteral("r0 r1 r2 r3 x r4") << 2;
    QTest::newRow("remove above selection") << QStringLiteral("s3 d0") << QStringLiteral("r1 r2 r3 r4") << 2;
    // Taking out the selected row clears the selection; it does not pass to the neighbour that
    // moves up.
    QTest::newRow("remove selected") << QStringLiteral("s3 d3") << QStringLiteral("r0 r1 r2 r4") << -1;
    QTest::newRow("remove below selection") << QStringLiteral("s1 d4") << QStringLiteral("r0 r1 r2 r3") << 1;
    QTest::newRow("remove where there is no row")
        << QStringLiteral("s1 d9") << QStringLiteral("r0 r1 r2 r3 r4") << 1;
    // A replacement drops the selection, at either end of the list as in the middle.
    QTest::newRow("replace first") << QStringLiteral("s0 rx") << QStringLiteral("x r1 r2 r3 r4") << -1;
    QTest::newRow("replace middle") << QStringLiteral("s2 rx") << QStringLiteral("r0 r1 x r3 r4") << -1;
    QTest::newRow("replace last") << QStringLiteral("s4 rx") << QStringLiteral("r0 r1 r2 r3 x") << -1;
    QTest::newRow("replace without selection")
        << QStringLiteral("rx") << QStringLiteral("r0 r1 r2 r3 r4") << -1;
    // The insert moves the selected r2 from 2 to 3, so d3 removes the selected row itself and
    // nothing stays selected.
    QTest::newRow("insert at selection then remove the next")
        << QStringLiteral("s2 i2x d3") << QStringLiteral("r0 r1 x r3 r4") << -1;
    QTest::newRow("select out of range selects nothing")
        << QStringLiteral("s2 s7") << QStringLiteral("r0 r1 r2 r3 r4") << -1;
    QTest::newRow("clear") << QStringLiteral("s2 c") << QStringLiteral("") << -1;
}

void TestRowList::rules()
{
    QFETCH(QString, script);
    QFETCH(QString, rows);
    QFETCH(int, selected);
    RowList list;
    list.setRows(fiveRows());
    run(list, script);
    QCOMPARE(list.toStrings().join(QLatin1Char(' ')), rows);
    QCOMPARE(list.selectedIndex(), selected);
}

void TestRowList::modelFollowsTheSameRules()
{
    QFETCH(QString, script);
    QFETCH(QString, rows);
    QFETCH(int, selected);
    RowListModel model;
    model.setRows(fiveRows());
    // Attached after the rows are set, so that only signals caused by the script are recorded.
    QSignalSpy selections(&model, &RowListModel::selectedIndexChanged);
    run(model, script);
    QCOMPARE(model.list().toStrings().join(QLatin1Char(' ')), rows);
    QCOMPARE(model.rowCount(), model.count());
    QCOMPARE(model.selectedIndex(), selected);
    // A script may leave the selection untouched and announce nothing; once something is
    // announced, the last signal must carry the final index.
    if (!selections.isEmpty())
        QCOMPARE(selections.constLast().at(0).toInt(), selected);
    for (int i = 0; i < model.count(); ++i)
        QCOMPARE(model.data(model.index(i)).toString(), model.at(i));
}

void TestRowList::replaceEmitsNoStructuralChange()
{
    // A booking in a million-row list must not make the view lay out again.
    RowListModel model;
    model.setRows(fiveRows());
    model.select(3);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.replaceSelected(QStringLiteral("x")));
    // Counts cannot be negative, so a sum of 0 means that none of the three signals came.
    QCOMPARE(inserted.count() + removed.count() + reset.count(), 0);
    QCOMPARE(changed.count(), 1);
    // The first argument of dataChanged is the top left index of the change.
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 3);
}

QTEST_GUILESS_MAIN(TestRowList)
#include "tst_rowlist.moc"
