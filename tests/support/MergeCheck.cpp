/*
 * Judges a merge by working out, seat by seat, what the result should hold. Violation turns base,
 * mine, theirs and the merged rows into a Side each, which brings the rows to their saved form and
 * files them under a name and an occurrence number. It then checks name counts, contests, single
 * seats, order, a repeated save and unchanged sides in turn, and returns the first breach as text.
 * Describe writes out the same lists for the failure message.
 */
#include "MergeCheck.h"

#include "core/files/Cp1252.h"
#include "core/rows/Rows.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

using Seat = QPair<QString, int>;

// Everything up to 0x20 counts as blank, control characters included: "AB \t" has size 4 and comes
// back as "AB". Leading blanks stay.
QString trimmedEnd(const QString& row)
{
    qsizetype end = row.size();
    while (end > 0 && row.at(end - 1).unicode() <= 0x20)
        --end;
    return row.left(end);
}

// What a row is once saved and loaded: code-page text without trailing blanks.
QString saved(const QString& row)
{
    // A difference that saving would erase must not count as a change, so rows make this trip
    // before they are compared.
    return trimmedEnd(Cp1252::Decode(Cp1252::Encode(row)));
}

// A list as the check sees it: saved rows, their seat names, how often each
// name stands, and the row of each seat.
struct Side {
    QStringList rows;
    QStringList names;
    QHash<QString, int> counts;
    QHash<Seat, QString> seats;

    Side(const QStringList& list, RowMerge::Identity identity)
    {
        for (const QString& row : list) {
            rows.append(saved(row));
            names.append(MergeCheck::SeatName(rows.last(), identity));
            // The count is read before it is raised, so rows named A, B, A give the seats (A,0),
            // (B,0) and (A,1).
            seats.insert({names.last(), counts[names.last()]++}, rows.last());
        }
    }
    int count(const QString& name) const { return counts.value(name); }
    std::optional<QString> at(const Seat& seat) const
    {
        const auto found = seats.find(seat);
        return found == seats.end() ? std::nullopt : std::optional<QString>(*found);
    }
};

QString show(const std::optional<QString>& row)
{
    return row ? QStringLiteral("[%1]").arg(*row) : QStringLiteral("(none)");
}

} // namespace

