/*
 * Works out how to take back one history entry in the rows now shown, which may have changed
 * since, and then does it. The constructor passes each seat to undoSeat, which finds its row
 * through the Finder and records a step to replace, insert or remove, with notes on rows no longer
 * as the change left them. applied() then builds a new list from the steps, or applyTo() puts them
 * into a model. Step positions refer to the rows given to the constructor, so the model must still
 * hold those.
 */
#include "HistoryUndo.h"

#include "core/files/Text.h"
#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"

#include <QHash>

#include <algorithm>

namespace History {

namespace {

RowList listOf(const Row& row)
{
    RowList list;
    row.appendTo(list);
    return list;
}

// A row's seat name as bytes, without a copy where the row is its bytes.
QByteArrayView seatView(const RowList& list, int position, RowMerge::Identity identity, QByteArray& scratch)
{
    // The view may point into scratch or into the list, so neither may change while it is used;
    // comparing two rows takes two scratches.
    const RowList::Row row = list.rowAt(position);
    if (row.exact) {
        scratch = RowMerge::SeatOf(list, position, identity);
        return scratch;
    }
    QByteArrayView bytes = row.bytes;
    if (identity == RowMerge::Identity::SeatField)
        bytes = bytes.first(std::min<qsizetype>(bytes.size(), Rows::SeatWidth));
    return Text::TrimBytes(bytes);
}

} // namespace

// Finds seats in the rows on screen: by the very row (less trailing blanks),
// else by seat name, the nearest to where it was. For many seats the rows
// are indexed by seat name once; for one, looked through.
class Undo::Finder {
public:
    Finder(const RowList& rows, RowMerge::Identity identity, bool indexed)
        : m_rows(rows), m_identity(identity), m_taken(size_t(rows.count()), false)
    {
        if (!indexed)
            return;
        QByteArray scratch;
        for (int i = 0; i < rows.count(); ++i)
            m_index[seatView(rows, i, identity, scratch).toByteArray()].push_back(i);
        m_indexed = true;
    }

    struct Found {
        int position = -1;
        bool exact = false;
    };

    // The row standing for row: the very row, else one of its seat name.
    Found find(const Row& row, int near, bool seatAlone = false)
    {
        const RowList one = listOf(row);
        QByteArray scratch;
        const QByteArray seat = seatView(one, 0, m_identity, scratch).toByteArray();
        // No row can be nearer than the old place itself, so a match there ends the search. near
        // may be -1 or past the end.
        if (!seatAlone && near >= 0 && near < m_rows.count() && !m_taken[size_t(near)] &&
            RowMerge::SameRow(m_rows, near, one, 0))
            return {near, true};
        Found exact;
        Found named;
        // Keeps the nearest very row and the nearest namesake apart; a very row wins however far
        // it is. With near at 10, namesakes at 7 and 12 give 12, and on equal distance the upper
        // one stays. Taken rows are passed over, so two seats do not claim one row.
        const auto consider = [&](int i) {
            if (m_taken[size_t(i)])
                return;
            if (!seatAlone && RowMerge::SameRow(m_rows, i, one, 0)) {
                if (exact.position < 0 || std::abs(i - near) < std::abs(exact.position - near))
                    exact = {i, true};
            } else if (named.position < 0 || std::abs(i - near) < std::abs(named.position - near)) {
                named = {i, false};
            }
        };
        if (m_indexed) {
            const auto found = m_index.constFind(seat);
            if (found != m_index.constEnd())
                for (const int i : *found)
                    consider(i);
        } else {
            QByteArray other;
            for (int i = 0; i < m_rows.count(); ++i)
                if (seatView(m_rows, i, m_identity, other) == QByteArrayView(seat))
                    consider(i);
        }
        return exact.position >= 0 ? exact : named;
    }

    // The very row only, the nearest to near.
    int findExact(const Row& row, int near)
    {
        const Found found = find(row, near);
        // A row that only shares the seat name does not prove the place, so it counts as not
        // found.
        return found.exact ? found.position : -1;
    }

