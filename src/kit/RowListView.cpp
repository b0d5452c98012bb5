#include "RowListView.h"

#include "core/rows/RowListModel.h"
#include "kit/StyleRowItem.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <limits>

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

// Pixel positions of far rows stay in range: a rectangle a million rows down
// is simply far outside the list.
int clampedPixels(qint64 pixels)
{
    constexpr qint64 limit = std::numeric_limits<int>::max() / 4;
    return int(qBound(-limit, pixels, limit));
}

int floorDiv(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

RowListView::RowListView(SelectableRows* model, int fontSize, QWidget* parent)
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
    // The vertical scroll bar counts rows: the top row is its value.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    StyleRowItem(this, fontSize);
    connect(model, &SelectableRows::selectedIndexChanged, this, &RowListView::followModel);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &RowListView::followView);
    connect(model, &QAbstractItemModel::modelReset, this, [this] { followModel(m_model->selectedIndex()); });
    // While a row goes, the view moves its selection on to the next row; the
    // row list's own rule decides, and the view is shown that afterwards.
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { followModel(m_model->selectedIndex()); });
}

RowListModel* RowListView::rowModel() const
{
    return qobject_cast<RowListModel*>(m_model);
}

void RowListView::setItemWidth(int width)
{
    m_itemWidth = qMax(0, width);
    static_cast<RowItemDelegate*>(itemDelegate())->width = m_itemWidth;
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    doItemsLayout();
}

int RowListView::rowHeight() const
{
    if (m_rowHeight <= 0) {
        // What the delegate measures for any one-line row in this font.
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.features |= QStyleOptionViewItem::HasDisplay;
        option.text = QStringLiteral("X");
        m_rowHeight =
            qMax(1, style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height());
    }
    return m_rowHeight;
}

int RowListView::topRow() const
{
    return verticalScrollBar()->value();
}

int RowListView::rowsInView() const
{
    return qMax(1, viewport()->height() / rowHeight());
}

int RowListView::rowWidth() const
{
    return qMax(m_itemWidth > 0 ? m_itemWidth : m_contentWidth, viewport()->width());
}

bool RowListView::isListRow(const QModelIndex& index) const
{
    return index.isValid() && index.model() == m_model && index.column() == 0 && !index.parent().isValid() &&
           index.row() < m_model->count();
}

// Rows [first, last] where the list draws them, however far from view.
QRect RowListView::rowsRect(int first, int last) const
{
    const int height = rowHeight();
    const int top = clampedPixels(qint64(first - topRow()) * height);
    const int bottom = clampedPixels(qint64(last + 1 - topRow()) * height);
    return QRect(-horizontalOffset(), top, rowWidth(), bottom - top);
}

// The row drawn at y of the viewport (it may be no row of the list).
int RowListView::rowAtY(int y) const
{
    const qint64 row = qint64(topRow()) + floorDiv(y, rowHeight());
    return int(qBound(qint64(std::numeric_limits<int>::min()), row, qint64(std::numeric_limits<int>::max())));
}

// Qt's accessibility reports a row as showing when its rectangle meets the
// list's, and both keep their places while the window is hidden: a screen
// reader would read the rows of every hidden window.
QRect RowListView::visualRect(const QModelIndex& index) const
{
    if (!isVisible() || !isListRow(index))
        return {};
    return rowsRect(index.row(), index.row());
}

QModelIndex RowListView::indexAt(const QPoint& point) const
{
    if (!isVisible())
        return {};
    const int row = rowAtY(point.y());
    const int left = -horizontalOffset();
    if (row < 0 || row >= m_model->count() || point.x() < left || point.x() >= left + rowWidth())
        return {};
    return m_model->index(row);
}

void RowListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!isListRow(index))
        return;
    // Rows inserted or removed since the last look change the scroll range.
    executeDelayedItemsLayout();
    // A hidden list scrolls to its current row when it shows.
    if (!isVisible())
        return;
    const int row = index.row();
    const int top = topRow();
    const int shown = rowsInView();
    int wanted = top;
    switch (hint) {
    case EnsureVisible:
        if (row < top)
            wanted = row;
        else if (row > top + shown - 1)
            wanted = row - shown + 1;
        break;
    case PositionAtTop:
        wanted = row;
        break;
    case PositionAtBottom:
        wanted = row - shown + 1;
        break;
    case PositionAtCenter:
        wanted = row - (shown - 1) / 2;
        break;
    }
    if (wanted == top) {
        viewport()->update(visualRect(index));
        return;
    }
    verticalScrollBar()->setValue(wanted);
}

