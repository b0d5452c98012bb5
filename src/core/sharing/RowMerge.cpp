/*
 * Works out what changed between a loaded list and the edited one, and merges that with a third
 * version. When both versions only rewrote rows in place, Merge compares the three lists position
 * by position; otherwise Diff gathers the changes and Apply replays them on theirs. Diff itself
 * goes by position where it can and by seat name where rows were added, removed or renamed, and
 * both ways end in collect(), which records each touched seat with its neighbours. The comparison
 * and pairing helpers in Detail decide throughout what counts as the same row.
 */
#include "RowMerge.h"

#include "core/rows/Rows.h"
#include "core/sharing/MergeDetail.h"

#include <QHash>

#include <algorithm>
#include <deque>
#include <functional>
#include <set>

namespace RowMerge::Detail {

QByteArrayView withoutTrailingBlanks(QByteArrayView row)
{
    qsizetype end = row.size();
    // The cast matters where char is signed: bytes from 0x80 up would be negative and be cut off
    // as blanks.
    while (end > 0 && static_cast<unsigned char>(row.at(end - 1)) <= 0x20)
        --end;
    return row.first(end);
}

QStringView withoutTrailingBlanks(QStringView row)
{
    qsizetype end = row.size();
    while (end > 0 && row.at(end - 1).unicode() <= 0x20)
        --end;
    return row.left(end);
}

// Rows never begin with a blank, but a built row ends with padding that the
// file loses; both forms are one row. Rows are compared in their bytes, or
// in their text where one of them holds a character outside the code page.
bool same(const RowList& a, int i, const RowList& b, int j)
{
    if (a.sharesRowWith(i, b, j))
        return true;
    const RowList::Row x = a.rowAt(i);
    const RowList::Row y = b.rowAt(j);
    if (x.exact == nullptr && y.exact == nullptr)
        return withoutTrailingBlanks(x.bytes) == withoutTrailingBlanks(y.bytes);
    return withoutTrailingBlanks(a.at(i)) == withoutTrailingBlanks(b.at(j));
}

// The very same row, trailing blanks included.
bool identical(const RowList& a, int i, const RowList& b, int j)
{
    if (a.sharesRowWith(i, b, j))
        return true;
    const RowList::Row x = a.rowAt(i);
    const RowList::Row y = b.rowAt(j);
    // A row with exact text and one without differ here, even if their bytes agree.
    if (x.exact || y.exact)
        return x.exact && y.exact && *x.exact == *y.exact;
    return x.bytes == y.bytes;
}

RowMerge::Contest contest(const RowList& mine, int mineRow, const RowList& theirs, int theirRow)
{
    // A negative row number stands for a deleted row, whose text is left unset. The position is
    // for the caller to fill in.
    RowMerge::Contest c;
    c.mineDeleted = mineRow < 0;
    c.theirsDeleted = theirRow < 0;
    if (!c.mineDeleted)
        c.mine = mine.at(mineRow);
    if (!c.theirsDeleted)
        c.theirs = theirs.at(theirRow);
    return c;
}

// The content of a row as a hash key, equal where same() says equal.
QByteArray contentKey(const RowList& list, int position)
{
    const RowList::Row row = list.rowAt(position);
    if (row.exact == nullptr)
        return withoutTrailingBlanks(row.bytes).toByteArray();
    // The leading zero byte keeps the UTF-8 key of an exact row apart from a byte row's key made
    // of the same bytes.
    return QByteArray(1, '\0') + withoutTrailingBlanks(QStringView(*row.exact)).toUtf8();
}

Pairing pairRows(const RowList& xList, const std::vector<int>& xs, const RowList& yList, const std::vector<int>& ys)
{
    // Gives each x at most one y and the reverse; of holds -1 for an x left alone, and extra lists
    // the unused ys in ascending order. Equal content is matched first and the leftovers are then
    // paired in order as edited rows. Loaded A, B, C against A, C gives 0, -1, 1: B counts as
    // deleted and C keeps its own row.
    const size_t nx = xs.size();
    const size_t ny = ys.size();
    Pairing pairing;
    pairing.of.assign(nx, -1);
    // With equal counts nothing was added or removed as far as can be told, so rows pair by
    // position, however much their content differs.
    if (nx == ny) {
        std::iota(pairing.of.begin(), pairing.of.end(), 0);
        return pairing;
    }
    std::vector<char> taken(ny, 0);
    for (size_t k = 0; k < std::min(nx, ny); ++k)
        if (same(xList, xs[k], yList, ys[k])) {
            pairing.of[k] = int(k);
            taken[k] = 1;
        }
    // Small seats are compared pair by pair; 7 by 9 rows make 63 and stay here, 8 by 9 make 72 and
    // go through the hash. Both ways give an x the first free y of equal content.
    if (nx * ny <= 64) {
        for (size_t x = 0; x < nx; ++x)
            for (size_t y = 0; y < ny && pairing.of[x] < 0; ++y)
                if (!taken[y] && same(xList, xs[x], yList, ys[y])) {
                    pairing.of[x] = int(y);
                    taken[y] = 1;
                }
    } else {
        // Rows of equal content queue up in order, so duplicates are handed out one at a time,
        // lowest first.
        QHash<QByteArray, std::deque<int>> waiting;
        for (size_t y = 0; y < ny; ++y)
            if (!taken[y])
                waiting[contentKey(yList, ys[y])].push_back(int(y));
        for (size_t x = 0; x < nx; ++x) {
            if (pairing.of[x] >= 0)
                continue;
            const auto found = waiting.find(contentKey(xList, xs[x]));
            if (found == waiting.end() || found->empty())
                continue;
            pairing.of[x] = found->front();
            taken[size_t(found->front())] = 1;
            found->pop_front();
        }
    }
    // What is left has no equal partner. y only moves forward, so these pairs keep their order,
    // and once the ys run out the remaining xs stay at -1.
    size_t y = 0;
    for (size_t x = 0; x < nx; ++x) {
        if (pairing.of[x] >= 0)
            continue;
        while (y < ny && taken[y])
            ++y;
        if (y == ny)
            break;
        pairing.of[x] = int(y);
        taken[y] = 1;
    }
    for (size_t k = 0; k < ny; ++k)
        if (!taken[k])
            pairing.extra.push_back(int(k));
    return pairing;
}

} // namespace RowMerge::Detail

