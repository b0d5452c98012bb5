/*
 * Resolves each list position to an entry: zero or above is a row of the shared loaded block,
 * below zero is the complement of an index into this list's side store. Reads go through entry()
 * and rowAt(); a written row is stored by addSide() and then linked by pushBack(), put() or an
 * insertion into m_entries. While the list is implicit, entries follow from the position, with
 * m_over and m_tail holding the exceptions. materialise() turns that into one entry per row before
 * a change that shifts positions. Lists that share a block compare its pointer first, which spares
 * looking at the rows.
 */
#include "RowList.h"

#include "core/files/Cp1252.h"

#include <cstring>
#include <numeric>

namespace {

// The code page's bytes of row, and whether they are the whole truth (no
// character became '?').
bool encodeExact(QStringView row, QByteArray& out)
{
    // out may already hold other rows, so lengths and positions below count from here.
    const qsizetype before = out.size();
    Cp1252::EncodeAppend(row, out);
    if (out.size() - before != row.size())
        return false; // a surrogate pair became one '?'
    // Equal sizes let both sides be compared by the same offset. A '?' is a loss only where the
    // row has another character, so "a?" is exact.
    for (qsizetype i = 0; i < row.size(); ++i)
        if (out.at(before + i) == '?' && row.at(i) != QLatin1Char('?'))
            return false;
    return true;
}

} // namespace

RowList::RowList(const QStringList& rows)
{
    setRows(rows);
}

RowList RowList::FromBytes(QByteArray bytes, std::vector<Span> index, bool fromFile)
{
    auto loaded = std::make_shared<Loaded>();
    loaded->bytes = std::move(bytes);
    loaded->index = std::move(index);
    loaded->fromFile = fromFile;
    RowList list;
    // Read while loaded still owns the block: the move on the next line leaves it null.
    list.m_count = int(loaded->index.size());
    list.m_loaded = std::move(loaded);
    return list;
}

RowList RowList::EmptySharing(const RowList& source)
{
    RowList list;
    list.m_loaded = source.m_loaded;
    // Explicit from the start, since the list is empty: in the implicit form position 0 would mean
    // loaded row 0.
    list.m_explicit = true;
    return list;
}

void RowList::reserve(int rows)
{
    // An implicit list gets no reservation, because its appended rows go to m_tail.
    if (m_explicit)
        m_entries.reserve(size_t(rows));
}

RowList::Entry RowList::entry(int position) const
{
    if (m_explicit)
        return m_entries[size_t(position)];
    // The tail counts on from the loaded rows: with 5 of them, position 6 is m_tail[1].
    const int loadedCount = m_loaded ? int(m_loaded->index.size()) : 0;
    if (position >= loadedCount)
        return m_tail[size_t(position - loadedCount)];
    if (!m_over.empty()) {
        const auto found = m_over.find(position);
        if (found != m_over.end())
            return found->second;
    }
    // An untouched loaded row is its own entry: position 7 gives 7.
    return position;
}

RowList::Row RowList::rowAt(int position) const
{
    // The result points into the block or the side store and copies nothing, so use it before this
    // list is changed.
    const Entry e = entry(position);
    if (e >= 0) {
        const Span span = m_loaded->index[size_t(e)];
        Row row{QByteArrayView(m_loaded->bytes.constData() + span.start, span.length), nullptr};
        if (!m_loaded->exact.empty()) {
            const auto found = m_loaded->exact.find(int(e));
            if (found != m_loaded->exact.end())
                row.exact = &found->second;
        }
        return row;
    }
    // Entry -1 is side row 0, and -3 is side row 2.
    const Side& side = m_side[size_t(~e)];
    return {QByteArrayView(m_sideBytes.constData() + side.start, side.length),
            side.exact < 0 ? nullptr : &m_sideExact.at(side.exact)};
}

bool RowList::sharesRowWith(int position, const RowList& other, int otherPosition) const
{
    if (!m_loaded || m_loaded != other.m_loaded)
        return false;
    // Side entries number rows of each list's own store and cannot be compared across lists. False
    // therefore does not mean that the texts differ.
    const Entry e = entry(position);
    return e >= 0 && e == other.entry(otherPosition);
}

