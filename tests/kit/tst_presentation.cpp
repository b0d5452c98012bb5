/*
 * Runs a RowListView over a RowListModel and checks that selection, geometry, scrolling and
 * painting stay in step. init() builds a fresh pair of 50 rows before each test; a test then
 * changes one side, by mouse, keyboard or a model call, and reads the other, through
 * selectedIndex() for the model and viewSelection() for the view. Painting is judged from images
 * of single rows taken by grabRow(). Tests that depend on the keyboard focus or its look call
 * focusView() first, since a widget has the focus only in the active window.
 */
#include "core/rows/RowListModel.h"
#include "kit/RowListView.h"
#include "kit/StyleRowItem.h"

#include <QAccessible>
#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

// The list view and the row list must agree on the selection whichever side
// changes it: a click, the keyboard, or a program step.
class TestPresentation : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void clickSelectsInModel();
    void keyboardMovesModelSelection();
    void programSelectionShowsInView_data();
    void programSelectionShowsInView();
    void removingSelectedRowClearsBoth();
    void replaceLeavesNothingHighlighted();
    void rowsLookAlikeWhateverTheirOrigin();
    void itemWidthSetsTheRowWidth();
    void rowsWithAnItemWidthSitOneUnderTheOther_data();
    void rowsWithAnItemWidthSitOneUnderTheOther();
    void firstMoveStartsFromTheTop_data();
    void firstMoveStartsFromTheTop();
    void nothingLooksSelectedWhenNothingIs();
    void selectedRowKeepsItsBlackText();
    void rowsOnScreenAsDrawnAfreshAcrossActivation_data();
    void rowsOnScreenAsDrawnAfreshAcrossActivation();
    void enterAndDoubleClickActivateTheRow();
    void hugeRowIsKeptWholeButShownBounded();
    void scrollingMovesByWholeRows();
    void aMillionRowsStandOnTheGrid();

private:
    RowListModel* m_model = nullptr;
    RowListView* m_view = nullptr;
    QStringList viewSelection() const;
    void focusView();
    QImage grabRow(int row) const;
};

namespace {

// The darkest pixel of an image: text drawn in black makes it black.
int Darkest(const QImage& image)
{
    // Grey levels run from 0 for black to 255 for white, so the search starts at the lightest and
    // an empty image counts as white.
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            darkest = qMin(darkest, qGray(image.pixel(x, y)));
    }
    return darkest;
}

} // namespace

void TestPresentation::init()
{
    m_model = new RowListModel;
    QStringList rows;
    for (int i = 1; i <= 50; ++i)
        rows.append(QStringLiteral("Posto %1").arg(i));
    // Indexes start at 0 and names at 1: the row at index 3 is "Posto 4", the one at 49 is "Posto
    // 50".
    m_model->setRows(rows);
    m_view = new RowListView(m_model, 12);
    m_view->resize(400, 300);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void TestPresentation::cleanup()
{
    // The view goes first, as it was built on the model and must not outlive it.
    delete m_view;
    delete m_model;
}

QStringList TestPresentation::viewSelection() const
{
    QStringList rows;
    // Asks the view's own selection model, not selectedIndex(), so that a disagreement between the
    // two sides can show up.
    for (const QModelIndex& index : m_view->selectionModel()->selectedIndexes())
        rows.append(index.data().toString());
    return rows;
}

void TestPresentation::clickSelectsInModel()
{
    const QRect rect = m_view->visualRect(m_model->index(3));
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // view around it.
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

void TestPresentation::programSelectionShowsInView_data()
{
    QTest::addColumn<bool>("whileHidden");
    QTest::newRow("list shown") << false;
    // A hidden list has its rows nowhere; it scrolls to the row once shown.
    QTest::newRow("list hidden, then shown") << true;
}

void TestPresentation::programSelectionShowsInView()
{
    QFETCH(bool, whileHidden);
    if (whileHidden)
        m_view->hide();
    // Index 45 is "Posto 46", well below the first screenful, so showing it takes a scroll as well
    // as a highlight.
    m_model->select(45);
    if (whileHidden) {
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view));
    }
    QCOMPARE(viewSelection(), QStringList{QStringLiteral("Posto 46")});
    QVERIFY(m_view->viewport()->rect().intersects(m_view->visualRect(m_model->index(45))));
    // -1 stands for no selection and has to empty the view's side too.
    m_model->select(-1);
    QVERIFY(viewSelection().isEmpty());
}

