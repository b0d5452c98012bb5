#include "SeatListView.h"

void SeatListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                               const QList<int>& roles)
{
    // QListView would schedule a layout of every row; with a fixed item
    // width nothing moves, so a repaint of the changed rows is enough.
    if (itemWidth() > 0 && uniformItemSizes()) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    RowListView::dataChanged(topLeft, bottomRight, roles);
}
