#pragma once

#include "core/history/HistoryEntry.h"
#include "core/rows/RowList.h"
#include "core/sharing/RowMerge.h"

#include <vector>

/// The entries a save leaves in the history, worked out from what the
/// screen's session knows at the save: the rows as loaded, this desk's own
/// changes of them, and what the screen did to the whole list, if anything.
namespace History {

/// The entries of own (RowMerge::Diff(base, shown)), one per seat changed,
/// in list order, each saying what it did (booked, rebooked, cancelled,
/// renamed, added, deleted; on the seat list, whose rows are seat names,
/// every change of a row is a rename). Under a whole-list operation the
/// changes are one entry: a clear's, the seats it deleted (any other change
/// stays an entry of its own); an import's or a numbering's, every seat.
///
/// onDisk, when given, is the list the save is about to replace, when
/// another desk saved it since base was loaded: a change it already holds
/// (the same change made on both desks, which the merge makes once) was
/// that desk's, and is left out here.
std::vector<Entry> Derive(const RowList& base, const RowMerge::Changes& own,
                          Operation operation = Operation::None, const RowList* onDisk = nullptr);
/// The same from the rows shown, diffed here.
std::vector<Entry> Derive(const RowList& base, const RowList& shown, RowMerge::Identity identity,
                          Operation operation = Operation::None, const RowList* onDisk = nullptr);

/// The kind of a change of one event row (before and after both there).
Kind KindOfChange(const Row& before, const Row& after, RowMerge::Identity identity);

} // namespace History
