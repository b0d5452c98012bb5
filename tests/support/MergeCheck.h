#pragma once

#include "core/sharing/RowMerge.h"

#include <QString>
#include <QStringList>

/// What any merge of two workstations' lists must give, stated apart from
/// the merge itself: a seat is a seat name numbered by occurrence, worked
/// out here with plain strings.
namespace MergeCheck {

/// The seat name of a row: its first 50 characters trimmed, or the whole
/// row trimmed for the seat list.
QString SeatName(const QString& row, RowMerge::Identity identity);

/// Empty when result (with its contests) is a sound merge of mine and theirs
/// over base; otherwise what is wrong.
/// - No seat name stands more often in the result than on either side, so a
///   seat is never doubled, after a contest neither.
/// - For a seat whose name stands at most once in each list: a change made
///   on one side only survives, the same change on both is made once, a seat
///   changed differently on both (a deletion counts as a change) is contested
///   and keeps theirs, and only such seats are contested.
/// - Saving the result again over theirs changes nothing and contests nothing.
/// - With one side unchanged, the result is the other side's rows.
QString Violation(const QStringList& base, const QStringList& mine, const QStringList& theirs,
                  RowMerge::Identity identity, const RowMerge::Result& result);

/// Lists and a merge, written one row a line for a failure message.
QString Describe(const QStringList& base, const QStringList& mine, const QStringList& theirs,
                 const RowMerge::Result& result);

} // namespace MergeCheck
