#include "core/RowListModel.h"
#include "kit/RowPresentation.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

// The list view and the row list must agree on the selection whichever side
// changes it: a click, the keyboard, or a program step.
class TestPresentation : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void clickSelectsInModel();
    void keyboardMovesModelSelection();
    void programSelectionShowsInView();
    void removingSelectedRowClearsBoth();
    void replaceLeavesNothingHighlighted();
    void rowsLookAlikeWhateverTheirOrigin();
    void itemWidthSetsTheRowWidth();

private:
    RowListModel* m_model = nullptr;
    RowListView* m_view = nullptr;
    QStringList viewSelection() const;
};

void TestPresentation::init()
{
    m_model = new RowListModel;
    QStringList rows;
    for (int i = 1; i <= 50; ++i)
        rows.append(QStringLiteral("Posto %1").arg(i));
    m_model->setRows(rows);
    m_view = new RowListView(m_model, 12);
    m_view->resize(400, 300);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void TestPresentation::cleanup()
{
    delete m_view;
    delete m_model;
}

QStringList TestPresentation::viewSelection() const
{
    QStringList rows;
    for (const QModelIndex& index : m_view->selectionModel()->selectedIndexes())
        rows.append(index.data().toString());
    return rows;
}

void TestPresentation::clickSelectsInModel()
{
    const QRect rect = m_view->visualRect(m_model->index(3));
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(m_model->selectedIndex(), 3);
}

void TestPresentation::keyboardMovesModelSelection()
{
    m_model->select(2);
    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_Down);
    QCOMPARE(m_model->selectedIndex(), 3);
    QTest::keyClick(m_view, Qt::Key_End);
    QCOMPARE(m_model->selectedIndex(), 49);
}

void TestPresentation::programSelectionShowsInView()
{
    m_model->select(45);
    QCOMPARE(viewSelection(), QStringList{QStringLiteral("Posto 46")});
    QVERIFY(m_view->viewport()->rect().intersects(m_view->visualRect(m_model->index(45))));
    m_model->select(-1);
    QVERIFY(viewSelection().isEmpty());
}

void TestPresentation::removingSelectedRowClearsBoth()
{
    // Selected by a click, as a user would before "Elimina posto".
    m_view->setFocus();
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, m_view->visualRect(m_model->index(5)).center());
    QCOMPARE(m_model->selectedIndex(), 5);
    m_model->removeAt(5);
    QCOMPARE(m_model->selectedIndex(), -1);
    QVERIFY(viewSelection().isEmpty());
    m_model->select(5);
    m_model->removeAt(0);
    QCOMPARE(m_model->selectedIndex(), 4);
    QCOMPARE(viewSelection(), QStringList{m_model->at(4)});
}

void TestPresentation::replaceLeavesNothingHighlighted()
{
    m_model->select(7);
    QVERIFY(m_model->replaceSelected(QStringLiteral("Nuovo")));
    QVERIFY(viewSelection().isEmpty());
    QCOMPARE(m_model->at(7), QStringLiteral("Nuovo"));
}

void TestPresentation::rowsLookAlikeWhateverTheirOrigin()
{
    m_model->append(QStringLiteral("Aggiunto"));
    const QFont font = m_view->font();
    QCOMPARE(font.pixelSize(), 12);
    QCOMPARE(m_view->palette().color(QPalette::Text), QColor(0, 0, 0));
    QVERIFY(QFontInfo(font).fixedPitch());
    // No row carries a look of its own: the view's presentation is the only one.
    QVERIFY(!m_model->data(m_model->index(50), Qt::FontRole).isValid());
    QVERIFY(!m_model->data(m_model->index(0), Qt::FontRole).isValid());
}

void TestPresentation::itemWidthSetsTheRowWidth()
{
    m_view->setItemWidth(900);
    QCOMPARE(m_view->visualRect(m_model->index(0)).width(), 900);
    QCOMPARE(m_view->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QVERIFY(m_view->horizontalScrollBar()->maximum() > 0);
}

QTEST_MAIN(TestPresentation)
#include "tst_presentation.moc"