namespace MergeCheck {

QString SeatName(const QString& row, RowMerge::Identity identity)
{
    // Without SeatField the whole row is the name, so an edited row counts as one seat deleted and
    // another added.
    return Rows::Trim(identity == RowMerge::Identity::SeatField ? row.left(Rows::SeatWidth) : row);
}

QString Violation(const QStringList& base, const QStringList& mine, const QStringList& theirs,
                  RowMerge::Identity identity, const RowMerge::Result& result)
{
    const QStringList merged = result.rows.toStrings();
    const Side b(base, identity), m(mine, identity), t(theirs, identity), r(merged, identity);
    // A name found on neither side has a maximum of 0, so the seat loop below need not look for
    // seats that stand only in the result.
    for (auto it = r.counts.begin(); it != r.counts.end(); ++it)
        if (it.value() > std::max(m.count(it.key()), t.count(it.key())))
            return QStringLiteral("seat [%1] stands %2 times, %3 here and %4 there")
                .arg(it.key())
                .arg(it.value())
                .arg(m.count(it.key()))
                .arg(t.count(it.key()));

    QSet<QString> contestedNames;
    for (const RowMerge::Contest& c : result.contested) {
        if (c.mineDeleted && c.theirsDeleted)
            return QStringLiteral("a contest of two deletions");
        // A deleted side has no row to take a name from, so the other side gives it.
        contestedNames.insert(SeatName(saved(c.mineDeleted ? c.theirs : c.mine), identity));
    }

    QSet<Seat> all;
    for (const Side* side : {&b, &m, &t})
        for (auto it = side->seats.begin(); it != side->seats.end(); ++it)
            all.insert(it.key());
    for (const Seat& seat : all) {
        const QString& name = seat.first;
        // Deleting one of several equal names renumbers the rest, so no single row can be expected
        // for such a seat; these names are left to the other checks.
        if (b.count(name) > 1 || m.count(name) > 1 || t.count(name) > 1)
            continue;
        const std::optional<QString> vb = b.at(seat), vm = m.at(seat), vt = t.at(seat), vr = r.at(seat);
        const bool mineChanged = vm != vb;
        const bool theirsChanged = vt != vb;
        const bool clash = mineChanged && theirsChanged && vm != vt;
        std::optional<QString> expected = vb;
        // Say base has X. Mine Y and theirs X expects Y; mine X and theirs deleted expects no row;
        // mine Y and theirs Z is a clash and expects Z. The same edit on both sides is no clash,
        // and theirs then equals mine.
        if (clash || theirsChanged)
            expected = vt;
        else if (mineChanged)
            expected = vm;
        if (vr != expected)
            return QStringLiteral("seat [%1]: %2 where %3 belongs").arg(name, show(vr), show(expected));
        if (clash != contestedNames.contains(name))
            return QStringLiteral("seat [%1] %2").arg(name, clash ? QStringLiteral("changed differently on both "
                                                                                 "sides but not contested")
                                                                  : QStringLiteral("contested for nothing"));
    }

    // A seat keeps the place it has on disk; mine's seats moved (deleted and
    // added again) stay where they were, so lists are compared as sets of rows.
    const auto alike = [](QStringList x, QStringList y) {
        x.sort();
        y.sort();
        return x == y;
    };
    // Only names standing once in both lists are kept, so added and deleted seats cannot upset the
    // comparison: theirs A, B, C and a result A, D, C both reduce to A, C.
    const auto order = [&](const Side& side) {
        QStringList names;
        for (const QString& name : side.names)
            if (r.count(name) == 1 && t.count(name) == 1)
                names.append(name);
        return names;
    };
    if (order(t) != order(r))
        return QStringLiteral("seats found on both lists stand in another order than on disk");

    // With theirs as base and as disk alike, only the merged list holds changes, so nothing is
    // left to clash with.
    RowList theirList(theirs);
    const RowMerge::Result again = RowMerge::Merge(theirList, result.rows, theirList, identity);
    if (!again.contested.isEmpty() || !alike(Side(again.rows.toStrings(), identity).rows, r.rows))
        return QStringLiteral("saving the merged list again does not write it as it is");

    // Unchanged, seat by seat: the rows of each name the same, in the same order.
    const auto unchanged = [](const Side& x, const Side& y) { return x.seats == y.seats; };
    if (unchanged(t, b) && result.contested.isEmpty() && !alike(r.rows, m.rows))
        return QStringLiteral("nothing changed there, yet the result is not this side's list");
    if (unchanged(m, b) && !alike(r.rows, t.rows))
        return QStringLiteral("nothing changed here, yet the result is not the other side's list");
    return {};
}

QString Describe(const QStringList& base, const QStringList& mine, const QStringList& theirs,
                 const RowMerge::Result& result)
{
    const auto lines = [](const QString& title, const QStringList& rows) {
        QString text = title + QLatin1Char('\n');
        for (const QString& row : rows)
            text += QStringLiteral("  [%1]\n").arg(trimmedEnd(row));
        return text;
    };
    QString text = lines(QStringLiteral("base"), base) + lines(QStringLiteral("mine"), mine) +
                   lines(QStringLiteral("theirs"), theirs) +
                   lines(QStringLiteral("merged"), result.rows.toStrings());
    // A deleted side shows as [-], a row that is merely empty as [].
    for (const RowMerge::Contest& c : result.contested)
        text += QStringLiteral("contest at %1: [%2] / [%3]\n")
                    .arg(c.position)
                    .arg(c.mineDeleted ? QStringLiteral("-") : trimmedEnd(c.mine),
                         c.theirsDeleted ? QStringLiteral("-") : trimmedEnd(c.theirs));
    return text;
}

} // namespace MergeCheck
