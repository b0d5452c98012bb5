#pragma once

#include "core/rows/RowList.h"
#include "core/sharing/SeatIndex.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

/// Three-way merge of a list that two workstations changed at once: what
/// the screen loaded (base), what it shows now (mine) and what another
/// workstation saved meanwhile (theirs).
///
/// Rows are matched by seat, never by position or whole text: a row's
/// identity is its seat name, numbered by occurrence where a name repeats
/// (the second "Posto 1" of a list is ("Posto 1", 1)). Each seat is then
/// judged on its whole row, compared without trailing blanks (a row built on
/// screen is padded, the same row read back from the file is not).
namespace RowMerge {

/// A seat both sides changed differently, or one side deleted while the
/// other changed it, or both added with different rows. The merged list
/// holds the other workstation's version.
struct Contest {
    /// Where the row stands in the merged list (where it would stand, when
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

/// What a screen changed in a list since it loaded it, seat by seat: the
/// whole of what a save must bring to the list as it is on disk now.
///
/// For each seat name whose rows differ, the rows of that name as loaded and
/// as shown now, each with where it stood. Where a name stands on several
/// rows, a merge tells them apart by their place among the rows of that name
/// and by their content, never by their place in the whole list.
class Changes {
public:
    /// A row of rows(), with the seats around it: the seat just before it and
    /// the next seat that was loaded after it (null at the start, at the
    /// end). A row added on screen goes back between them; a loaded one that
    /// the other side deleted is placed by them in a warning.
    struct Row {
        int row = -1;
        /// Its place in the list it comes from.
        int position = -1;
        Key follows;
        Key precedes;
    };
    /// The rows of one seat name, as loaded and as shown, in their order.
    struct Seat {
        QByteArray name;
        std::vector<Row> loaded;
        std::vector<Row> shown;
    };

    Changes() = default;
    explicit Changes(Identity identity) : m_identity(identity) {}

    Identity identity() const { return m_identity; }
    bool isEmpty() const { return m_seats.empty(); }
    /// Rows changed, added or deleted.
    int count() const { return m_count; }
    /// The seats in the order they stand on the list.
    const std::vector<Seat>& seats() const { return m_seats; }
    const RowList& rows() const { return m_rows; }

    /// Adds the rows of a seat name: loaded[k] is (list position, follows,
    /// precedes) of base, shown[k] of mine. changed counts its rows changed,
    /// added or deleted.
    struct Source {
        int position;
        Key follows;
        Key precedes;
    };
    void addSeat(const QByteArray& name, const RowList& base, const std::vector<Source>& loaded,
                 const RowList& mine, const std::vector<Source>& shown, int changed);

    /// For changes read back from a file: a row of rows(), then a seat whose
    /// rows are such rows.
    int addRow(QByteArrayView bytes, const QString* exact);
    void addSeat(Seat seat, int changed);
    void setCount(int changed) { m_count = changed; }

private:
    Identity m_identity = Identity::SeatField;
    std::vector<Seat> m_seats;
    RowList m_rows;
    int m_count = 0;
};

/// The seats mine changed against base. baseIndex, an Index of base kept
/// from an earlier call, saves building one: a screen's bookings then cost
/// in proportion to the rows booked, not to the list.
Changes Diff(const RowList& base, const RowList& mine, Identity identity, const Index* baseIndex = nullptr);

/// Brings changes to theirs, the list as it is now elsewhere: a seat changed
/// on one side only takes that side's row, the same change on both is made
/// once, and a seat changed differently (or deleted on one side and changed
/// on the other, or added on both with different rows) is contested and
/// keeps theirs. Rows stay in theirs' order; an added seat goes back after
/// the seat it followed, after the rows theirs added at the same place.
Result Apply(const Changes& changes, const RowList& theirs);

/// The changes of the rows at positions, which mine rewrote in place
/// without renaming their seats (bookings, cancellations): a diff that looks
/// at those rows alone, given an Index of base.
Changes DiffInPlace(const RowList& base, const RowList& mine, Identity identity, const std::vector<int>& positions,
                    const Index& baseIndex);

/// Apply(Diff(base, mine), theirs), without a diff where both sides only
/// rewrote rows in place (bookings and cancellations).
Result Merge(const RowList& base, const RowList& mine, const RowList& theirs, Identity identity);

/// Rows equal but for trailing blanks, which a save and a load drop.
bool SameRow(const RowList& a, int i, const RowList& b, int j);

} // namespace RowMerge