namespace {

using namespace RowMerge::Detail;
using RowMerge::Changes;
using RowMerge::Identity;
using RowMerge::Index;
using RowMerge::Key;

// Rows that name the same seat at each position: all that changed was
// written in place (bookings, cancellations), so positions are identities.
bool rewrittenInPlace(const RowList& base, const RowList& other, Identity identity)
{
    if (other.count() != base.count())
        return false;
    if (other.sharesSourceWith(base))
        return true;
    std::vector<QByteArray> owned;
    for (int i = 0; i < base.count(); ++i) {
        if (same(base, i, other, i))
            continue;
        // With whole rows as identity, any difference in content is already a different row, so it
        // cannot be a rewrite in place.
        if (identity == Identity::WholeRow ||
            seatOf(base.rowAt(i), identity, owned) != seatOf(other.rowAt(i), identity, owned))
            return false;
        owned.clear();
    }
    return true;
}

// The everyday case, row by row by position, without looking up a seat.
RowMerge::Result mergeInPlace(const RowList& base, const RowList& mine, const RowList& theirs)
{
    // Built on the other workstation's list, which shares its rows with the
    // file just read: only rows taken from this screen are copied.
    RowMerge::Result result;
    // Relies on the three lists having equal counts and matching seats at each position, which
    // Merge checks first.
    result.rows = theirs;
    result.rows.select(-1);
    for (int i = 0; i < base.count(); ++i) {
        // Mine is written where theirs left the loaded row alone, or where both agree and differ
        // in trailing blanks at most. Identical rows are skipped so that they stay shared.
        if (same(theirs, i, base, i) || same(mine, i, theirs, i)) {
            if (!identical(mine, i, theirs, i))
                result.rows.setFrom(i, mine, i);
        } else if (!same(mine, i, base, i)) {
            // Both sides changed the row differently: from A, mine A1 and theirs A2 give a
            // contest, and A2 stays in the result. Where mine still equals the base, theirs simply
            // stands.
            RowMerge::Contest c = contest(mine, i, theirs, i);
            c.position = i;
            result.contested.append(c);
        }
    }
    return result;
}

int changedRows(const Pairing& pairing, const RowList& xList, const std::vector<int>& xs, const RowList& yList,
                const std::vector<int>& ys)
{
    // Counts added, deleted and edited rows alike. Loaded A, B, C against shown A, C makes 1, for
    // the unpaired B.
    int changed = int(pairing.extra.size());
    for (size_t x = 0; x < xs.size(); ++x)
        changed += pairing.of[x] < 0 || !same(xList, xs[x], yList, ys[size_t(pairing.of[x])]) ? 1 : 0;
    return changed;
}

// One seat name whose rows differ: its rows on both sides, and how they pair.
struct Touched {
    // A view into data owned elsewhere, which must live until collect() copies the name.
    QByteArrayView seat;
    std::vector<int> base;
    std::vector<int> mine;
    Pairing pairing;
};

// nextLoaded(j): the base row that followed the last loaded row before row
// j of mine. Added rows go back before it: rows another workstation added
// in that gap come first.
Changes collect(const RowList& base, const RowList& mine, Identity identity, const Index::Data& b,
                const Index::Data& m, std::vector<Touched>& touched, const std::function<int(int)>& nextLoaded)
{
    Changes changes(identity);
    for (const Touched& t : touched) {
        std::vector<Changes::Source> loaded;
        for (const int i : t.base)
            loaded.push_back({i, b.keyAt(i - 1), b.keyAt(i + 1)});
        std::vector<Changes::Source> shown;
        // The two keys use different numberings: follows counts in mine, so that it can name
        // another added row, while precedes counts in the base, so that it can name a loaded row
        // deleted since.
        for (const int j : t.mine)
            shown.push_back({j, m.keyAt(j - 1), b.keyAt(nextLoaded(j))});
        changes.addSeat(t.seat.toByteArray(), base, loaded, mine, shown,
                        changedRows(t.pairing, base, t.base, mine, t.mine));
    }
    return changes;
}

// Bookings and cancellations only: the changed rows are found by position,
// and only their seats (and their neighbours', which place them) are looked
// up: in the index given, or in one made of those seats alone.
Changes diffInPlace(const RowList& base, const RowList& mine, Identity identity, const std::vector<int>& changed,
                    const Index::Data* given)
{
    if (changed.empty())
        return Changes(identity);
    std::shared_ptr<const Index::Data> made;
    if (!given) {
        std::vector<QByteArray> owned;
        SeatSet seats;
        // Clamped at both ends: in a list of ten rows, a change at 0 looks up rows 0 and 1, one at
        // 9 rows 8 and 9.
        for (const int i : changed)
            for (int k = std::max(0, i - 1); k <= std::min(base.count() - 1, i + 1); ++k)
                seats.insert(seatOf(base.rowAt(k), identity, owned));
        made = makeIndex(base, identity, &seats);
    }
    const Index::Data& b = given ? *given : *made;
    std::vector<Touched> touched;
    std::set<int> seen;
    for (const int i : changed) {
        const QByteArrayView seat = b.seatAt(i);
        // The seat's first row identifies it, so a seat with several changed rows is collected
        // once, with all its rows.
        const int first = b.find(seat, 0);
        if (!seen.insert(first).second)
            continue;
        Touched t;
        t.seat = seat;
        t.base = rowsOf(b, seat);
        t.mine = t.base; // rewritten in place
        t.pairing = pairRows(base, t.base, mine, t.mine);
        touched.push_back(std::move(t));
    }
    // Ordering by first loaded row makes the outcome independent of the order in which the changed
    // positions were given.
    std::sort(touched.begin(), touched.end(),
              [](const Touched& x, const Touched& y) { return x.base.front() < y.base.front(); });
    // Rows keep their places: every row of mine stands for the base row there.
    return collect(base, mine, identity, b, b, touched, [](int j) { return j; });
}

Changes diffBySeat(const RowList& base, const RowList& mine, Identity identity, const Index::Data* given)
{
    std::shared_ptr<const Index::Data> made = given ? nullptr : makeIndex(base, identity);
    const Index::Data* b = given ? given : made.get();
    const std::shared_ptr<const Index::Data> m = makeIndex(mine, identity);
    // For each row of mine, the loaded row it stands for, or -1 if it was added.
    std::vector<int> loadedOfMine(size_t(mine.count()), -1);
    std::vector<Touched> touched;
    const auto visit = [&](QByteArrayView seat) {
        Touched t;
        t.seat = seat;
        t.base = rowsOf(*b, seat);
        t.mine = rowsOf(*m, seat);
        bool alike = t.base.size() == t.mine.size();
        for (size_t k = 0; alike && k < t.base.size(); ++k)
            alike = same(base, t.base[k], mine, t.mine[k]);
        // An unchanged seat is not recorded, but its rows must still be mapped, because the added
        // rows around it are placed by them.
        if (alike) {
            for (size_t k = 0; k < t.base.size(); ++k)
                loadedOfMine[size_t(t.mine[k])] = t.base[k];
            return;
        }
        t.pairing = pairRows(base, t.base, mine, t.mine);
        for (size_t x = 0; x < t.base.size(); ++x)
            if (t.pairing.of[x] >= 0)
                loadedOfMine[size_t(t.mine[size_t(t.pairing.of[x])])] = t.base[x];
        touched.push_back(std::move(t));
    };
    // Stopping at the first occurrence visits each seat once, in base order; the second loop adds
    // the seats that only mine has.
    for (int i = 0; i < base.count(); ++i)
        if (b->occurrenceAt(i) == 0)
            visit(b->seatAt(i));
    for (int j = 0; j < mine.count(); ++j)
        if (m->occurrenceAt(j) == 0 && b->count(m->seatAt(j)) == 0)
            visit(m->seatAt(j));
    std::vector<int> nextLoaded(size_t(mine.count()), -1);
    for (int j = 0, last = -1; j < mine.count(); ++j) {
        // Read before last moves on, so it reflects the rows above j only. For base A, B and mine
        // A, X, B the values are 0, 1, 1, and X goes back before B. Behind the last loaded row it
        // equals the base count.
        nextLoaded[size_t(j)] = last + 1;
        if (loadedOfMine[size_t(j)] >= 0)
            last = loadedOfMine[size_t(j)];
    }
    return collect(base, mine, identity, *b, *m, touched, [&nextLoaded](int j) { return nextLoaded[size_t(j)]; });
}

} // namespace

