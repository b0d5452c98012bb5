/*
 * Judges a merge of two edited lists by building its own answer and comparing. Align pairs each
 * side's rows with the base rows, Model turns the two alignments into the rows and contests to
 * expect, and Violation runs checks in turn and returns the text of the first that fails.
 * Comparisons use rows as they read after saving, while Alignment holds plain indexes, which fit
 * the raw and the saved lists alike because savedAll gives one row for each row.
 */
#include "MergeCheck.h"

#include "core/files/Cp1252.h"
#include "core/rows/Rows.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

using RowMerge::Identity;

// Cuts every trailing character up to 0x20, so tabs and control characters go as well as spaces,
// and a row of blanks becomes empty. Leading blanks stay.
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
    return trimmedEnd(Cp1252::Decode(Cp1252::Encode(row)));
}

// One row out for each row in, in order, even when a row turns empty: indexes from an Alignment
// depend on this.
QStringList savedAll(const QStringList& rows)
{
    QStringList out;
    for (const QString& row : rows)
        out.append(saved(row));
    return out;
}

// Empty for a row that is not booked, which callers read as nobody.
QString personOf(const QString& row)
{
    return Rows::IsBooked(row) ? Rows::SplitBookingRow(row).person : QString();
}

// --- the model's alignment -------------------------------------------------

struct Range {
    // Half-open on both sides: bHi and sHi are one past the last row, so equal bounds mean no
    // rows.
    int bLo, bHi, sLo, sHi;
};

// Fills an Alignment whose entries are already -1, writing only the pairs it finds. Ranges still
// to be worked never include a row already paired, so no row is paired twice.
class Aligner {
public:
    Aligner(const QStringList& base, const QStringList& side, Identity identity, MergeCheck::Alignment& out)
        : m_base(savedAll(base)), m_side(savedAll(side)), m_identity(identity), m_out(out)
    {
    }

    void run()
    {
        // Three tiers, each given only what the one before left: equal rows, equal seat names,
        // then place or likeness. The leftover ranges come back in no set order, which is harmless
        // because they do not overlap.
        const qsizetype n = m_base.size();
        const auto byRow = [](const QString& row) { return row; };
        const auto bySeat = [this](const QString& row) { return seat(row); };
        QList<Range> left = pass(byRow, {{0, int(n), 0, int(m_side.size())}}, true);
        left = pass(bySeat, left, false);
        for (const Range& r : left)
            inPlace(r);
    }

private:
    QString seat(const QString& row) const { return MergeCheck::SeatName(row, m_identity); }

    // As many rows on each side stand for each other in order; otherwise the
    // most alike pairs stand, order kept (the heaviest common run: two names
    // sharing a start of at least half the shorter weigh its length, one
    // person booked on both much more).
    void inPlace(const Range& r)
    {
        // Neither count is zero here, since pass leaves only ranges with rows on both sides.
        const int p = r.bHi - r.bLo, q = r.sHi - r.sLo;
        // Equal counts are paired by position without looking at the text: two base rows from 3
        // and two side rows from 5 give 3-5 and 4-6.
        if (p == q) {
            for (int k = 0; k < p; ++k)
                pair(r.bLo + k, r.sLo + k);
            return;
        }
        // Bounds the table: 65 rows against 64 make 4160 cells, so the range is left unpaired, and
        // its rows then count as deleted and added.
        if (p * q > 4096)
            return;
        const auto alike = [&](int i, int j) {
            const QString a = seat(m_base[i]), b = seat(m_side[j]);
            int w = 0;
            while (w < a.size() && w < b.size() && a[w] == b[w])
                ++w;
            // "A12" and "A1B4" share 2 characters of the shorter 3, and 4 is not below 3, so they
            // weigh 2. Sharing 1 of 3 gives 2 below 3, hence 0.
            if (w == 0 || 2 * w < std::min(a.size(), b.size()))
                w = 0;
            // Added after the half rule, so one person on both rows counts even where the names
            // share nothing. A seat name is at most 50 characters, so 1000 outweighs what any
            // single shared start can give.
            if (m_identity == Identity::SeatField && Rows::IsBooked(m_base[i]) &&
                Rows::SplitBookingRow(m_base[i]).person == Rows::SplitBookingRow(m_side[j]).person)
                w += 1000;
            return w;
        };
        // score[i][j] is the greatest weight reachable with the first i base rows and first j side
        // rows. Row 0 and column 0 stay zero for an empty part.
        QList<QList<int>> score(p + 1, QList<int>(q + 1, 0));
        for (int i = 1; i <= p; ++i)
            for (int j = 1; j <= q; ++j) {
                const int w = alike(r.bLo + i - 1, r.sLo + j - 1);
                score[i][j] =
                    std::max({score[i - 1][j], score[i][j - 1], w > 0 ? score[i - 1][j - 1] + w : 0});
            }
        // Walks back from the full table, pairing wherever the pair accounts for the score. Base
        // "A12" against "B7", "A1B" scores 0 then 2, so the walk starts at the second side row,
        // finds weight 2 over 0, and pairs those.
        for (int i = p, j = q; i > 0 && j > 0;) {
            const int w = alike(r.bLo + i - 1, r.sLo + j - 1);
            if (w > 0 && score[i][j] == score[i - 1][j - 1] + w) {
                pair(r.bLo + i - 1, r.sLo + j - 1);
                --i;
                --j;
            } else if (score[i][j] == score[i - 1][j]) {
                // On a tie the base row is dropped before the side row. The order of these tests
                // settles which of several equally heavy runs is taken.
                --i;
            } else {
                --j;
            }
        }
    }

