#include "EventListModel.h"

// The row list keeps each name exactly as given (characters outside its
// code page included), so the row is the file's name.
QString EventListModel::fileNameAt(int position) const
{
    return position >= 0 && position < count() ? at(position) : QString();
}

QVariant EventListModel::data(const QModelIndex& index, int role) const
{
    if (role == FileNameRole)
        return index.isValid() && index.row() < count() ? QVariant(at(index.row())) : QVariant();
    return RowListModel::data(index, role);
}
