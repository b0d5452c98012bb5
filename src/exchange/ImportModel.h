#pragma once

#include <QAbstractTableModel>

class ImportPlan;

/// The preview's table: each row of the sheet with its number, the fields
/// the import reads from it and what will happen to it. Asks the plan for
/// the rows shown only, so a sheet of a million rows shows at once.
class ImportModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ImportModel(const ImportPlan& plan, int rows, bool bookings, QObject* parent = nullptr);

    /// The plan was worked out again: every row is shown afresh.
    void refresh();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const ImportPlan& m_plan;
    int m_rows;
    bool m_bookings;
};