    // Writes both directions together, so sideOf and baseOf stay inverse to each other.
    void pair(int i, int j)
    {
        m_out.sideOf[i] = j;
        m_out.baseOf[j] = i;
    }

    // Works through a stack of ranges: pairs equal rows at both ends, anchors on keys unique to
    // the range, and puts the gaps between anchors back. Returns the ranges that have rows on both
    // sides but no anchor. It ends because every anchor takes a row out of each side.
    QList<Range> pass(const std::function<QString(const QString&)>& key, QList<Range> todo, bool byRow)
    {
        QList<Range> left;
        while (!todo.isEmpty()) {
            Range r = todo.takeLast();
            // The ends are matched before uniqueness is asked for, so repeated rows at the start
            // or end pair by position.
            while (r.bLo < r.bHi && r.sLo < r.sHi && key(m_base[r.bLo]) == key(m_side[r.sLo]))
                pair(r.bLo++, r.sLo++);
            while (r.bLo < r.bHi && r.sLo < r.sHi && key(m_base[r.bHi - 1]) == key(m_side[r.sHi - 1]))
                pair(--r.bHi, --r.sHi);
            // With one side used up, the rows remaining on the other keep their -1.
            if (r.bLo == r.bHi || r.sLo == r.sHi)
                continue;
            // Counted within this range only, so a key that stands twice in the list can be unique
            // once the range is split.
            QHash<QString, int> inBase, inSide;
            QHash<QString, int> sideAt;
            for (int i = r.bLo; i < r.bHi; ++i)
                ++inBase[key(m_base[i])];
            for (int j = r.sLo; j < r.sHi; ++j) {
                ++inSide[key(m_side[j])];
                // Keeps the last place of a repeated key; it is read only where the count is 1.
                sideAt[key(m_side[j])] = j;
            }
            // By row, a free row of a name standing more than once in either
            // part is any row of that name, and anchors nothing.
            QHash<QString, int> seatsInBase, seatsInSide;
            for (int i = r.bLo; i < r.bHi; ++i)
                ++seatsInBase[seat(m_base[i])];
            for (int j = r.sLo; j < r.sHi; ++j)
                ++seatsInSide[seat(m_side[j])];
            // A free "A12" beside a booked "A12" is unique as a row, yet its seat name counts 2,
            // so it gives no anchor in the row tier. A booked row is told apart by its booking and
            // may anchor. For the seat list no row counts as booked.
            const auto interchangeable = [&](const QString& row) {
                const bool booked = m_identity == Identity::SeatField && Rows::IsBooked(row);
                return byRow && !booked && (seatsInBase[seat(row)] > 1 || seatsInSide.value(seat(row)) > 1);
            };
            QList<QPair<int, int>> found;
            // Gathered in ascending base order, so agreeing has only the side indexes left to put
            // in order.
            for (int i = r.bLo; i < r.bHi; ++i)
                if (inBase[key(m_base[i])] == 1 && inSide.value(key(m_base[i])) == 1 &&
                    !interchangeable(m_base[i]))
                    found.append({i, sideAt[key(m_base[i])]});
            const QList<QPair<int, int>> anchors = agreeing(found);
            if (anchors.isEmpty()) {
                left.append(r);
                continue;
            }
            // Base 0 to 5 and side 0 to 4 with the anchor 2-1 leave the gaps {0, 2, 0, 1} and {3,
            // 5, 2, 4}. A gap empty on one side is dropped when it is taken up.
            int b = r.bLo, s = r.sLo;
            for (const auto& [i, j] : anchors) {
                todo.append({b, i, s, j});
                pair(i, j);
                b = i + 1;
                s = j + 1;
            }
            todo.append({b, r.bHi, s, r.sHi});
        }
        return left;
    }

