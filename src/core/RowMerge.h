#pragma once

#include "core/RowList.h"

#include <QList>
#include <QString>
#include <QStringList>

/// Three-way merge of a list that two workstations changed at once: what
/// the screen loaded (base), what it shows now (mine) and what another
/// workstation saved meanwhile (theirs). Rows are compared without their
/// trailing spaces, since a row built on screen is padded and the same row
/// read back from the file is not.
namespace RowMerge {

/// A row both sides changed differently, or one side deleted while the other
/// changed it. The merged list holds the other workstation's version.
struct Contest {
    /// Where the row stands in the merged list (where it would stand when
    /// the other workstation deleted it).
    int position = -1;
    QString mine;
    QString theirs;
    bool mineDeleted = false;
    bool theirsDeleted = false;
};

struct Result {
    RowList rows;
    QList<Contest> contested;
};

/// Rows equal but for trailing blanks, which a save and a load drop.
bool SameRow(const RowList& a, int i, const RowList& b, int j);

/// Rows changed in place on one side take that side's version, row by row,
/// so changes to neighbouring rows never clash. Added and removed rows are
/// found with a longest-common-subsequence diff; rows both sides inserted at
/// one place are all kept, the other workstation's first, identical ones once.
Result Merge(const RowList& base, const RowList& mine, const RowList& theirs);

} // namespace RowMerge