// Nothing to lay out: the scroll bars and a repaint are the whole of it.
void RowListView::doItemsLayout()
{
    QAbstractItemView::doItemsLayout();
}

void RowListView::updateGeometries()
{
    const int count = m_model->count();
    m_contentWidth = 0;
    if (m_itemWidth <= 0 && count > 0) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        m_contentWidth = itemDelegate()->sizeHint(option, m_model->index(0)).width();
    }
    QScrollBar* across = horizontalScrollBar();
    QScrollBar* down = verticalScrollBar();
    if (geometry().isEmpty() || count <= 0) {
        across->setRange(0, 0);
        down->setRange(0, 0);
    } else {
        // As Qt's list decides which bar shows when both may: neither bar may
        // make the other come and go forever.
        const int width = m_itemWidth > 0 ? m_itemWidth : m_contentWidth;
        const qint64 height = qint64(count) * rowHeight();
        const QSize area = contentsRect().marginsRemoved(viewportMargins()).size();
        const bool bothAsNeeded = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
                                  horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
        const bool downAlone = height > area.height();
        const bool acrossWanted = width > area.width() - (downAlone ? down->width() : 0);
        const bool acrossAlone = width > area.width();
        const bool downWanted = height > area.height() - (acrossAlone ? across->height() : 0);

        across->setSingleStep(width);
        across->setPageStep(viewport()->width());
        if ((bothAsNeeded && !acrossWanted) || horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
            across->setRange(0, 0);
        else
            across->setRange(0, qMax(0, width - viewport()->width()));

        const int shown = rowsInView();
        down->setSingleStep(1);
        down->setPageStep(shown);
        if (bothAsNeeded && !downWanted)
            down->setRange(0, 0);
        else
            down->setRange(0, qMax(0, count - shown));
    }
    QAbstractItemView::updateGeometries();
}

QSize RowListView::viewportSizeHint() const
{
    const qint64 height = qint64(m_model->count()) * rowHeight();
    return QSize(m_itemWidth > 0 ? m_itemWidth : m_contentWidth, clampedPixels(height));
}

int RowListView::horizontalOffset() const
{
    const QScrollBar* across = horizontalScrollBar();
    return isRightToLeft() ? across->maximum() - across->value() : across->value();
}

int RowListView::verticalOffset() const
{
    return clampedPixels(qint64(topRow()) * rowHeight());
}

void RowListView::scrollContentsBy(int dx, int dy)
{
    if (isRightToLeft())
        dx = -dx;
    // dy counts rows; a jump past a whole view repaints it all.
    if (qAbs(qint64(dy)) > rowsInView()) {
        viewport()->update();
        return;
    }
    const int pixels = dy * rowHeight();
    scrollDirtyRegion(dx, pixels);
    viewport()->scroll(dx, pixels);
}

void RowListView::paintEvent(QPaintEvent* event)
{
    QAbstractItemDelegate* delegate = itemDelegate();
    const int count = m_model->count();
    if (!delegate || count == 0)
        return;
    const QRect area = event->rect();
    const int first = qMax(0, rowAtY(area.top()));
    const int last = qMin(count - 1, rowAtY(area.bottom()));
    if (first > last)
        return;

    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    const QModelIndex current = currentIndex();
    const QItemSelectionModel* selections = selectionModel();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QStyle::State state = option.state;
    const bool enabled = state.testFlag(QStyle::State_Enabled);
    const bool alternate = alternatingRowColors();
    const QRect rows = rowsRect(first, first);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row);
        option.rect = rows.translated(0, (row - first) * rows.height());
        option.state = state;
        if (selections && selections->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (enabled) {
            const bool itemEnabled = m_model->flags(index).testFlag(Qt::ItemIsEnabled);
            option.state.setFlag(QStyle::State_Enabled, itemEnabled);
            option.palette.setCurrentColorGroup(itemEnabled ? QPalette::Normal : QPalette::Disabled);
        }
        if (focus && current == index)
            option.state |= QStyle::State_HasFocus;
        option.state.setFlag(QStyle::State_MouseOver, index == m_hover);
        if (alternate) {
            option.features.setFlag(QStyleOptionViewItem::Alternate, (row & 1) != 0);
            QStyleOptionViewItem panel(option);
            panel.state &= ~QStyle::State_Selected;
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &panel, &painter, this);
        }
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void RowListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel())
        return;
    // The first and the last row under the rectangle, and those between.
    const QRect area = rect.normalized();
    const QModelIndex from = indexAt(area.topLeft());
    const QModelIndex to = indexAt(area.bottomRight());
    QItemSelection selection;
    if (from.isValid() && to.isValid())
        selection.select(m_model->index(qMin(from.row(), to.row())),
                         m_model->index(qMax(from.row(), to.row())));
    else if (from.isValid())
        selection.select(from, from);
    else if (to.isValid())
        selection.select(to, to);
    selectionModel()->select(selection, command);
}

