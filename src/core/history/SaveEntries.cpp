/*
 * Turns the differences between the rows as loaded and the rows on screen into history entries.
 * Each edit or addition first becomes a Placed, which carries the seat's rows before and after and
 * a key for its place in the list. These are sorted into list order, rid of the changes already
 * found on disk, and last either gathered into one entry or made into one entry each. Seats may be
 * moved out of the Placed at that last step, so nothing reads them afterwards.
 */
#include "SaveEntries.h"

#include "core/rows/Rows.h"
#include "core/sharing/SharedSave.h"

#include <QHash>

#include <algorithm>

namespace History {

namespace {

using RowMerge::Changes;

// A change with its place: in list order, a loaded row at position p
// comes at 2p + 1, a row added after loaded row f at 2f + 2.
struct Placed {
    // With doubled positions the loaded row 3 gets 7, a row added after it 8 and the loaded row 4
    // gets 9; a follows of -1 gives 0, ahead of them all.
    qint64 order = 0;
    int sequence = 0;
    Seat seat;
    bool deleted = false;
    bool addition = false;
    int loaded = -1; // the loaded row it changed
};

std::optional<Row> loadedAt(const Changes& own, int position)
{
    const int row = position < 0 ? -1 : own.loadedRow(position);
    if (row < 0)
        return std::nullopt;
    return Row::Of(own.rows(), row);
}

std::vector<Placed> placeChanges(const Changes& own)
{
    std::vector<int> deleted;
    for (const Changes::Edit& edit : own.edits())
        if (edit.after < 0)
            deleted.push_back(edit.position);
    std::sort(deleted.begin(), deleted.end());
    std::vector<int> addedBefore; // the precedes of each addition, sorted
    for (const Changes::Addition& addition : own.additions())
        if (addition.precedes >= 0)
            addedBefore.push_back(addition.precedes);
    std::sort(addedBefore.begin(), addedBefore.end());
    // Counts the deleted positions strictly below p: with 2 and 5 deleted, p = 5 gives 1 and p = 6
    // gives 2.
    const auto deletedBelow = [&](int p) {
        return int(std::lower_bound(deleted.begin(), deleted.end(), p) - deleted.begin());
    };

    std::vector<Placed> placed;
    placed.reserve(size_t(own.count()));
    for (const Changes::Edit& edit : own.edits()) {
        Placed change;
        change.order = 2 * qint64(edit.position) + 1;
        change.loaded = edit.position;
        change.seat.position = edit.position;
        change.seat.before = loadedAt(own, edit.position);
        if (edit.after < 0) {
            change.deleted = true;
            // Neighbours come from the loaded list, so either may itself be deleted by the same
            // save.
            change.seat.previous = loadedAt(own, edit.position - 1);
            change.seat.next = loadedAt(own, edit.position + 1);
        } else {
            change.seat.after = Row::Of(own.rows(), edit.after);
            const int additions =
                int(std::upper_bound(addedBefore.begin(), addedBefore.end(), edit.position) -
                    addedBefore.begin());
            // Deleted rows ahead pull the row up and added rows push it down: loaded at 6, with 2
            // and 5 deleted and one addition preceding 4, it ends at 6 - 2 + 1 = 5.
            change.seat.afterPosition = edit.position - deletedBelow(edit.position) + additions;
        }
        placed.push_back(std::move(change));
    }
    int sequence = 0;
    for (const Changes::Addition& addition : own.additions()) {
        Placed change;
        change.order = 2 * qint64(addition.follows) + 2;
        change.sequence = sequence;
        change.addition = true;
        change.seat.after = Row::Of(own.rows(), addition.row);
        // Loaded rows left up to and including follows, then the additions made before this one:
        // follows 4 with row 2 deleted gives 4, and a sequence of 1 makes it 5. This relies on
        // additions() listing them in screen order.
        const int alignedUpTo = addition.follows + 1 - deletedBelow(addition.follows + 1);
        change.seat.afterPosition = alignedUpTo + sequence;
        ++sequence;
        placed.push_back(std::move(change));
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
    });
    return placed;
}

QByteArray rightTrimmed(QByteArrayView bytes)
{
    qsizetype end = bytes.size();
    // The cast keeps bytes from 0x80 up from being taken as blanks where char is signed.
    while (end > 0 && static_cast<unsigned char>(bytes[end - 1]) <= 0x20)
        --end;
    return bytes.first(end).toByteArray();
}

RowList listOf(const Row& row)
{
    RowList list;
    row.appendTo(list);
    return list;
}

// Leaves out the changes onDisk already holds: made there by another desk first.
void dropMadeElsewhere(std::vector<Placed>& placed, const RowList& base, const RowList& onDisk,
                       RowMerge::Identity identity)
{
    if (SharedSave::SameRows(base, onDisk))
        return;
    const RowMerge::Alignment alignment = RowMerge::Align(base, onDisk, identity);
    // The rows the other desk added, by their bytes less trailing blanks.
    QHash<QByteArray, std::vector<int>> addedThere;
    for (int t = 0; t < onDisk.count(); ++t)
        if (alignment.baseOf[size_t(t)] < 0)
            addedThere[rightTrimmed(onDisk.bytesAt(t))].push_back(t);
    const auto holds = [&](const Placed& change) {
        if (change.addition) {
            const RowList added = listOf(*change.seat.after);
            const auto found = addedThere.find(rightTrimmed(added.bytesAt(0)));
            if (found == addedThere.end())
                return false;
            std::vector<int>& rows = found.value();
            for (auto t = rows.begin(); t != rows.end(); ++t)
                if (RowMerge::SameRow(added, 0, onDisk, *t)) {
                    // A row there answers for one addition: of two equal rows added here against
                    // one there, one is left out and the other kept.
                    rows.erase(t);
                    return true;
                }
            return false;
        }
        if (change.loaded < 0 || change.loaded >= base.count())
            return false;
        const int t = alignment.sideOf[size_t(change.loaded)];
        if (change.deleted)
            return t < 0;
        // An edit of a row that is gone from the disk, or reads differently there, stays in the
        // history.
        return t >= 0 && RowMerge::SameRow(listOf(*change.seat.after), 0, onDisk, t);
    };
    placed.erase(std::remove_if(placed.begin(), placed.end(), holds), placed.end());
}

// Additions and deletions are settled first because KindOfChange needs both rows, and those have
// only one.
Entry single(const Placed& change, RowMerge::Identity identity)
{
    Entry entry;
    if (change.addition)
        entry.kind = Kind::Added;
    else if (change.deleted)
        entry.kind = Kind::Deleted;
    else
        entry.kind = KindOfChange(*change.seat.before, *change.seat.after, identity);
    entry.seats.push_back(change.seat);
    return entry;
}

} // namespace

