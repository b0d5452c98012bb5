#pragma once

#include "core/files/SaveLock.h"
#include "core/history/FolderHistory.h"
#include "core/history/FolderHistoryReader.h"
#include "core/history/SaveEntries.h"
#include "core/rows/Rows.h"
#include "core/sharing/RowMerge.h"
#include "core/sharing/SharedSave.h"

#include <QString>
#include <QStringList>

#include <optional>

/// A save of a list as the list session makes it, history included, step by
/// step in the order the session calls them: under the save lock, the list
/// read again, the screen's changes brought onto it, the entries of this
/// desk's own changes begun, the list written and renamed into place, the
/// save landed. stopAfter ends it where a desk killed at that step would
/// (1: entries appended; 2: the save pending in the seal; 3: the list
/// renamed into place; 0: a whole save).
struct HistorySave {
    QString path;
    History::Desk desk;
    RowMerge::Identity identity = RowMerge::Identity::SeatField;
    History::Operation operation = History::Operation::None;
    int stopAfter = 0;
    int waitMilliseconds = 5000;

    enum class Outcome { Saved, Contested, Busy, Failed, Stopped };
    struct Result {
        Outcome outcome = Outcome::Failed;
        RowList written;
        History::FolderLog::Pending pending;
    };

    Result save(const RowList& base, const RowList& shown) const
    {
        Result result;
        SaveLock lock(SaveLock::PathFor(path), SaveLock::DefaultStaleMilliseconds);
        if (!lock.tryLock(waitMilliseconds)) {
            result.outcome = Outcome::Busy;
            return result;
        }
        RowList onDisk;
        if (FileStore::Exists(path)) {
            std::optional<RowList> rows = Rows::LoadRows(path);
            if (!rows)
                return result;
            onDisk = std::move(*rows);
        }
        RowList written = shown;
        if (!SharedSave::SameRows(onDisk, base)) {
            RowMerge::Result merged = RowMerge::Merge(base, shown, onDisk, identity);
            if (!merged.contested.isEmpty()) {
                result.outcome = Outcome::Contested;
                return result;
            }
            written = std::move(merged.rows);
        }
        const std::vector<History::Entry> entries =
            History::Derive(base, RowMerge::Diff(base, shown, identity), operation, &onDisk);
        History::FolderLog log(path, desk);
        if (stopAfter == 1)
            History::Seam::SetAfterStep([](int step) { return step != 1; });
        result.pending = log.begin(onDisk, written, entries);
        History::Seam::SetAfterStep({});
        if (stopAfter == 1 || stopAfter == 2) {
            result.outcome = Outcome::Stopped;
            return result;
        }
        if (!Rows::SaveRows(path, written))
            return result;
        result.written = written;
        if (stopAfter == 3) {
            result.outcome = Outcome::Stopped;
            return result;
        }
        log.landed(result.pending);
        result.outcome = Outcome::Saved;
        return result;
    }
};

/// The entries a reader lists, newest first.
inline std::vector<History::Item> ListedItems(History::Reader& reader)
{
    std::vector<History::Item> items;
    for (qsizetype k = 0; k < reader.count(); ++k)
        if (std::optional<History::Item> item = reader.at(k))
            items.push_back(std::move(*item));
    return items;
}

inline RowList RowsOf(const QStringList& rows)
{
    return RowList(rows);
}

/// The seat field of a one-seat entry: its row before, else after (an
/// event's rows).
inline QString SeatOf(const History::Entry& entry)
{
    const History::Seat& seat = entry.seats.front();
    return History::FieldsOf(seat.before ? *seat.before : *seat.after).seat;
}
