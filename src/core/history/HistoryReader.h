#pragma once

#include "core/history/HistoryEntry.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace History {

/// What a reading of a history left out, for a window to tell.
struct Damage {
    /// Stretches of a history file that hold no sound record, and their bytes.
    int stretches = 0;
    qint64 bytes = 0;
    /// Entries a save announced and the history does not hold whole.
    qint64 entriesMissing = 0;
    /// Saves named by the saves after them and not to be found (their
    /// stamp damaged, their desk's file lost): the history goes on past them.
    int savesMissing = 0;
    /// The files they are in, by name.
    QStringList files;
    /// The history has no sound seal to say which save wrote the list: it
    /// was read back by the rows' fingerprint alone.
    bool unsealed = false;
    /// Why the history could not be read at all (a server that refused).
    QString failure;

    bool isEmpty() const
    {
        return stretches == 0 && entriesMissing == 0 && savesMissing == 0 && !unsealed && failure.isEmpty();
    }
};

/// A list's history as a window lists it, newest first, wherever it is kept.
/// It keeps no more per entry than where to find it; an entry is read when
/// it is asked for.
class Reader {
public:
    virtual ~Reader() = default;

    struct Change {
        bool changed = false;
        /// Only entries newer than all the others came in: this many, at
        /// the top (what was listed before moved down by as many).
        qsizetype added = 0;
        bool onlyAdded = false;
    };
    /// Looks for saves made since the last look (cheap when there are none).
    virtual Change refresh() = 0;
    virtual qsizetype count() const = 0;
    /// The entry at index, newest first; nothing when it cannot be read now
    /// (a file changed under it: the next refresh lists it anew).
    virtual std::optional<Item> at(qsizetype index) = 0;
    /// The indexes, newest first, of the entries Matches(text) finds.
    virtual std::vector<qsizetype> matching(const QString& text) = 0;
    virtual Damage damage() const = 0;
    /// Whether the list is the seat list, whose rows are seat names.
    virtual bool seatList() const = 0;
};

} // namespace History
