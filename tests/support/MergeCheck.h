#pragma once

#include "core/sharing/RowMerge.h"

#include <QList>
#include <QString>
#include <QStringList>

/// What any merge of two workstations' lists must give, stated apart from
/// the merge itself, with plain strings: its own model of which base row a
/// row stands for, and of what becomes of each base row and added row.
namespace MergeCheck {

/// The seat name of a row: its first 50 characters trimmed, or the whole
/// row trimmed for the seat list.
QString SeatName(const QString& row, RowMerge::Identity identity);

/// The model's identity of rows, in tiers, order kept: identical rows at the
/// start and at the end, then rows found once in each part of
/// both lists (the longest run whose order agrees), again inside each gap;
/// then the same by seat name inside what is left; then, inside what is
/// left of that, as many rows on each side stand for each other in order,
/// or, where there are not as many, the most alike (seat names sharing
/// at least half their start, and above all one person booked on both).
struct Alignment {
    QList<int> sideOf; // per base row: the side's row, or -1
    QList<int> baseOf; // per side row: the base row, or -1
};
Alignment Align(const QStringList& base, const QStringList& side, RowMerge::Identity identity);

/// Empty when result (with its contests) is a sound merge of mine and theirs
/// over base; otherwise what is wrong.
/// - The rows neither side changed stand in the result, in their order.
/// - Nobody stands on more rows than the base rows either side gave them
///   and the rows either side added for them.
/// - A base row changed differently on both sides is contested, naming
///   both versions.
/// - The result holds, as a multiset, what the model makes of every base
///   row and added row, and the same contests.
/// - Saving the result again over theirs changes nothing and contests nothing.
/// - With one side unchanged, the result is the other side's rows.
QString Violation(const QStringList& base, const QStringList& mine, const QStringList& theirs,
                  RowMerge::Identity identity, const RowMerge::Result& result);

/// Lists and a merge, written one row a line for a failure message.
QString Describe(const QStringList& base, const QStringList& mine, const QStringList& theirs,
                 const RowMerge::Result& result);

} // namespace MergeCheck
