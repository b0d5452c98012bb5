#pragma once

#include "core/history/HistoryReader.h"
#include "core/rows/RowList.h"
#include "core/rows/SelectableRows.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

/// A list's history as the rows of a list view, newest first, one line
/// each: when, workstation, user, seat, what changed. Nothing is kept per
/// entry but what the reader keeps; the lines of the rows a view shows are
/// made when it asks for them, in the words the window gives. A filter by
/// seat or person keeps the indexes of the entries it finds.
class HistoryListModel : public SelectableRows {
    Q_OBJECT
public:
    /// How a line says an entry: shown, and read out by a screen reader; and
    /// what stands for an entry that cannot be read now.
    struct Words {
        std::function<QString(const History::Item& item, bool seatList)> line;
        std::function<QString(const History::Item& item, bool seatList)> spoken;
        QString unreadable;
    };

    HistoryListModel(History::Reader& reader, Words words, QObject* parent = nullptr);

    History::Reader& reader() const { return m_reader; }

    int count() const override;
    int selectedIndex() const override { return m_selected; }
    void select(int position) override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    /// Takes in what was saved since the last look; what was on top moves down
    /// with its selection. True when the rows changed.
    bool refresh();
    /// Shows only the entries History::Matches finds (all for empty text).
    void setFilter(const QString& text);
    QString filter() const { return m_filter; }
    bool filtered() const { return m_filtered.has_value(); }

    /// The entry at a row, read now.
    std::optional<History::Item> itemAt(int row) const;
    /// The index of a row in the reader's order (newest first).
    qsizetype readerIndex(int row) const;

private:
    History::Reader& m_reader;
    Words m_words;
    std::optional<std::vector<qsizetype>> m_filtered;
    QString m_filter;
    int m_selected = -1;
    mutable QHash<qsizetype, std::pair<QString, QString>> m_lines;
};
