#pragma once

#include <QListView>
#include <QPersistentModelIndex>

class RowListModel;
class SelectableRows;

/// A list of rows over a RowListModel (or any SelectableRows), every row one line of one height on
/// a fixed grid: where a row stands, which row a point is on and what a
/// scroll shows are reckoned from the row's number, so a million rows cost
/// no layout and no memory of the view's own. It scrolls by whole rows (the
/// wheel three rows a notch, the keys as in any list) and keeps a selection
/// that follows the model both ways, whether the user clicks, uses the
/// keyboard, or a program step selects a row. While nothing is selected
/// nothing looks selected: no row carries the current-row frame, and the
/// first arrow key lands on the first row. While the list is not shown its
/// rows are nowhere on screen, for assistive technology too; a row a program
/// step selects meanwhile is scrolled into view when the list shows.
///
/// It is a QListView to assistive technology, which reads it as a list of
/// rows: none of the list view's own layout runs.
class RowListView : public QListView {
    Q_OBJECT
public:
    RowListView(SelectableRows* model, int fontSize, QWidget* parent = nullptr);

    /// The rows of a list it shows; nullptr for other rows.
    RowListModel* rowModel() const;
    SelectableRows* rows() const { return m_model; }
    /// Item width in device-independent pixels (0: as wide as the first row,
    /// or the list when wider); shows the scroll bars.
    void setItemWidth(int width);
    int itemWidth() const { return m_itemWidth; }
    /// The height of every row: one line of the list's font.
    int rowHeight() const;
    /// The row at the top of the list; the vertical scroll bar counts rows.
    int topRow() const;
    /// Rows the list shows whole (at least one).
    int rowsInView() const;

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;

signals:
    /// Enter in the list (position: the selected row, -1 when none) or a
    /// double-click on a row.
    void rowActivated(int position);

protected:
    void changeEvent(QEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    QSize viewportSizeHint() const override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    bool isListRow(const QModelIndex& index) const;
    int rowWidth() const;
    QRect rowsRect(int first, int last) const;
    int rowAtY(int y) const;
    void followModel(int position);
    void followView();
    void dropCurrentRow();

    SelectableRows* m_model;
    bool m_syncing = false;
    int m_itemWidth = 0;
    // Measured again after a change of font or style (0 until then).
    mutable int m_rowHeight = 0;
    // What the rows need across when no item width is set: the first row's
    // width, measured at each layout.
    int m_contentWidth = 0;
    QPersistentModelIndex m_hover;
};