    // The longest run whose order agrees, chosen as patience sorting does:
    // each pair on the first pile whose top stands after it, linked to the
    // top of the pile before; the run read back from the last pile's top.
    static QList<QPair<int, int>> agreeing(const QList<QPair<int, int>>& found)
    {
        // Holds indexes into found, not side rows. Side rows 3, 1, 2 go so: 3 opens a pile, 1
        // replaces it, 2 opens a second pile linked to 1, and reading back gives 1, 2.
        QList<int> tops;
        QList<int> previous(found.size(), -1);
        for (int k = 0; k < int(found.size()); ++k) {
            int pile = 0;
            while (pile < int(tops.size()) && found[tops[pile]].second < found[k].second)
                ++pile;
            previous[k] = pile == 0 ? -1 : tops[pile - 1];
            if (pile == int(tops.size()))
                tops.append(k);
            else
                tops[pile] = k;
        }
        QList<QPair<int, int>> run;
        for (int k = tops.isEmpty() ? -1 : tops.last(); k >= 0; k = previous[k])
            run.prepend(found[k]);
        return run;
    }

    QStringList m_base;
    QStringList m_side;
    Identity m_identity;
    MergeCheck::Alignment& m_out;
};

// --- the model's merge -------------------------------------------------------

struct Expected {
    QStringList rows;                                                      // as saved, in no particular order
    QList<QPair<std::optional<QString>, std::optional<QString>>> contests; // mine, theirs; nothing: deleted
};

// Works out the merge starting from their list, and applying to it what my side changed. The
// members gather state as it goes, so one object serves one run.
class Model {
public:
    Model(const QStringList& base, const QStringList& mine, const QStringList& theirs, Identity identity)
        : b(savedAll(base)), m(savedAll(mine)), t(savedAll(theirs)), identity(identity),
          am(MergeCheck::Align(base, mine, identity)), at(MergeCheck::Align(base, theirs, identity))
    {
        // Base rows that still have a row in their list, in ascending order; newRowsAt relies on
        // that order.
        for (int i = 0; i < int(b.size()); ++i)
            if (at.sideOf[i] >= 0)
                aligned.append(i);
        // absorbed marks a row of theirs that already answers for one of mine, kept whether a row
        // of theirs stays, and content what it will read.
        absorbed.fill(false, t.size());
        kept.fill(true, t.size());
        content = t;
    }

