#pragma once

#include "core/rows/RowList.h"
#include "core/rows/SelectableRows.h"

/// Lets a QListView show a RowList. Every change goes through here so the
/// view hears of it; the RowList stays the one source of truth.
class RowListModel : public SelectableRows {
    Q_OBJECT
public:
    explicit RowListModel(QObject* parent = nullptr);

    const RowList& list() const { return m_list; }
    int count() const override { return m_list.count(); }
    bool isEmpty() const { return m_list.isEmpty(); }
    QString at(int position) const { return m_list.at(position); }
    int selectedIndex() const override { return m_list.selectedIndex(); }

    void select(int position) override;
    void append(const QString& row);
    void insert(int position, const QString& row);
    void removeAt(int position);
    bool replaceSelected(const QString& row);
    void clear();
    void setRows(const QStringList& rows);
    void setRows(RowList rows);

    /// Characters of a row that a view draws and reads out: more than any
    /// list can show across, so only a row no one could read whole is cut.
    static constexpr qsizetype ShownLength = 512;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    /// The row as shown (display and accessible text): cut to ShownLength,
    /// an ellipsis marking the cut, so drawing and reading out a row cost the
    /// same however long it is. The row itself stays whole (at(), list()).
    /// Only the rows asked for become text.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void announceSelection(int before);

    RowList m_list;
    bool m_removing = false;
};