    void take(int position) { m_taken[size_t(position)] = true; }
    int count() const { return m_rows.count(); }

private:
    const RowList& m_rows;
    RowMerge::Identity m_identity;
    // One flag per row: already claimed by a seat of the entry.
    std::vector<bool> m_taken;
    QHash<QByteArray, std::vector<int>> m_index;
    bool m_indexed = false;
};

// m_whole turns true only when there are steps, as applied() and applyTo() choose their way by it.
// undoSeat runs before that and so asks the kind itself.
Undo::Undo(const Entry& entry, const RowList& shown, RowMerge::Identity identity)
    : m_entry(entry), m_shown(shown), m_identity(identity), m_whole(false)
{
    const bool whole = IsWholeList(entry.kind);
    Finder finder(m_shown, identity, whole);
    for (const Seat& seat : m_entry.seats)
        undoSeat(seat, finder);
    m_whole = whole && !m_steps.empty();
}

// An unchanged neighbour counts for more than the old number: with the previous row now at 11, the
// seat goes to 12. Without either neighbour the old position is used, held between 0 and the row
// count, which means the end.
int Undo::placeOf(const Seat& seat, Finder& finder) const
{
    if (seat.previous)
        if (const int above = finder.findExact(*seat.previous, seat.position - 1); above >= 0)
            return above + 1;
    if (seat.next)
        if (const int below = finder.findExact(*seat.next, seat.position); below >= 0)
            return below;
    return std::clamp(int(seat.position), 0, finder.count());
}

void Undo::undoSeat(const Seat& seat, Finder& finder)
{
    const bool whole = IsWholeList(m_entry.kind);
    // asLeft says the row is still as the change left it. If not, a row already equal to the
    // earlier one is counted and needs no step; another is noted in m_since and still replaced.
    const auto replace = [&](int position, bool asLeft, const Row& left) {
        const RowList before = listOf(*seat.before);
        if (!asLeft && RowMerge::SameRow(m_shown, position, before, 0)) {
            ++m_alreadyBefore;
            finder.take(position);
            return;
        }
        if (!asLeft)
            m_since.push_back({Standing::ChangedSince, Row::Of(m_shown, position), left});
        finder.take(position);
        m_steps.push_back({Step::Type::Replace, position, *seat.before, 0});
    };
    // For a whole list the old position is kept and applied() settles the place; a single seat
    // gets its place in the shown rows now.
    const auto insert = [&] {
        m_steps.push_back({Step::Type::Insert, whole ? int(seat.position) : placeOf(seat, finder),
                           *seat.before, seat.position});
    };
    if (seat.after) {
        const Finder::Found found = finder.find(*seat.after, seat.afterPosition);
        if (found.position >= 0) {
            if (seat.before) {
                replace(found.position, found.exact, *seat.after);
            } else {
                if (!found.exact)
                    m_since.push_back(
                        {Standing::ChangedSince, Row::Of(m_shown, found.position), *seat.after});
                finder.take(found.position);
                m_steps.push_back({Step::Type::Remove, found.position, Row(), 0});
            }
        } else if (seat.before) {
            // The row to change back no longer exists, so the earlier one goes in as new.
            m_since.push_back({Standing::Gone, std::nullopt, *seat.after});
            insert();
        }
        return;
    }
    // A seat the change deleted: back where it stood, unless it came back since.
    if (whole) {
        // Searches by seat name alone; replace then compares the whole row and makes no step if it
        // is already back.
        const Finder::Found found = finder.find(*seat.before, seat.position, true);
        if (found.position >= 0)
            replace(found.position, false, *seat.before);
        else
            insert();
        return;
    }
    const int place = placeOf(seat, finder);
    QByteArray scratch;
    QByteArray other;
    const RowList before = listOf(*seat.before);
    // A row of the same seat here is replaced, not doubled. The next neighbour may bear the same
    // seat name, though, and without the last test it would be overwritten.
    if (place < m_shown.count() &&
        seatView(m_shown, place, m_identity, scratch) == seatView(before, 0, m_identity, other) &&
        !(seat.next && RowMerge::SameRow(m_shown, place, listOf(*seat.next), 0)))
        replace(place, false, *seat.before);
    else
        insert();
}

RowList Undo::applied() const
{
    if (!m_whole) {
        RowList out = m_shown;
        out.select(-1);
        // An insert or removal would shift the positions of later steps, so this way counts on an
        // entry of one seat giving one step at most.
        for (const Step& step : m_steps) {
            switch (step.type) {
            case Step::Type::Replace:
                out.setFrom(step.position, listOf(step.row), 0);
                break;
            case Step::Type::Insert:
                out.insert(step.position, step.row.text());
                break;
            case Step::Type::Remove:
                out.removeAt(step.position);
                break;
            }
        }
        return out;
    }
    std::vector<const Step*> inserts;
    std::vector<const Step*> byRow(size_t(m_shown.count()), nullptr);
    for (const Step& step : m_steps) {
        if (step.type == Step::Type::Insert)
            inserts.push_back(&step);
        else
            byRow[size_t(step.position)] = &step;
    }
    std::stable_sort(inserts.begin(), inserts.end(),
                     [](const Step* a, const Step* b) { return a->order < b->order; });
    RowList out = RowList::EmptySharing(m_shown);
    out.reserve(m_shown.count() + int(inserts.size()));
    size_t next = 0;
    // Puts in the rows whose old position the output has reached: with A and C shown and B due at
    // 1, A goes out first, then 1 <= 1 lets B in before C.
    const auto putInserts = [&](bool all) {
        while (next < inserts.size() && (all || inserts[next]->order <= out.count()))
            inserts[next++]->row.appendTo(out);
    };
    for (int j = 0; j < m_shown.count(); ++j) {
        putInserts(false);
        const Step* step = byRow[size_t(j)];
        if (!step)
            out.appendFrom(m_shown, j);
        else if (step->type == Step::Type::Replace)
            step->row.appendTo(out);
    }
    // Rows whose old position lies beyond the new list's length go at the end.
    putInserts(true);
    return out;
}

void Undo::applyTo(RowListModel& model) const
{
    if (m_whole || m_steps.size() != 1) {
        if (possible())
            model.setRows(applied());
        return;
    }
    const Step& step = m_steps.front();
    switch (step.type) {
    case Step::Type::Replace:
        // replaceSelected takes no position, so the row has to be selected first.
        model.select(step.position);
        model.replaceSelected(step.row.text());
        model.select(step.position);
        return;
    case Step::Type::Insert:
        model.insert(step.position, step.row.text());
        model.select(step.position);
        return;
    case Step::Type::Remove:
        model.removeAt(step.position);
        return;
    }
}

} // namespace History