void TestPresentation::removingSelectedRowClearsBoth()
{
    // Selected by a click, as a user would before "Elimina posto".
    m_view->setFocus();
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, m_view->visualRect(m_model->index(5)).center());
    QCOMPARE(m_model->selectedIndex(), 5);
    // The row that moves up into index 5 must not inherit the selection; both sides end with
    // nothing selected.
    m_model->removeAt(5);
    QCOMPARE(m_model->selectedIndex(), -1);
    QVERIFY(viewSelection().isEmpty());
    // Index 5 now holds "Posto 7", since "Posto 6" is gone. Removing the row at 0 shifts it to
    // index 4, and the selection follows the row rather than the number.
    m_model->select(5);
    m_model->removeAt(0);
    QCOMPARE(m_model->selectedIndex(), 4);
    QCOMPARE(viewSelection(), QStringList{m_model->at(4)});
}

void TestPresentation::replaceLeavesNothingHighlighted()
{
    m_model->select(7);
    // Replacing keeps the row's place but drops the selection, so the new text stands at 7 with
    // nothing highlighted.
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
    // 900 is wider than the 400 pixel view, so the horizontal scroll bar must have somewhere to
    // go.
    m_view->setItemWidth(900);
    QCOMPARE(m_view->visualRect(m_model->index(0)).width(), 900);
    QCOMPARE(m_view->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QVERIFY(m_view->horizontalScrollBar()->maximum() > 0);
}

void TestPresentation::rowsWithAnItemWidthSitOneUnderTheOther_data()
{
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<bool>("fontChangedAfterWidth");
    QTest::newRow("12 px") << 12 << false;
    QTest::newRow("14 px") << 14 << false;
    QTest::newRow("font changed after the width") << 20 << true;
}

// A row is exactly as tall as the delegate measures it, with neither a gap
// nor an overlap between rows, whatever the font.
void TestPresentation::rowsWithAnItemWidthSitOneUnderTheOther()
{
    QFETCH(int, fontSize);
    QFETCH(bool, fontChangedAfterWidth);
    // The font and the width are set in either order, because a row height worked out when the
    // width is set would be stale after a later change of font.
    if (fontChangedAfterWidth) {
        m_view->setItemWidth(420);
        StyleRowItem(m_view, fontSize);
    } else {
        StyleRowItem(m_view, fontSize);
        m_view->setItemWidth(420);
    }
    // Lets any layout still waiting in the event queue happen before the rows are measured.
    QCoreApplication::processEvents();
    const int height = m_view->sizeHintForIndex(m_model->index(0)).height();
    const int top = m_view->visualRect(m_model->index(0)).top();
    for (int row = 0; row < 3; ++row) {
        const QRect rect = m_view->visualRect(m_model->index(row));
        QCOMPARE(rect.height(), height);
        // Tops form an exact series: with a height of 15 the rows start at top, top + 15 and top +
        // 30. One pixel too many would be a gap, one too few an overlap, and both grow with the
        // row number.
        QCOMPARE(rect.top(), top + row * height);
        QCOMPARE(m_view->indexAt(rect.center()).row(), row);
    }
    // A row is never narrower than the viewport. With the view resized to 400 pixels, the item
    // width of 420 is the larger of the two.
    QCOMPARE(m_view->visualRect(m_model->index(0)).width(), qMax(420, m_view->viewport()->width()));
}

void TestPresentation::focusView()
{
    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view));
    // The focus arrives as if by the Tab key, so a frame drawn for keyboard focus would have its
    // chance to appear.
    m_view->setFocus(Qt::TabFocusReason);
    QVERIFY(m_view->hasFocus());
}

QImage TestPresentation::grabRow(int row) const
{
    // grab() has the widget paint itself anew into an image, so this shows how the row is drawn
    // now, not what the screen still holds.
    return m_view->viewport()->grab(m_view->visualRect(m_model->index(row))).toImage();
}

void TestPresentation::firstMoveStartsFromTheTop_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("selected");
    // Down gives 0, not 1: the first key press lands on the first row instead of stepping past it.
    // Up and Page Down land there too, and End goes straight to the last of the 50 rows.
    QTest::newRow("down") << int(Qt::Key_Down) << 0;
    QTest::newRow("up") << int(Qt::Key_Up) << 0;
    QTest::newRow("page down") << int(Qt::Key_PageDown) << 0;
    QTest::newRow("end") << int(Qt::Key_End) << 49;
}

void TestPresentation::firstMoveStartsFromTheTop()
{
    QFETCH(int, key);
    QFETCH(int, selected);
    focusView();
    QTest::keyClick(m_view, Qt::Key(key));
    QCOMPARE(m_model->selectedIndex(), selected);
    // Left with nothing selected again, the next move starts over.
    m_model->select(-1);
    // Clearing the selection must also clear the place the keys move from; otherwise a second Down
    // would go on to row 1 instead of landing on 0 again.
    QTest::keyClick(m_view, Qt::Key(key));
    QCOMPARE(m_model->selectedIndex(), selected);
}

