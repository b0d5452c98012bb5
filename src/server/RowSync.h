#pragma once

#include "core/rows/RowList.h"
#include "core/sharing/RowMerge.h"
#include "server/RowKeys.h"
#include "server/SortKeys.h"

#include <QByteArray>

#include <memory>
#include <optional>
#include <vector>

/// A desk's copy of a list and the rows on the server kept in step one row
/// at a time, by sort key: what a save writes, and what a desk takes in.
namespace Server::RowSync {

/// A list's rows with the sort key of each.
struct Keyed {
    RowList rows;
    std::shared_ptr<const SortKeys> keys;
};

/// What other desks did to a list since a version: the rows written since,
/// in key order (checked as a file's rows), and the keys of rows deleted
/// since (some perhaps written again).
struct Delta {
    RowList rows;
    SortKeys keys;
    std::vector<QByteArray> removed;
};

/// The list after delta, from rows at their keys; nothing when delta does not fit
/// them (a key out of order): then the list is read again.
std::optional<Keyed> Advance(const Keyed& from, const Delta& delta);

/// The statements that turn the rows of base, stored at keys, into target,
/// rewriting no row that stays as it is: a booking is one row updated in
/// place. Each row of target that came from a row of base (RowMerge::Align)
/// keeps that row's key, renamed or not; rows base lost are deleted, and
/// rows target gained inserted between the keys of the rows around them.
struct Plan {
    /// target replaces the stored rows whole (a list reordered, or changed
    /// in more rows than writing it whole would cost).
    bool whole = false;

    struct Update {
        QByteArray key;
        std::optional<QByteArray> bytes; // nothing: the stored bytes stay
        std::optional<QByteArray> seat;  // a row renamed: its new seat
        std::optional<int> occurrence;   // nothing: the stored occurrence stays
    };
    std::vector<Update> updates;
    std::vector<QByteArray> deletes;
    /// A row of target stored anew, between the keys of the unchanged rows
    /// around it (nothing at either end): index-th of count rows there.
    struct Insert {
        int position = -1; // in target
        std::optional<QByteArray> lower;
        std::optional<QByteArray> upper;
        int index = 1;
        int count = 1;
        QByteArray seat;
        int occurrence = 1;
        QByteArray bytes;
    };
    std::vector<Insert> inserts;

    /// target's keys stay base's (rows rewritten in place only).
    bool sameKeys = false;
    /// Per row of target: the row of base whose key it keeps, or -1 - i for
    /// the i-th insert.
    std::vector<int> source;

    bool isEmpty() const { return !whole && updates.empty() && deletes.empty() && inserts.empty(); }
    /// target's keys, once the server gave the inserted rows theirs (in the
    /// order of inserts); nothing when they do not fit.
    std::shared_ptr<const SortKeys> keysOf(const SortKeys& baseKeys,
                                           const std::vector<QByteArray>& inserted) const;
};

/// base must be the rows stored at keys (in their order), target what they
/// become; source, the rows as loaded when base and target are both
/// rewritten in place from them (the saves since a loading), spares
/// comparing every row.
Plan MakePlan(ListKind kind, const RowList& base, const SortKeys& keys, const RowList& target,
              RowMerge::Identity identity, const RowList* source = nullptr);

/// The positions of base and target rewritten in place, either from the
/// other or both from source; nothing when some row moved, came or went.
std::optional<std::vector<int>> RewrittenInPlace(const RowList& base, const RowList& target,
                                                 const RowList* source);

} // namespace Server::RowSync
