#include "RowPresentation.h"

#include "core/RowListModel.h"

#include <QPalette>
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
};

} // namespace

QFont VelmoraFont(const QString& family, int pixelSize, bool bold)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleHint(family == QLatin1String("Courier New") ? QFont::TypeWriter : QFont::SansSerif);
    return font;
}

void StyleRowItem(QListView* view, int fontSize)
{
    QFont font = VelmoraFont(QStringLiteral("Courier New"), fontSize);
    font.setFixedPitch(true);
    view->setFont(font);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Text, QColor(0xFF000000u));
    palette.setColor(QPalette::Base, Qt::white);
    view->setPalette(palette);
}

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
    // Uniform sizes are cached from the first item: make the view measure again.
    doItemsLayout();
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

void RowListView::followModel(int position)
{
    if (m_syncing)
        return;
    m_syncing = true;
    if (position < 0) {
        selectionModel()->clearSelection();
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
    m_syncing = false;
}