QRegion RowListView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    if (!isVisible())
        return region;
    const int firstShown = topRow();
    const int lastShown = firstShown + rowsInView();
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent().isValid())
            continue;
        const int first = qMax(range.top(), firstShown);
        const int last = qMin(range.bottom(), lastShown);
        if (first <= last)
            region += rowsRect(first, last).intersected(viewport()->rect());
    }
    return region;
}

void RowListView::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_rowHeight = 0;
        scheduleDelayedItemsLayout();
    }
}

bool RowListView::viewportEvent(QEvent* event)
{
    // The row under the mouse, which the style may draw apart.
    switch (event->type()) {
    case QEvent::HoverMove:
    case QEvent::HoverEnter:
        m_hover = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        m_hover = QModelIndex();
        break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        // The item view repaints every row in view, for a selection drawn
        // in other colours while the window is inactive. With the same
        // colours either way, a dialog opened over a long list, and closed,
        // repaints only the current row (a style may mark it by the
        // window's state); a list with the focus still repaints on its own
        // focus change.
        if (palette().isEqual(QPalette::Active, QPalette::Inactive)) {
            if (currentIndex().isValid())
                viewport()->update(visualRect(currentIndex()));
            return QAbstractScrollArea::viewportEvent(event);
        }
        break;
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

void RowListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                              const QList<int>& roles)
{
    // A row written in place moves nothing: repainting it is enough (a
    // booking in a million-row list stays instant).
    if (topLeft == bottomRight || !topLeft.isValid() || !bottomRight.isValid()) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // Many rows: only those in view are repainted, without a look at the rest.
    viewport()->update(visualRegionForSelection(QItemSelection(topLeft, bottomRight)));
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent changed(this, QAccessibleTableModelChangeEvent::DataChanged);
        changed.setFirstRow(topLeft.row());
        changed.setFirstColumn(topLeft.column());
        changed.setLastRow(bottomRight.row());
        changed.setLastColumn(bottomRight.column());
        QAccessible::updateAccessibility(&changed);
    }
}

void RowListView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    scheduleDelayedItemsLayout();
}

void RowListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    scheduleDelayedItemsLayout();
}

// What Qt's list tells assistive technology, with the row for the child:
// every row is shown, so a row's place among the children is its number.
void RowListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QAbstractItemView::currentChanged(current, previous);
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(current.row());
        QAccessible::updateAccessibility(&focus);
    }
}

void RowListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (QAccessible::isActive()) {
        const auto firstOf = [](const QItemSelection& selection) -> QModelIndex {
            for (const QItemSelectionRange& range : selection)
                if (range.isValid())
                    return range.topLeft();
            return QModelIndex();
        };
        if (const QModelIndex added = firstOf(selected); added.isValid()) {
            QAccessibleEvent event(this, QAccessible::SelectionAdd);
            event.setChild(added.row());
            QAccessible::updateAccessibility(&event);
        }
        if (const QModelIndex removed = firstOf(deselected); removed.isValid()) {
            QAccessibleEvent event(this, QAccessible::SelectionRemove);
            event.setChild(removed.row());
            QAccessible::updateAccessibility(&event);
        }
    }
    QAbstractItemView::selectionChanged(selected, deselected);
}

QModelIndex RowListView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int count = m_model->count();
    if (count == 0)
        return {};
    // With nothing selected a move starts before the first row: Down (or any
    // move but End) selects the first row, End the last.
    if (!m_model->hasSelection())
        return m_model->index(action == MoveEnd ? count - 1 : 0);
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return m_model->index(0);
    const int row = current.row();
    // A page moves by the rows in view but one, so the row left stays in sight.
    const int page = qMax(1, rowsInView() - 1);
    switch (action) {
    case MoveUp:
    case MovePrevious:
        return m_model->index(qMax(0, row - 1));
    case MoveDown:
    case MoveNext:
        return m_model->index(qMin(count - 1, row + 1));
    case MovePageUp:
        return m_model->index(qMax(0, row - page));
    case MovePageDown:
        return m_model->index(qMin(count - 1, row + page));
    case MoveHome:
        return m_model->index(0);
    case MoveEnd:
        return m_model->index(count - 1);
    case MoveLeft:
    case MoveRight:
        break;
    }
    return current;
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