Kind KindOfChange(const Row& before, const Row& after, RowMerge::Identity identity)
{
    if (identity == RowMerge::Identity::WholeRow)
        return Kind::Renamed;
    const Fields was = FieldsOf(before);
    const Fields now = FieldsOf(after);
    // The name is looked at before the booking, so a seat renamed and booked in one save counts as
    // Renamed.
    if (was.seat != now.seat)
        return Kind::Renamed;
    if (was.person.isEmpty() && !now.person.isEmpty())
        return Kind::Booked;
    if (!was.person.isEmpty() && now.person.isEmpty())
        return Kind::Cancelled;
    // Both rows hold a person here, so a change of the phone alone is Rebooked too.
    if (!was.person.isEmpty())
        return Kind::Rebooked;
    // Neither row books the seat: what went was a telephone without a
    // person, or the bytes of the seat field beside its trimmed name.
    return was.phone.isEmpty() ? Kind::Renamed : Kind::Cancelled;
}

// own must have been worked out against this same base, since its loaded positions index base when
// onDisk is compared.
std::vector<Entry> Derive(const RowList& base, const Changes& own, Operation operation, const RowList* onDisk)
{
    std::vector<Placed> placed = placeChanges(own);
    if (onDisk)
        dropMadeElsewhere(placed, base, *onDisk, own.identity());
    std::vector<Entry> entries;
    // An import or a numbering that changed nothing leaves no entry either.
    if (placed.empty())
        return entries;
    if (operation == Operation::Import || operation == Operation::Numbering) {
        Entry whole;
        whole.kind = operation == Operation::Import ? Kind::Imported : Kind::Numbered;
        whole.seats.reserve(placed.size());
        for (Placed& change : placed)
            whole.seats.push_back(std::move(change.seat));
        entries.push_back(std::move(whole));
        return entries;
    }
    Entry cleared;
    cleared.kind = Kind::Cleared;
    for (Placed& change : placed) {
        if (operation == Operation::Clear && change.deleted) {
            // A seat of a cleared list has no neighbours to go back beside.
            change.seat.previous.reset();
            change.seat.next.reset();
            cleared.seats.push_back(std::move(change.seat));
            continue;
        }
        entries.push_back(single(change, own.identity()));
    }
    // The cleared entry leads the list, even ahead of entries whose rows stood higher.
    if (!cleared.seats.empty())
        entries.insert(entries.begin(), std::move(cleared));
    return entries;
}

std::vector<Entry> Derive(const RowList& base, const RowList& shown, RowMerge::Identity identity,
                          Operation operation, const RowList* onDisk)
{
    return Derive(base, RowMerge::Diff(base, shown, identity), operation, onDisk);
}

} // namespace History