    // Base rows must all be decided before added rows are placed: decide fills withheld and
    // absorbed, which add reads.
    Expected run()
    {
        // A base row that mine left alone needs no decision, since their version, changed or
        // deleted, is already in the starting list.
        for (int i = 0; i < int(b.size()); ++i) {
            const int j = am.sideOf[i];
            if (j < 0 || m[j] != b[i])
                decide(i, j < 0 ? std::nullopt : std::optional<QString>(m[j]));
        }
        // An added row is placed by the nearest aligned rows around it. With base A, B and mine A,
        // X, B, the row X gets 0 before and 1 after; -1 stands for none.
        int lastAligned = -1;
        for (int j = 0; j < int(m.size()); ++j) {
            if (am.baseOf[j] >= 0) {
                lastAligned = am.baseOf[j];
                continue;
            }
            int next = -1;
            for (int k = j + 1; k < int(m.size()) && next < 0; ++k)
                next = am.baseOf[k];
            add(lastAligned, next, m[j]);
        }
        // A contested row stays in their version, or stays away if they deleted it; my version
        // appears only in the contest.
        Expected expected;
        for (int k = 0; k < int(t.size()); ++k)
            if (kept[k])
                expected.rows.append(content[k]);
        expected.rows += placed;
        expected.contests = contests;
        return expected;
    }

private:
    bool newThere(int k) const { return at.baseOf[k] < 0 || t[k] != b[at.baseOf[k]]; }

    // Rows that theirs added or changed around the base rows from x up to, but not including, y.
    // The aligned rows just outside, x - 1 and y, are looked at too, so a neighbour changed into
    // the wanted row is found. Where the nearest aligned row lies further off, the search begins
    // or ends one row inside it.
    QList<int> newRowsAt(int x, int y) const
    {
        const int n = int(b.size());
        int left = -1, right = n;
        for (const int r : aligned) {
            if (r < x)
                left = r;
            if (r >= y && right == n)
                right = r;
        }
        // For x = y = 2, with base 1 at their row 1 and base 2 at their row 4, rows 1 to 4 are
        // searched. If base 1 were gone and base 0 stood at row 0, the search would still begin at
        // 1.
        const int from = left < 0 ? 0 : at.sideOf[left] + (left == x - 1 ? 0 : 1);
        const int to = right == n ? int(t.size()) - 1 : at.sideOf[right] - (right == y ? 0 : 1);
        QList<int> found;
        for (int k = from; k <= to; ++k)
            if (newThere(k))
                found.append(k);
        return found;
    }

    // Takes a base row that mine changed, or deleted when mine is empty, and sets it against what
    // theirs did with it.
    void decide(int i, const std::optional<QString>& mine)
    {
        const int k = at.sideOf[i];
        const bool keptThere = k >= 0 && t[k] == b[i];
        const std::optional<QString> theirs = k < 0 ? std::nullopt : std::optional<QString>(t[k]);
        // My deletion holds only if theirs left the row alone. If they changed it, the row stays
        // contested and its seat name is withheld from the added rows; if they deleted it too,
        // nothing is left to do.
        if (!mine) {
            if (keptThere) {
                kept[k] = false;
            } else if (k >= 0) {
                contests.append({std::nullopt, theirs});
                withheld.insert(MergeCheck::SeatName(b[i], identity));
            }
            return;
        }
        if (k < 0) {
            contests.append({mine, std::nullopt});
        } else if (t[k] == *mine) {
            content[k] = *mine;
        } else if (!keptThere) {
            contests.append({mine, theirs});
        } else {
            // Theirs may have added the very row mine made of this one. With base A, mine B and
            // theirs A, B, changing A to B would give B twice; instead A is dropped and their B
            // stands for both.
            for (const int twin : newRowsAt(i, i + 1))
                if (!absorbed[twin] && at.baseOf[twin] < 0 && t[twin] == *mine) {
                    absorbed[twin] = true;
                    kept[k] = false;
                    return;
                }
            content[k] = *mine;
        }
    }

    // Places a row only mine has: it is dropped, matched with a new row of theirs, contested, or
    // appended.
    void add(int follows, int precedes, const QString& row)
    {
        if (withheld.contains(MergeCheck::SeatName(row, identity)))
            return;
        const int x = follows + 1;
        const int y = precedes < 0 ? int(b.size()) : precedes;
        const QList<int> there = newRowsAt(x, y);
        // Each new row of theirs answers for one of mine. If mine adds X twice and theirs once,
        // the first is matched and the second is placed, giving X twice.
        for (const int k : there)
            if (!absorbed[k] && t[k] == row) {
                absorbed[k] = true;
                return;
            }
        // Both sides added the same seat with different text: theirs stays and mine goes into the
        // contest. Rows that theirs changed from a base row are not taken, only added ones.
        if (identity == Identity::SeatField)
            for (const int k : there)
                if (!absorbed[k] && at.baseOf[k] < 0 &&
                    MergeCheck::SeatName(t[k], identity) == MergeCheck::SeatName(row, identity)) {
                    absorbed[k] = true;
                    contests.append({row, t[k]});
                    return;
                }
        placed.append(row);
    }

