#include "EventListModel.h"

void EventListModel::setFileNames(const QStringList& names)
{
    m_names = names;
    setRows(names);
}

QString EventListModel::fileNameAt(int position) const
{
    return position >= 0 && position < m_names.size() ? m_names[position] : QString();
}

QVariant EventListModel::data(const QModelIndex& index, int role) const
{
    if (role == FileNameRole)
        return index.isValid() && index.row() < m_names.size() ? QVariant(m_names[index.row()]) : QVariant();
    return RowListModel::data(index, role);
}
