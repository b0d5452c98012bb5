#pragma once

#include "core/rows/RowList.h"
#include "core/sharing/RowAlign.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <vector>

/// Three-way merge of a list that two workstations changed at once: what
/// the screen loaded (base), what it shows now (mine) and what another
/// workstation saved meanwhile (theirs).
///
/// A row is known by the base row it came from (RowAlign.h), on each side
/// alone. Each base row is then decided on its own: changed on one side
/// only, it takes that side's row; changed alike on both, the change is made
/// once; changed differently on both (two renames, a rename and a
/// cancellation, a deletion and a rebooking), it is contested and keeps the
/// other workstation's version. Rows are compared without trailing blanks (a
/// row built on screen is padded, the same row read back from the file is
/// not). A row added on both sides at one place is added once; two rows of
/// one seat name added there differently are contested. Nothing that neither
/// side changed is ever changed by a merge.
namespace RowMerge {

/// A row both sides changed differently, or one side deleted while the
/// other changed it, or a seat both added at one place with different rows.
/// The merged list holds the other workstation's version.
struct Contest {
    /// Where the row stands in the merged list (where it would stand, when
    /// the other workstation deleted it).
    int position = -1;
    QString mine;
    QString theirs;
    bool mineDeleted = false;
    bool theirsDeleted = false;
    /// The row as loaded, both sides' changes made of it (empty for a row
    /// both added).
    QString loaded;
};

struct Result {
    RowList rows;
    QList<Contest> contested;
};

/// What a screen changed in a list since it loaded it: each loaded row it
/// changed or deleted, and each row it added with the loaded rows it stands
/// between. The changes carry the loaded rows they name (and those beside a
/// changed row), so they can be brought onto a list whose base is no longer
/// at hand: a working copy taken back after other desks saved.
class Changes {
public:
    /// A loaded row changed (after: a row of rows()) or deleted (after -1).
    struct Edit {
        int position = -1;
        int after = -1;
    };
    /// A row added (a row of rows()) after the loaded row at follows and
    /// before the one at precedes; -1 for the start and the end.
    struct Addition {
        int follows = -1;
        int precedes = -1;
        int row = -1;
    };

    Changes() = default;
    explicit Changes(Identity identity) : m_identity(identity) {}

    Identity identity() const { return m_identity; }
    bool isEmpty() const { return m_edits.empty() && m_additions.empty(); }
    /// Rows changed, added or deleted.
    int count() const { return int(m_edits.size() + m_additions.size()); }

    const std::vector<Edit>& edits() const { return m_edits; }
    const std::vector<Addition>& additions() const { return m_additions; }
    /// The loaded rows named, by position: a row of rows() each.
    const std::map<int, int>& loaded() const { return m_loaded; }
    /// The loaded row at position as a row of rows(), or -1.
    int loadedRow(int position) const;
    const RowList& rows() const { return m_rows; }

    /// Building, from lists or from bytes read back. A position named twice
    /// must be named with the same row: false, and nothing added, otherwise.
    int addRow(const RowList& list, int position);
    int addRow(QByteArrayView bytes, const QString* exact);
    bool addLoaded(int position, int row);
    void addEdit(int position, int after) { m_edits.push_back({position, after}); }
    void addAddition(int follows, int precedes, int row) { m_additions.push_back({follows, precedes, row}); }

private:
    Identity m_identity = Identity::SeatField;
    std::vector<Edit> m_edits;
    std::vector<Addition> m_additions;
    std::map<int, int> m_loaded;
    RowList m_rows;
};

/// The changes mine made to base.
Changes Diff(const RowList& base, const RowList& mine, Identity identity);

/// The changes of the rows at positions, which mine rewrote in place (as a
/// booking does): a diff that looks at those rows alone.
Changes DiffInPlace(const RowList& base, const RowList& mine, Identity identity,
                    const std::vector<int>& positions);

/// Brings changes to theirs, the list as it is now elsewhere, as described
/// above. base, the list the changes were made against, is given when it is
/// at hand; otherwise the rows the changes name are found in theirs by the
/// same alignment. Rows stay in theirs' order; an added row goes back before
/// the next loaded row after it, after the rows theirs added at that place.
Result Apply(const Changes& changes, const RowList& theirs, const RowList* base = nullptr);

/// Apply(Diff(base, mine), theirs, &base), without a diff where both sides
/// only rewrote rows in place (bookings and cancellations).
Result Merge(const RowList& base, const RowList& mine, const RowList& theirs, Identity identity);

} // namespace RowMerge
