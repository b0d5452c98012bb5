#pragma once

#include <QAbstractListModel>

/// A list model of one-line rows with at most one selected row, as the kit's
/// row list view shows it: the rows of a list (RowListModel) or any other
/// rows a view reckons from their number alone (a list's history). The
/// selection is the model's, and the view follows it both ways.
class SelectableRows : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    virtual int count() const = 0;
    /// -1 when nothing is selected.
    virtual int selectedIndex() const = 0;
    bool hasSelection() const { return selectedIndex() >= 0; }
    /// Selects an existing row, or nothing for any other position.
    virtual void select(int position) = 0;

signals:
    /// The selected index changed (-1: nothing selected).
    void selectedIndexChanged(int position);
};
