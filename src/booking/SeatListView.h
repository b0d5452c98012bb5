#pragma once

#include "core/RowPresentation.h"

/// The event list: a row written in place keeps its size (every item is as
/// high as the others and as wide as the set item width), so only that row
/// is repainted instead of laying out a million rows again.
class SeatListView : public RowListView {
    Q_OBJECT
public:
    using RowListView::RowListView;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
};