QByteArrayView RowList::bytesAt(int position) const
{
    return rowAt(position).bytes;
}

const QString* RowList::exactAt(int position) const
{
    return rowAt(position).exact;
}

QString RowList::at(int position) const
{
    const Row row = rowAt(position);
    return row.exact ? *row.exact : Cp1252::Decode(row.bytes.data(), row.bytes.size());
}

QStringList RowList::toStrings() const
{
    QStringList rows;
    rows.reserve(m_count);
    for (int i = 0; i < m_count; ++i)
        rows.append(at(i));
    return rows;
}

RowList::Stretch RowList::stretchAt(int position, int end) const
{
    Stretch stretch;
    stretch.first = position;
    end = std::min(end, m_count);
    if (position < 0 || position >= end)
        return stretch;
    const Entry first = entry(position);
    if (first < 0)
        return stretch;
    int last = position + 1; // one past
    if (m_explicit) {
        // Entries must rise by one to be neighbours in the block: 7, 8, 9, 12 give a stretch of
        // three.
        while (last < end && m_entries[size_t(last)] == first + (last - position))
            ++last;
    } else {
        const int loadedCount = int(m_loaded->index.size());
        last = std::min(end, loadedCount);
        // The first row written over at or after position ends the stretch.
        const auto over = m_over.lower_bound(position);
        if (over != m_over.end())
            last = std::min(last, over->first);
    }
    // Rows with exact text are read alone.
    const std::map<int, QString>& exact = m_loaded->exact;
    if (!exact.empty()) {
        // exact is keyed by block row, so the distance is carried over to positions: with position
        // 3 at block row 10 and exact text at row 14, last is at most 7.
        const auto found = exact.lower_bound(int(first));
        if (found != exact.end())
            last = std::min<qint64>(last, position + (found->first - first));
    }
    // Nothing is left when the row itself has exact text, or when it is a loaded row appended to
    // the tail, where last was held to the loaded count.
    if (last <= position)
        return stretch;
    const Span* spans = m_loaded->index.data() + first;
    const int count = last - position;
    const Span& tail = spans[count - 1];
    stretch.base = spans[0].start;
    stretch.data = m_loaded->bytes.constData() + stretch.base;
    // Runs from the start of the first row to the end of the last, so line ends and blanks between
    // rows are included but not those after the last.
    stretch.size = qsizetype(tail.start) + tail.length - stretch.base;
    stretch.spans = spans;
    stretch.count = count;
    return stretch;
}

bool RowList::isSource() const
{
    // put() drops a row from m_over once its loaded bytes are back, so a list can become the
    // source again. An explicit list does not count, even if its rows happen to match.
    return m_loaded && m_loaded->fromFile && !m_explicit && m_over.empty() && m_tail.empty() &&
           m_count == int(m_loaded->index.size());
}

QByteArrayView RowList::sourceBytes() const
{
    // Returns the block's bytes even after changes; isSource() tells whether they still stand for
    // the list.
    return m_loaded ? QByteArrayView(m_loaded->bytes) : QByteArrayView();
}

bool RowList::sharesSourceWith(const RowList& other) const
{
    return isSource() && other.isSource() && m_loaded == other.m_loaded;
}

std::optional<std::vector<int>> RowList::rewrittenFrom(const RowList& base) const
{
    // Both the loaded rows with some rewritten over them: anywhere neither
    // wrote, both hold the loaded row. A list kept after a save is such a
    // base too, so the next save looks at the rows written since, not at
    // every row.
    const auto inPlace = [](const RowList& list) {
        return list.m_loaded && list.m_loaded->fromFile && !list.m_explicit && list.m_tail.empty() &&
               list.m_count == int(list.m_loaded->index.size());
    };
    if (m_loaded != base.m_loaded || !inPlace(*this) || !inPlace(base))
        return std::nullopt;
    // Merges two maps sorted by position: 2, 5 here and 5, 9 in base give 2, 5, 9. A position in
    // both is listed once, without checking whether the two rows are equal.
    std::vector<int> positions;
    positions.reserve(m_over.size() + base.m_over.size());
    auto mine = m_over.begin();
    auto theirs = base.m_over.begin();
    while (mine != m_over.end() || theirs != base.m_over.end()) {
        if (theirs == base.m_over.end() || (mine != m_over.end() && mine->first < theirs->first)) {
            positions.push_back((mine++)->first);
        } else if (mine == m_over.end() || theirs->first < mine->first) {
            positions.push_back((theirs++)->first);
        } else {
            positions.push_back(mine->first);
            ++mine;
            ++theirs;
        }
    }
    return positions;
}

