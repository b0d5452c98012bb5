#include "RowList.h"

void RowList::select(int position)
{
    m_selected = (position >= 0 && position < count()) ? position : -1;
}

void RowList::append(const QString& row)
{
    m_rows.append(row);
}

void RowList::append(const QStringList& rows)
{
    m_rows.append(rows);
}

void RowList::insert(int position, const QString& row)
{
    position = qBound(0, position, count());
    m_rows.insert(position, row);
    if (m_selected >= position)
        ++m_selected;
}

void RowList::removeAt(int position)
{
    if (position < 0 || position >= count())
        return;
    m_rows.removeAt(position);
    if (position < m_selected)
        --m_selected;
    else if (position == m_selected)
        m_selected = -1;
}

bool RowList::replaceSelected(const QString& row)
{
    if (m_selected < 0)
        return false;
    // Same outcome as inserting at the selected place and removing the old
    // row after it, without moving a million rows twice.
    m_rows[m_selected] = row;
    m_selected = -1;
    return true;
}

void RowList::clear()
{
    m_rows.clear();
    m_selected = -1;
}

void RowList::setRows(QStringList rows)
{
    m_rows = std::move(rows);
    m_selected = -1;
}