    QStringList b, m, t;
    Identity identity;
    MergeCheck::Alignment am, at;
    QList<int> aligned;
    QList<bool> absorbed;
    QList<bool> kept;
    QStringList content;
    QStringList placed;
    QSet<QString> withheld;
    QList<QPair<std::optional<QString>, std::optional<QString>>> contests;
};

// Also the sort key for contests in Violation; the brackets keep a row that reads "(deleted)"
// apart from a deletion.
QString show(const std::optional<QString>& row)
{
    return row ? QStringLiteral("[%1]").arg(*row) : QStringLiteral("(deleted)");
}

// Takes copies, so sorting leaves the callers' lists in order. Repeats count: A, A, B is not like
// A, B, B.
bool alike(QStringList x, QStringList y)
{
    x.sort();
    y.sort();
    return x == y;
}

} // namespace

namespace MergeCheck {

// The cut comes before the trim, so leading blanks use up part of the seat width.
QString SeatName(const QString& row, RowMerge::Identity identity)
{
    return Rows::Trim(identity == RowMerge::Identity::SeatField ? row.left(Rows::SeatWidth) : row);
}

// The -1 fill must come first: Aligner writes only into places that exist and leaves the unpaired
// ones alone.
Alignment Align(const QStringList& base, const QStringList& side, RowMerge::Identity identity)
{
    Alignment out;
    out.sideOf.fill(-1, base.size());
    out.baseOf.fill(-1, side.size());
    Aligner(base, side, identity, out).run();
    return out;
}

QString Violation(const QStringList& base, const QStringList& mine, const QStringList& theirs,
                  RowMerge::Identity identity, const RowMerge::Result& result)
{
    const QStringList r = savedAll(result.rows.toStrings());
    const QStringList b = savedAll(base), m = savedAll(mine), t = savedAll(theirs);
    const Alignment am = Align(base, mine, identity), at = Align(base, theirs, identity);
    const auto versionOf = [](const Alignment& a, const QStringList& side, int i) {
        return a.sideOf[i] < 0 ? std::nullopt : std::optional<QString>(side[a.sideOf[i]]);
    };

    // Untouched rows, in order.
    int next = 0;
    // The search only moves forward and steps past each match, so equal rows need one result row
    // each: base A, A untouched with a single A in the result fails at the second.
    for (int i = 0; i < int(b.size()); ++i) {
        if (versionOf(am, m, i) != b[i] || versionOf(at, t, i) != b[i])
            continue;
        while (next < int(r.size()) && r[next] != b[i])
            ++next;
        if (next == int(r.size()))
            return QStringLiteral("[%1], changed on neither side, is lost or out of its order").arg(b[i]);
        ++next;
    }

    // Nobody on more rows than the sides gave them.
    QHash<QString, int> allowed;
    // A set for each base row, so a person whom both sides have on it counts once, while two
    // different people count one each.
    for (int i = 0; i < int(b.size()); ++i) {
        QSet<QString> people;
        for (const std::optional<QString>& v : {versionOf(am, m, i), versionOf(at, t, i)})
            if (v && !personOf(*v).isEmpty())
                people.insert(personOf(*v));
        for (const QString& person : people)
            ++allowed[person];
    }
    // Added rows count for each side on its own. A person added by both may therefore stand on two
    // rows here; the model comparison below is stricter.
    for (int j = 0; j < int(m.size()); ++j)
        if (am.baseOf[j] < 0 && !personOf(m[j]).isEmpty())
            ++allowed[personOf(m[j])];
    for (int j = 0; j < int(t.size()); ++j)
        if (at.baseOf[j] < 0 && !personOf(t[j]).isEmpty())
            ++allowed[personOf(t[j])];
    QHash<QString, int> standing;
    for (const QString& row : r)
        if (!personOf(row).isEmpty())
            ++standing[personOf(row)];
    for (auto it = standing.begin(); it != standing.end(); ++it)
        if (it.value() > allowed.value(it.key()))
            return QStringLiteral("%1 stands on %2 rows, where the sides gave %3")
                .arg(it.key())
                .arg(it.value())
                .arg(allowed.value(it.key()));

    // Changed differently on both sides: contested, naming both versions.
    QList<bool> used(result.contested.size(), false);
    // The deleted flags decide first, and the text is compared as saved because a contest carries
    // its rows raw.
    const auto names = [](const RowMerge::Contest& c, const std::optional<QString>& mineRow,
                          const std::optional<QString>& theirRow) {
        return (c.mineDeleted ? !mineRow : mineRow && saved(c.mine) == *mineRow) &&
               (c.theirsDeleted ? !theirRow : theirRow && saved(c.theirs) == *theirRow);
    };
    for (int i = 0; i < int(b.size()); ++i) {
        const std::optional<QString> vm = versionOf(am, m, i), vt = versionOf(at, t, i);
        // Two deletions compare equal, both being empty, and so need no contest.
        if (vm == b[i] || vt == b[i] || vm == vt)
            continue;
        bool told = false;
        // Each contest answers for one base row, so two rows changed in the same way need two
        // contests.
        for (qsizetype k = 0; k < result.contested.size() && !told; ++k)
            if (!used[k] && names(result.contested[k], vm, vt))
                told = used[k] = true;
        if (!told)
            return QStringLiteral("[%1] became %2 here and %3 there, and nobody is told")
                .arg(b[i], show(vm), show(vt));
    }

    // What the model makes of it all.
    const Expected expected = Model(base, mine, theirs, identity).run();
    if (!alike(r, expected.rows))
        return QStringLiteral("the rows are not those the model gives:\n  [%1]")
            .arg(expected.rows.join(QStringLiteral("]\n  [")));
    QList<QPair<std::optional<QString>, std::optional<QString>>> contests;
    for (const RowMerge::Contest& c : result.contested)
        contests.append({c.mineDeleted ? std::nullopt : std::optional<QString>(saved(c.mine)),
                         c.theirsDeleted ? std::nullopt : std::optional<QString>(saved(c.theirs))});
    // Sorting both lists by their shown text makes the comparison independent of order. Contest
    // positions are not compared.
    const auto order = [](const auto& x, const auto& y) {
        return std::make_pair(show(x.first), show(x.second)) < std::make_pair(show(y.first), show(y.second));
    };
    QList<QPair<std::optional<QString>, std::optional<QString>>> wanted = expected.contests;
    std::sort(contests.begin(), contests.end(), order);
    std::sort(wanted.begin(), wanted.end(), order);
    if (contests != wanted)
        return QStringLiteral("the contests are not those the model gives (%1 of them)").arg(wanted.size());

    // With their list as both base and other side, only the result differs from the base, so every
    // change is one-sided and must come through uncontested.
    RowList theirList(theirs);
    const RowMerge::Result again = RowMerge::Merge(theirList, result.rows, theirList, identity);
    if (!again.contested.isEmpty() || !alike(savedAll(again.rows.toStrings()), r))
        return QStringLiteral("saving the merged list again does not write it as it is");

    // Here the order counts as well, unlike in the comparison with the model.
    if (t == b && result.contested.isEmpty() && r != m)
        return QStringLiteral("nothing changed there, yet the result is not this side's list");
    if (m == b && r != t)
        return QStringLiteral("nothing changed here, yet the result is not the other side's list");
    return {};
}

// Only trailing blanks are cut. Text does not pass through the code page, so a character that
// saving would alter still shows in the message.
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
    for (const RowMerge::Contest& c : result.contested)
        text += QStringLiteral("contest at %1: [%2] / [%3]\n")
                    .arg(c.position)
                    .arg(c.mineDeleted ? QStringLiteral("-") : trimmedEnd(c.mine),
                         c.theirsDeleted ? QStringLiteral("-") : trimmedEnd(c.theirs));
    return text;
}

} // namespace MergeCheck