void TestPresentation::nothingLooksSelectedWhenNothingIs()
{
    // Taken before the view gets the focus: row 0 must look the same afterwards, with no frame
    // hinting at a current row.
    const QImage unfocused = grabRow(0);
    focusView();
    QCOMPARE(grabRow(0), unfocused);
    // A row selected and then deselected (Ctrl+click) leaves no frame behind.
    const QPoint third = m_view->visualRect(m_model->index(2)).center();
    // Taken with the focus already in the view, so the only change between this image and the last
    // one is the row having been selected and deselected.
    const QImage thirdAtRest = grabRow(2);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, third);
    QCOMPARE(m_model->selectedIndex(), 2);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::ControlModifier, third);
    QCOMPARE(m_model->selectedIndex(), -1);
    QCOMPARE(grabRow(2), thirdAtRest);
}

void TestPresentation::selectedRowKeepsItsBlackText()
{
    focusView();
    // Smoothed text need not reach pure black, so anything darker than 60 on the scale of 0 to 255
    // counts as black.
    QVERIFY(Darkest(grabRow(3)) < 60);
    m_model->select(3);
    QVERIFY2(Darkest(grabRow(3)) < 60, "the selected row's text is not black");
    // The selection shows: the row is no longer white behind its text.
    QVERIFY(grabRow(3).pixelColor(1, 1) != QColor(Qt::white));
    // The row stays selected but is now drawn without the focus, which can bring another set of
    // palette colours; its text has to stay dark there too.
    m_view->clearFocus();
    QVERIFY2(Darkest(grabRow(3)) < 60, "the selected row's text is not black without the focus");
}

void TestPresentation::rowsOnScreenAsDrawnAfreshAcrossActivation_data()
{
    QTest::addColumn<bool>("dimmedWhenInactive");
    QTest::newRow("the same colours active or not") << false;
    QTest::newRow("a dimmer selection while inactive") << true;
}

// Another window taking the activation, and giving it back (a dialog opened
// over the list and closed), leaves on screen what a fresh drawing of the
// rows shows.
void TestPresentation::rowsOnScreenAsDrawnAfreshAcrossActivation()
{
    QFETCH(bool, dimmedWhenInactive);
    if (dimmedWhenInactive) {
        // Only the highlight of the inactive group changes, so a selected row has to be repainted
        // when the window loses or regains the activation, or its old colour stays on screen.
        QPalette palette = m_view->palette();
        palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xFFD0D0D0u));
        m_view->setPalette(palette);
    }
    // The focus elsewhere: a list losing the focus repaints itself whole.
    focusView();
    m_view->clearFocus();
    m_model->select(3);
    // Compares the pixels now on the screen with a new drawing of the same viewport. Pending paint
    // events run first, so a difference means a repaint that was never asked for. grabWindow()
    // counts from the window's corner, hence the viewport's offset in the view, and both images
    // get one format so that equality is about the pixels.
    const auto onScreenAsAfresh = [this] {
        QCoreApplication::processEvents();
        const QPoint at = m_view->viewport()->mapTo(m_view, QPoint(0, 0));
        const QImage onScreen =
            m_view->screen()
                ->grabWindow(m_view->winId(), at.x(), at.y(), m_view->viewport()->width(),
                             m_view->viewport()->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        const QImage afresh = m_view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return onScreen == afresh;
    };
    // The two agree before the activation moves, which ties a later difference to the change of
    // window.
    QVERIFY(onScreenAsAfresh());
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY2(onScreenAsAfresh(), "after the list's window lost the activation");
    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view));
    QVERIFY2(onScreenAsAfresh(), "after the list's window took the activation back");
}

void TestPresentation::enterAndDoubleClickActivateTheRow()
{
    QList<int> activated;
    connect(m_view, &RowListView::rowActivated, this, [&activated](int row) { activated.append(row); });
    focusView();
    // Return with nothing selected still reports, with -1 for the row. Return and Enter are
    // separate keys, the main one and the keypad's, and both are tried.
    QTest::keyClick(m_view, Qt::Key_Return);
    m_model->select(4);
    QTest::keyClick(m_view, Qt::Key_Enter);
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {},
                       m_view->visualRect(m_model->index(6)).center());
    QCOMPARE(activated, (QList<int>{-1, 4, 6}));
    QCOMPARE(m_model->selectedIndex(), 6);
}

