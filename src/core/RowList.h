#pragma once

#include <QString>
#include <QStringList>

/// The rows of an on-screen list and its one selected index (-1 for none),
/// with the selection rules every list screen shares.
class RowList {
public:
    int count() const { return static_cast<int>(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const QString& at(int position) const { return m_rows.at(position); }
    const QStringList& rows() const { return m_rows; }

    int selectedIndex() const { return m_selected; }
    bool hasSelection() const { return m_selected >= 0; }
    /// Selects an existing row, or nothing for any other position.
    void select(int position);

    void append(const QString& row);
    void append(const QStringList& rows);
    void insert(int position, const QString& row);
    /// A position without a row changes nothing.
    void removeAt(int position);
    /// Puts row where the selected row stood; afterwards nothing is selected.
    bool replaceSelected(const QString& row);
    void clear();
    /// Clears, then takes rows in order; nothing selected.
    void setRows(QStringList rows);

private:
    QStringList m_rows;
    int m_selected = -1;
};
