#pragma once

#include <QListView>

class RowListModel;

/// A list of rows over a RowListModel: uniform item sizes (fast with a
/// million rows) and a selection that follows the model both ways, whether
/// the user clicks, uses the keyboard, or a program step selects a row.
/// While nothing is selected nothing looks selected: no row carries the
/// current-row frame, and the first arrow key lands on the first row.
/// While the list is not shown its rows are nowhere on screen, for assistive
/// technology too; a row a program step selects meanwhile is scrolled into
/// view when the list shows.
class RowListView : public QListView {
    Q_OBJECT
public:
    RowListView(RowListModel* model, int fontSize, QWidget* parent = nullptr);

    RowListModel* rowModel() const { return m_model; }
    /// Item width in device-independent pixels (0: the list's own width);
    /// shows the scroll bars.
    void setItemWidth(int width);
    int itemWidth() const;

    QRect visualRect(const QModelIndex& index) const override;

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
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    void placeRowsOnGrid();
    void followModel(int position);
    void followView();
    void dropCurrentRow();

    RowListModel* m_model;
    bool m_syncing = false;
};