void TestPresentation::hugeRowIsKeptWholeButShownBounded()
{
    // Over five million characters, with words at both ends: the start must survive in the shown
    // text, and the comparison with the whole string would notice a lost end.
    const QString huge =
        QStringLiteral("Posto lungo ") + QString(5 * 1024 * 1024, QLatin1Char('x')) + QStringLiteral(" fine");
    m_model->insert(1, huge);
    m_view->setItemWidth(900);
    QCOMPARE(m_model->at(1), huge);
    // Read a second time, so that reading the row is shown not to alter what the model holds.
    QCOMPARE(m_model->at(1), huge);

    const QString shown = m_model->data(m_model->index(1)).toString();
    QVERIFY(shown.size() <= RowListModel::ShownLength);
    QVERIFY(shown.startsWith(QStringLiteral("Posto lungo xxx")));
    QCOMPARE(m_model->data(m_model->index(1), Qt::AccessibleTextRole).toString(), shown);
    // A row that fits is shown as held.
    QCOMPARE(m_model->data(m_model->index(0)).toString(), QStringLiteral("Posto 1"));

    // What assistive technology reads of the row is bounded too.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(m_view);
    QVERIFY(list);
    QString spoken;
    // The row is looked for by the start of its name, so the test does not depend on how the
    // children are numbered.
    for (int i = 0; i < list->childCount(); ++i) {
        const QString name = list->child(i)->text(QAccessible::Name);
        if (name.startsWith(QStringLiteral("Posto lungo")))
            spoken = name;
    }
    QVERIFY(!spoken.isEmpty());
    QVERIFY(spoken.size() <= RowListModel::ShownLength);

    // Painting it draws only the bounded text.
    m_model->select(1);
    QVERIFY(Darkest(grabRow(1)) < 60);
}

// The wheel, the page keys and End move by whole rows; the row at the top
// is always drawn whole at the top.
void TestPresentation::scrollingMovesByWholeRows()
{
    const int height = m_view->rowHeight();
    QCOMPARE(m_view->visualRect(m_model->index(0)).height(), height);
    QCOMPARE(m_view->topRow(), 0);
    const QPoint middle = m_view->viewport()->rect().center();
    // An angle of -120 is one notch of a common wheel turned towards the user; the list answers
    // with three rows, so row 3 comes to the top with its upper edge at exactly 0.
    QWheelEvent notch(middle, m_view->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_view->viewport(), &notch);
    QCOMPARE(m_view->topRow(), 3);
    QCOMPARE(m_view->visualRect(m_model->index(3)).top(), 0);
    QCOMPARE(m_view->indexAt(QPoint(5, height / 2)).row(), 3);

    focusView();
    m_model->select(3);
    const int shown = m_view->rowsInView();
    QTest::keyClick(m_view, Qt::Key_PageDown);
    // From the top row, a page goes to the last row shown whole. If 20 rows fit, rows 3 to 22 are
    // in view and 3 + 20 - 1 = 22.
    QCOMPARE(m_model->selectedIndex(), 3 + shown - 1);
    QTest::keyClick(m_view, Qt::Key_End);
    QCOMPARE(m_model->selectedIndex(), 49);
    const QRect last = m_view->visualRect(m_model->index(49));
    QVERIFY(m_view->viewport()->rect().contains(last));
    // The last row rests at the bottom, with a full view of rows above it: if 20 fit, the top row
    // is 50 - 20 = 30.
    QCOMPARE(m_view->topRow(), 50 - shown);
    QTest::keyClick(m_view, Qt::Key_Home);
    QCOMPARE(m_view->topRow(), 0);
}

// A million rows cost no layout: the last row is reached, found under the
// mouse and drawn like the first, and a far row lies simply out of view.
void TestPresentation::aMillionRowsStandOnTheGrid()
{
    constexpr int count = 1000000;
    // The strings in the list share one text, so the million rows cost little memory in the test
    // itself.
    m_model->setRows(RowList(QStringList(count, QStringLiteral("Fila 12 posto 34"))));
    m_view->setItemWidth(900);
    QCoreApplication::processEvents();
    // The scroll bar counts rows, not pixels, which keeps its range small: if 20 rows fit, the
    // maximum is 999980.
    QCOMPARE(m_view->verticalScrollBar()->maximum(), count - m_view->rowsInView());
    QVERIFY(!m_view->viewport()->rect().intersects(m_view->visualRect(m_model->index(count - 1))));

    m_model->select(count - 1);
    const QRect last = m_view->visualRect(m_model->index(count - 1));
    QVERIFY(last.top() >= 0 && last.bottom() <= m_view->viewport()->rect().bottom());
    QCOMPARE(m_view->indexAt(last.center()).row(), count - 1);
    // One row height below the centre of the last row is already past the end of the list, where
    // no index may be found.
    QVERIFY(!m_view->indexAt(last.center() + QPoint(0, last.height())).isValid());
    QVERIFY(!m_view->viewport()->rect().intersects(m_view->visualRect(m_model->index(0))));
    QVERIFY(Darkest(grabRow(count - 1)) < 60);
}

QTEST_MAIN(TestPresentation)
#include "tst_presentation.moc"
