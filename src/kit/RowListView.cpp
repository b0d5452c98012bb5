#include "RowListView.h"

#include "core/rows/RowListModel.h"
#include "kit/StyleRowItem.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

class RowItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    int width = 0;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (width > 0)
            size.setWidth(width);
        return size;
    }

    // The current-row frame would read as a selection: only a selected row
    // shows where the keyboard is.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem look(option);
        if (!look.state.testFlag(QStyle::State_Selected))
            look.state.setFlag(QStyle::State_HasFocus, false);
        QStyledItemDelegate::paint(painter, look, index);
    }
};

} // namespace

RowListView::RowListView(RowListModel* model, int fontSize, QWidget* parent)
    : QListView(parent), m_model(model)
{
    setModel(model);
    setItemDelegate(new RowItemDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Scrolling by items makes the list copy a position for every row each
    // time it sets up its scroll bar; by pixels a scroll step is still a row.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    StyleRowItem(this, fontSize);
    connect(model, &RowListModel::selectedIndexChanged, this, &RowListView::followModel);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &RowListView::followView);
    connect(model, &QAbstractItemModel::modelReset, this, [this] { followModel(m_model->selectedIndex()); });
    // While a row goes, the view moves its selection on to the next row; the
    // row list's own rule decides, and the view is shown that afterwards.
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { followModel(m_model->selectedIndex()); });
}

void RowListView::setItemWidth(int width)
{
    static_cast<RowItemDelegate*>(itemDelegate())->width = width;
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    placeRowsOnGrid();
    // Uniform sizes are cached from the first item: make the view measure again.
    doItemsLayout();
}

// Laying out steps through every row even with uniform sizes; on a grid of
// the row's own size it no longer asks the model and the delegate about each
// one, which takes most of the layout time of a million rows off.
void RowListView::placeRowsOnGrid()
{
    const int width = itemWidth();
    if (width <= 0) {
        // The rows are as wide as the first one: no size to set beforehand.
        setGridSize(QSize());
        return;
    }
    // What the delegate measures for any one-line row in this font.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("X");
    const QSize row = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
    setGridSize(QSize(width, row.height()));
}

void RowListView::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        placeRowsOnGrid();
}

void RowListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                              const QList<int>& roles)
{
    // QListView would lay out every row again; with uniform sizes and a set
    // item width a row written in place moves nothing, so repainting it is
    // enough (a booking in a million-row list stays instant).
    if (itemWidth() > 0 && uniformItemSizes()) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    QListView::dataChanged(topLeft, bottomRight, roles);
}

int RowListView::itemWidth() const
{
    return static_cast<RowItemDelegate*>(itemDelegate())->width;
}

// Qt's accessibility reports a row as showing when its rectangle meets the
// list's, and both keep their places while the window is hidden: a screen
// reader would read the rows of every hidden window.
QRect RowListView::visualRect(const QModelIndex& index) const
{
    if (!isVisible())
        return {};
    return QListView::visualRect(index);
}

QModelIndex RowListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // With nothing selected a move starts before the first row: Down (or any
    // move but End) selects the first row, End the last.
    if (!m_model->hasSelection() && !m_model->isEmpty())
        return m_model->index(action == MoveEnd ? m_model->count() - 1 : 0);
    return QListView::moveCursor(action, modifiers);
}

void RowListView::focusInEvent(QFocusEvent* event)
{
    // QAbstractItemView makes the first row current on focus, unselected.
    QListView::focusInEvent(event);
    if (!m_model->hasSelection())
        dropCurrentRow();
}

void RowListView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit rowActivated(m_model->selectedIndex());
    QListView::keyPressEvent(event);
}

void RowListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListView::mouseDoubleClickEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && index.row() == m_model->selectedIndex())
        emit rowActivated(index.row());
}

void RowListView::dropCurrentRow()
{
    const bool syncing = m_syncing;
    m_syncing = true;
    selectionModel()->clearCurrentIndex();
    m_syncing = syncing;
}

void RowListView::followModel(int position)
{
    if (m_syncing)
        return;
    m_syncing = true;
    if (position < 0) {
        selectionModel()->clear();
    } else {
        const QModelIndex index = m_model->index(position);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index);
    }
    m_syncing = false;
}

void RowListView::followView()
{
    if (m_syncing)
        return;
    m_syncing = true;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    m_model->select(selected.isEmpty() ? -1 : selected.first().row());
    if (!m_model->hasSelection())
        selectionModel()->clearCurrentIndex();
    m_syncing = false;
}
