#pragma once

#include "core/rows/RowListModel.h"

#include <QStringList>

/// The chooser's list: one item per event archive, showing its file name,
/// with the file's own name, whole and untrimmed, behind the item
/// (FileNameRole): the item listed is the file opened or deleted, spaces at
/// either end included.
class EventListModel : public RowListModel {
    Q_OBJECT
public:
    static constexpr int FileNameRole = Qt::UserRole + 1;

    using RowListModel::RowListModel;

    /// Lists these archives' file names, nothing selected.
    void setFileNames(const QStringList& names) { setRows(names); }
    /// The file name of the item at position (empty when there is none).
    QString fileNameAt(int position) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};