std::optional<RowList> RowList::loadedRows() const
{
    if (!m_loaded || !m_loaded->fromFile)
        return std::nullopt;
    // Starts from a fresh list, so rows written over, rows added and the selection stay behind.
    RowList list;
    list.m_loaded = m_loaded;
    list.m_count = int(m_loaded->index.size());
    return list;
}

void RowList::select(int position)
{
    m_selected = (position >= 0 && position < count()) ? position : -1;
}

RowList::Entry RowList::addSide(QByteArrayView bytes, const QString* exact)
{
    Side side;
    // Taken before the append, which begins the new row here. The side store only grows, so
    // entries handed out earlier keep their meaning when a row is replaced.
    side.start = m_sideBytes.size();
    side.length = bytes.size();
    m_sideBytes.append(bytes.data(), bytes.size());
    if (exact) {
        side.exact = int(m_sideExact.size());
        m_sideExact.append(*exact);
    }
    m_side.push_back(side);
    return ~Entry(m_side.size() - 1);
}

RowList::Entry RowList::addSide(const QString& row)
{
    Side side;
    side.start = m_sideBytes.size();
    // The bytes are appended even when some characters were lost; the exact text is then kept
    // beside them.
    const bool whole = encodeExact(row, m_sideBytes);
    side.length = m_sideBytes.size() - side.start;
    if (!whole) {
        side.exact = int(m_sideExact.size());
        m_sideExact.append(row);
    }
    m_side.push_back(side);
    return ~Entry(m_side.size() - 1);
}

// Every row gets its own entry, so rows can be inserted and removed anywhere.
void RowList::materialise()
{
    if (m_explicit)
        return;
    // Loaded rows first, then the rows over them, then the tail: 3 loaded rows with -1 over
    // position 1 and -2 in the tail become 0, -1, 2, -2. m_count stays the same.
    const int loadedCount = m_loaded ? int(m_loaded->index.size()) : 0;
    m_entries.resize(size_t(m_count));
    std::iota(m_entries.begin(), m_entries.begin() + loadedCount, Entry(0));
    for (const auto& [position, e] : m_over)
        m_entries[size_t(position)] = e;
    std::copy(m_tail.begin(), m_tail.end(), m_entries.begin() + loadedCount);
    m_over.clear();
    m_tail.clear();
    m_explicit = true;
}

void RowList::pushBack(Entry e)
{
    if (m_explicit)
        m_entries.push_back(e);
    else
        m_tail.push_back(e);
    ++m_count;
}

void RowList::append(const QString& row)
{
    pushBack(addSide(row));
}

void RowList::appendBytes(QByteArrayView bytes)
{
    pushBack(addSide(bytes, nullptr));
}

void RowList::append(const QStringList& rows)
{
    for (const QString& row : rows)
        append(row);
}

void RowList::appendFrom(const RowList& other, int position)
{
    // With a common block the entry number means the same row in both lists, so no bytes are
    // copied. Side rows, and rows of another block, are copied below.
    if (m_loaded && m_loaded == other.m_loaded) {
        const Entry e = other.entry(position);
        if (e >= 0) {
            pushBack(e);
            return;
        }
    }
    const Row row = other.rowAt(position);
    pushBack(addSide(row.bytes, row.exact));
}

void RowList::insert(int position, const QString& row)
{
    position = qBound(0, position, count());
    // Adding at the end shifts no row, so the list can stay implicit.
    if (position == m_count) {
        append(row);
    } else {
        materialise();
        m_entries.insert(m_entries.begin() + position, addSide(row));
        ++m_count;
    }
    // The selection follows its row: with 4 selected, an insertion at 4 moves it to 5.
    if (m_selected >= position)
        ++m_selected;
}