namespace RowMerge {

void Changes::addSeat(const QByteArray& name, const RowList& base, const std::vector<Source>& loaded,
                      const RowList& mine, const std::vector<Source>& shown, int changed)
{
    Seat seat;
    seat.name = name;
    // Copies the row into the changes' own list, so they do not depend on base or mine afterwards.
    // The number is read before appending and is therefore the copy's place in that list, while
    // position keeps the place in the source.
    const auto take = [this](const RowList& list, const Source& source) {
        Row row;
        row.row = m_rows.count();
        row.position = source.position;
        row.follows = source.follows;
        row.precedes = source.precedes;
        m_rows.appendFrom(list, source.position);
        return row;
    };
    for (const Source& source : loaded)
        seat.loaded.push_back(take(base, source));
    for (const Source& source : shown)
        seat.shown.push_back(take(mine, source));
    m_seats.push_back(std::move(seat));
    m_count += changed;
}

// Returns the number to use as Row::row when a seat is assembled by hand. Where exact text is
// given, the bytes are ignored.
int Changes::addRow(QByteArrayView bytes, const QString* exact)
{
    const int row = m_rows.count();
    if (exact)
        m_rows.append(*exact);
    else
        m_rows.appendBytes(bytes);
    return row;
}

// Takes a finished seat; its row numbers must already refer to rows of this object, because Apply
// reads them from there without a check here.
void Changes::addSeat(Seat seat, int changed)
{
    m_seats.push_back(std::move(seat));
    m_count += changed;
}

Changes DiffInPlace(const RowList& base, const RowList& mine, Identity identity, const std::vector<int>& positions,
                    const Index& baseIndex)
{
    // The positions are taken on trust: mine must have the base's rows in the same places under
    // the same seats. A position whose row is in fact unchanged still records its seat, with
    // nothing added to the count.
    return diffInPlace(base, mine, identity, positions, &baseIndex.data());
}

Changes Diff(const RowList& base, const RowList& mine, Identity identity, const Index* baseIndex)
{
    if (mine.sharesSourceWith(base))
        return Changes(identity);
    const Index::Data* given = baseIndex ? &baseIndex->data() : nullptr;
    std::vector<int> changed;
    // When mine knows which rows were rewritten since base, only those are compared. Rows written
    // back with the same content, or differing in trailing blanks alone, are left out.
    if (const std::optional<std::vector<int>> rewritten = mine.rewrittenFrom(base)) {
        for (const int i : *rewritten)
            if (!same(base, i, mine, i))
                changed.push_back(i);
        // A rewrite that renames a seat moves it among the seats.
        bool renamed = false;
        std::vector<QByteArray> owned;
        for (const int i : changed)
            renamed = renamed || (identity == Identity::WholeRow ||
                                  seatOf(base.rowAt(i), identity, owned) != seatOf(mine.rowAt(i), identity, owned));
        if (!renamed)
            return diffInPlace(base, mine, identity, changed, given);
        return diffBySeat(base, mine, identity, given);
    }
    // Without such a record the whole list is checked. Renamed seats fail this test, so no
    // separate check is needed before going by position.
    if (rewrittenInPlace(base, mine, identity)) {
        for (int i = 0; i < base.count(); ++i)
            if (!same(base, i, mine, i))
                changed.push_back(i);
        return diffInPlace(base, mine, identity, changed, given);
    }
    return diffBySeat(base, mine, identity, given);
}

Result Merge(const RowList& base, const RowList& mine, const RowList& theirs, Identity identity)
{
    if (rewrittenInPlace(base, mine, identity) && rewrittenInPlace(base, theirs, identity))
        return mergeInPlace(base, mine, theirs);
    // Apply needs no base, since the changes carry the loaded rows of each touched seat.
    return Apply(Diff(base, mine, identity), theirs);
}

bool SameRow(const RowList& a, int i, const RowList& b, int j)
{
    return same(a, i, b, j);
}

} // namespace RowMerge
