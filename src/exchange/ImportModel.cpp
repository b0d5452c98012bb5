/*
 * Turns a worked-out plan into table cells on request: data() asks the plan for the one cell
 * wanted and keeps no copy. The row number comes first and the outcome last, with one field
 * between them for seats and three for bookings. The plan is held by reference and must outlive
 * the model; once it is worked out again, refresh() has to be called, or the view goes on showing
 * old outcomes.
 */
#include "ImportModel.h"

#include "core/exchange/ImportPlan.h"
#include "exchange/ExchangeNotices.h"

#include <QColor>

namespace {

// Long cells are shown cut, so a row of the table stays one line; the
// outcome says the whole length of a field refused for it.
constexpr qsizetype ShownCharacters = 80;

QString shown(const QString& text)
{
    // A text of 81 characters becomes its first 79 and an ellipsis, 80 in all; one of 80 is left
    // whole.
    return text.size() <= ShownCharacters ? text : text.left(ShownCharacters - 1) + QChar(0x2026);
}

QColor inkOf(ImportPlan::Verdict verdict)
{
    using V = ImportPlan::Verdict;
    switch (verdict) {
    case V::Book:
    case V::Add:
    case V::AddBooked:
    case V::Replace:
    case V::UpdatePhone:
        return QColor(0x1E, 0x6B, 0x30);
    case V::Taken:
    case V::Repeated:
        return QColor(0x9A, 0x4B, 0x00);
    case V::Refused:
        return QColor(0xB2, 0x22, 0x22);
    default:
        return QColor(0x55, 0x60, 0x6B);
    }
}

} // namespace

ImportModel::ImportModel(const ImportPlan& plan, int rows, bool bookings, QObject* parent)
    : QAbstractTableModel(parent), m_plan(plan), m_rows(rows), m_bookings(bookings)
{
}

void ImportModel::refresh()
{
    // The reset also makes an attached view drop its selection and current row.
    beginResetModel();
    endResetModel();
}

int ImportModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int ImportModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : (m_bookings ? 5 : 3);
}

QVariant ImportModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    const int row = index.row();
    const int last = columnCount() - 1;
    if (role == Qt::ForegroundRole && index.column() == last)
        return inkOf(m_plan.outcome(row).verdict);
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole)
        return {};
    if (index.column() == 0)
        return row + 1;
    // Tested before the fields because the last column moves: for seats it is column 2, which
    // would otherwise be read as the person.
    if (index.column() == last)
        return ExchangeNotices::Outcome(m_plan, row);
    const ImportPlan::Fields fields = m_plan.fields(row);
    const QString& text = index.column() == 1   ? fields.seat
                          : index.column() == 2 ? fields.person
                                                : fields.phone;
    return role == Qt::ToolTipRole ? text : shown(text);
}

QVariant ImportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == 0)
        return QStringLiteral("Riga");
    if (section == columnCount() - 1)
        return QStringLiteral("Esito");
    const QString names[] = {QStringLiteral("Posto"), QStringLiteral("Persona"), QStringLiteral("Telefono")};
    return names[section - 1];
}
