/*
 * Wraps each change of the row list in the begin and end calls that Qt's model contract asks for,
 * so attached views stay in step. The selection is noted before a change and compared afterwards,
 * and a signal goes out if the index moved. Signals wait until the rows are consistent again, so a
 * receiver can read the list at once.
 */
#include "RowListModel.h"

#include "core/files/Cp1252.h"

RowListModel::RowListModel(QObject* parent) : SelectableRows(parent) {}

void RowListModel::announceSelection(int before)
{
    if (m_list.selectedIndex() != before)
        emit selectedIndexChanged(m_list.selectedIndex());
}

void RowListModel::select(int position)
{
    // Views re-select on their own while rows are removed: the rules of the
    // row list alone decide the selection then.
    if (m_removing)
        return;
    const int before = m_list.selectedIndex();
    m_list.select(position);
    announceSelection(before);
}

void RowListModel::append(const QString& row)
{
    // The new row's number is the count before the append.
    beginInsertRows(QModelIndex(), m_list.count(), m_list.count());
    m_list.append(row);
    endInsertRows();
}

void RowListModel::insert(int position, const QString& row)
{
    // Bounded here as well as in the list, because the view must be told the place where the row
    // really lands.
    position = qBound(0, position, m_list.count());
    const int before = m_list.selectedIndex();
    beginInsertRows(QModelIndex(), position, position);
    m_list.insert(position, row);
    endInsertRows();
    announceSelection(before);
}

void RowListModel::removeAt(int position)
{
    if (position < 0 || position >= m_list.count())
        return;
    const int before = m_list.selectedIndex();
    // Stays set until endRemoveRows() returns, so select() ignores calls a view makes meanwhile.
    m_removing = true;
    beginRemoveRows(QModelIndex(), position, position);
    m_list.removeAt(position);
    endRemoveRows();
    m_removing = false;
    announceSelection(before);
}

bool RowListModel::replaceSelected(const QString& row)
{
    // Read first, since a successful replacement clears the selection.
    const int position = m_list.selectedIndex();
    if (!m_list.replaceSelected(row))
        return false;
    const QModelIndex changed = index(position);
    emit dataChanged(changed, changed);
    emit selectedIndexChanged(-1);
    return true;
}

void RowListModel::clear()
{
    setRows(RowList());
}

void RowListModel::setRows(const QStringList& rows)
{
    setRows(RowList(rows));
}

void RowListModel::setRows(RowList rows)
{
    // A new list arrives with nothing selected, so -1 is announced if a row was selected before.
    const int before = m_list.selectedIndex();
    beginResetModel();
    m_list.setRows(std::move(rows));
    endResetModel();
    announceSelection(before);
}

int RowListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : m_list.count();
}

QVariant RowListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_list.count())
        return {};
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    const int position = index.row();
    if (m_list.exactAt(position) == nullptr) {
        // One byte is one character: a long row is cut before it is decoded.
        const QByteArrayView bytes = m_list.bytesAt(position);
        if (bytes.size() <= ShownLength)
            return Cp1252::Decode(bytes.data(), bytes.size());
        // 511 characters and the ellipsis make up ShownLength, 512.
        return Cp1252::Decode(bytes.data(), ShownLength - 1) + QChar(0x2026);
    }
    const QString row = m_list.at(position);
    if (row.size() <= ShownLength)
        return row;
    return row.left(ShownLength - 1) + QChar(0x2026);
}
