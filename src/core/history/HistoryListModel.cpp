/*
 * Shows a history reader as rows, the newest at 0, with a filter and one selected row. With a
 * filter, a row leads through the list of matching reader places; without one, row and place are
 * the same. Lines are made when a view asks and kept by reader place, so they are dropped whenever
 * the reader or the filter changes.
 */
#include "HistoryListModel.h"

#include "core/rows/Rows.h"

#include <algorithm>

namespace {

// The lines of the rows a view shows, and a little more, are kept.
constexpr qsizetype KeptLines = 512;

} // namespace

HistoryListModel::HistoryListModel(History::Reader& reader, Words words, QObject* parent)
    : SelectableRows(parent), m_reader(reader), m_words(std::move(words))
{
}

int HistoryListModel::count() const
{
    return int(m_filtered ? qsizetype(m_filtered->size()) : m_reader.count());
}

int HistoryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

qsizetype HistoryListModel::readerIndex(int row) const
{
    if (row < 0 || row >= count())
        return -1;
    return m_filtered ? (*m_filtered)[size_t(row)] : qsizetype(row);
}

void HistoryListModel::select(int position)
{
    const int next = position >= 0 && position < count() ? position : -1;
    if (next == m_selected)
        return;
    m_selected = next;
    emit selectedIndexChanged(m_selected);
}

std::optional<History::Item> HistoryListModel::itemAt(int row) const
{
    const qsizetype index = readerIndex(row);
    return index < 0 ? std::nullopt : m_reader.at(index);
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count() ||
        (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    const qsizetype at = readerIndex(index.row());
    auto found = m_lines.constFind(at);
    if (found == m_lines.constEnd()) {
        if (m_lines.size() >= KeptLines)
            m_lines.clear();
        const std::optional<History::Item> item = m_reader.at(at);
        const bool seatList = m_reader.seatList();
        // An entry that cannot be read is kept as such too, and is not read again until the lines
        // are cleared.
        found = m_lines.insert(
            at, item ? std::make_pair(m_words.line(*item, seatList), m_words.spoken(*item, seatList))
                     : std::make_pair(m_words.unreadable, m_words.unreadable));
    }
    return role == Qt::DisplayRole ? found->first : found->second;
}

bool HistoryListModel::refresh()
{
    const History::Reader::Change change = m_reader.refresh();
    if (!change.changed)
        return false;
    // New entries push the older ones to higher places, so kept lines would show under the wrong
    // rows.
    m_lines.clear();
    // Places cannot be carried over here: the matches are sought anew and the selection is given
    // up.
    if (!change.onlyAdded) {
        beginResetModel();
        if (m_filtered)
            m_filtered = m_reader.matching(m_filter);
        m_selected = -1;
        endResetModel();
        emit selectedIndexChanged(-1);
        return true;
    }
    // New entries hold the places from 0 to added - 1 and older ones move up by added. With 2
    // added, matches {0, 3} and new entry 1 matching, the list becomes {1, 2, 5}.
    std::vector<qsizetype> top;
    if (m_filtered) {
        for (qsizetype k = 0; k < change.added; ++k)
            if (const std::optional<History::Item> item = m_reader.at(k);
                item && History::Matches(item->entry, m_filter, m_reader.seatList()))
                top.push_back(k);
        for (qsizetype& index : *m_filtered)
            index += change.added;
    }
    const qsizetype shown = m_filtered ? qsizetype(top.size()) : change.added;
    // True all the same: the reader changed, though no new entry passes the filter.
    if (shown == 0)
        return true;
    beginInsertRows(QModelIndex(), 0, int(shown) - 1);
    if (m_filtered)
        m_filtered->insert(m_filtered->begin(), top.begin(), top.end());
    endInsertRows();
    // Moves by the rows shown, not by the entries added, to stay on the same entry.
    if (m_selected >= 0) {
        m_selected += int(shown);
        emit selectedIndexChanged(m_selected);
    }
    return true;
}

void HistoryListModel::setFilter(const QString& text)
{
    const QString trimmed = Rows::Trim(text);
    if (trimmed == m_filter && m_filtered.has_value() == !trimmed.isEmpty())
        return;
    beginResetModel();
    m_filter = trimmed;
    m_lines.clear();
    if (trimmed.isEmpty())
        m_filtered.reset();
    else
        m_filtered = m_reader.matching(trimmed);
    const bool hadSelection = m_selected >= 0;
    m_selected = -1;
    endResetModel();
    // Told after the reset has ended, so a listener that looks at the model finds the new rows.
    if (hadSelection)
        emit selectedIndexChanged(-1);
}
