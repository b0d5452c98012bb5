#pragma once

#include "core/rows/RowList.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

/// How the rows of one version of a list stand for the rows of the version
/// it was made from: a row is known by the row of the base it came from,
/// never by its place in the list, its text or its name alone.
///
/// Each side is aligned with the base, order kept, in tiers:
/// - rows written over in place on screen stand, by how they were made, for
///   the base rows at their places; so do rows that each keep a seat name
///   found once on each side (a shortcut: the tiers below give the same);
/// - otherwise identical rows anchor the alignment: the rows at the start
///   and at the end that agree, then rows found once in each part of both
///   lists, then the same again inside each gap between anchors;
/// - inside what is left of a gap, rows of the same seat name, found the
///   same way;
/// - inside what is left of that, rows standing in the places of as many
///   base rows (an edit in place: a rename, a rebooking under a new name);
///   where there are more or fewer, the rows most alike stand for each
///   other (seat names sharing at least half their start, and above all one
///   person booked on both), order kept.
/// What is left unpaired was deleted (a base row) or added (a row of the side).
namespace RowMerge {

/// What names a seat: the seat field (characters 1-50) of an event's rows,
/// or the whole row of the master seat list, whose rows are seat names.
enum class Identity { SeatField, WholeRow };

struct Alignment {
    /// Per base row: the row of the side that stands for it, or -1 (deleted).
    std::vector<int> sideOf;
    /// Per row of the side: the base row it stands for, or -1 (added).
    std::vector<int> baseOf;
};

Alignment Align(const RowList& base, const RowList& side, Identity identity);

/// The base row that the row at position of side came from (-1: added),
/// without aligning the whole list where side was rewritten in place.
int OriginOf(const RowList& base, const RowList& side, int position, Identity identity);

/// Where the rows at positions of before stand in after (-1: gone), by the
/// same alignment: a selection follows its seat through a merge.
std::vector<int> Follow(const RowList& before, const RowList& after, const std::vector<int>& positions,
                        Identity identity);

/// The seat name of the row at position as bytes: trimmed Windows-1252, or a
/// NUL followed by UTF-8 for a name the code page cannot hold.
QByteArray SeatOf(const RowList& list, int position, Identity identity);

/// How many rows of list are of the seat named seat (as SeatOf gives it).
int CountOfSeat(const RowList& list, QByteArrayView seat, Identity identity);

/// Rows equal but for trailing blanks, which a save and a load drop.
bool SameRow(const RowList& a, int i, const RowList& b, int j);
/// The very same row, trailing blanks included.
bool IdenticalRow(const RowList& a, int i, const RowList& b, int j);

/// Whether side holds base's rows at base's places, each row unchanged or
/// keeping a seat name that stands once on each side (bookings and
/// cancellations only): then each row stands for the base row at its place.
bool RewrittenInPlace(const RowList& base, const RowList& side, Identity identity);

} // namespace RowMerge