void RowList::removeAt(int position)
{
    if (position < 0 || position >= count())
        return;
    const int loadedCount = m_loaded ? int(m_loaded->index.size()) : 0;
    // Taking off the last tail row keeps the list implicit. Removing a loaded row cannot, because
    // that form implies all of them.
    if (!m_explicit && position >= loadedCount && position == m_count - 1)
        m_tail.pop_back();
    else {
        materialise();
        m_entries.erase(m_entries.begin() + position);
    }
    --m_count;
    if (position < m_selected)
        --m_selected;
    else if (position == m_selected)
        m_selected = -1;
}

void RowList::put(int position, Entry e)
{
    // The position must exist; callers check it. In the implicit form m_over keeps just the rows
    // that differ from the loaded ones, which isSource() and rewrittenFrom() rely on.
    const int loadedCount = m_loaded ? int(m_loaded->index.size()) : 0;
    if (m_explicit)
        m_entries[size_t(position)] = e;
    else if (position >= loadedCount)
        m_tail[size_t(position - loadedCount)] = e;
    else if (isLoadedRow(position, e))
        m_over.erase(position);
    else
        m_over[position] = e;
}

// A row written back byte for byte as it was loaded (a booking taken back)
// is the loaded row again, so whatever compares by the loaded rows (a save,
// the working copy) passes over it without a look.
bool RowList::isLoadedRow(int position, Entry e) const
{
    if (e >= 0)
        return e == position;
    const Side& side = m_side[size_t(~e)];
    const Span span = m_loaded->index[size_t(position)];
    // Exact text on either side counts as a difference, since a '?' may stand for another
    // character. Lengths are compared first because memcmp reads span.length bytes from both.
    return side.exact < 0 && side.length == span.length &&
           (m_loaded->exact.empty() || m_loaded->exact.find(position) == m_loaded->exact.end()) &&
           std::memcmp(m_sideBytes.constData() + side.start, m_loaded->bytes.constData() + span.start,
                       size_t(span.length)) == 0;
}

bool RowList::replaceSelected(const QString& row)
{
    if (m_selected < 0)
        return false;
    // Same outcome as inserting at the selected place and removing the old
    // row after it, without moving a million rows twice.
    put(m_selected, addSide(row));
    m_selected = -1;
    return true;
}

void RowList::setFrom(int position, const RowList& other, int otherPosition)
{
    if (position < 0 || position >= m_count)
        return;
    // The row is copied to the side store even when both lists share a block; put() drops the
    // entry again if it equals the loaded row at this position.
    const Row row = other.rowAt(otherPosition);
    put(position, addSide(row.bytes, row.exact));
}

// Also lets go of the loaded block, which lives on while another list holds it.
void RowList::clear()
{
    *this = RowList();
}

void RowList::setRows(RowList rows)
{
    rows.m_selected = -1;
    *this = std::move(rows);
}

void RowList::setRows(const QStringList& rows)
{
    // One block, rows joined by CR LF as a save writes them: a list made
    // from strings reads and saves like a loaded one.
    auto loaded = std::make_shared<Loaded>();
    qsizetype total = 0;
    for (const QString& row : rows)
        total += row.size() + 2;
    loaded->bytes.reserve(total);
    loaded->index.reserve(size_t(rows.size()));
    for (const QString& row : rows) {
        const qsizetype start = loaded->bytes.size();
        // The index size before push_back is this row's number, the key rowAt() looks up.
        if (!encodeExact(row, loaded->bytes))
            loaded->exact.emplace(int(loaded->index.size()), row);
        loaded->index.push_back({quint32(start), quint32(loaded->bytes.size() - start)});
        // Outside the span just recorded, so the line end is never part of the row.
        loaded->bytes.append("\r\n", 2);
    }
    RowList list;
    list.m_count = int(loaded->index.size());
    list.m_loaded = std::move(loaded);
    *this = std::move(list);
}
