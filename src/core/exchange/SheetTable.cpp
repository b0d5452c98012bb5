/*
 * Collects the cells of a sheet in one shared string and answers for them by row and column.
 * SheetBuilder appends a cell's text to the table at once but keeps its span in a row buffer;
 * endRow then copies the spans into the table, without the empty cells at the row's end.
 * m_rowStarts holds one entry more than there are rows, so a row's cells lie between two
 * neighbouring entries. The first limit passed stays in m_failure and stops later cells and rows;
 * take() moves the table out and comes last.
 */
#include "SheetTable.h"

#include "core/files/Cp1252.h"

#include <algorithm>

QStringView SheetTable::cell(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= cellCount(row))
        return {};
    const Span span = m_cells[m_rowStarts[size_t(row)] + size_t(column)];
    return QStringView(m_text).sliced(span.start, span.length);
}

qsizetype SheetTable::fullLength(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= cellCount(row))
        return 0;
    const quint32 index = m_rowStarts[size_t(row)] + quint32(column);
    if (!m_cut.empty()) {
        const auto found = m_cut.find(index);
        if (found != m_cut.end())
            return found->second;
    }
    return m_cells[index].length;
}

SheetBuilder::SheetBuilder(const ReadLimits& limits)
    : m_limits(limits), m_rowCells(size_t(std::max(limits.columns, 1))), m_rowFull(m_rowCells.size())
{
}

bool SheetBuilder::fail(SheetReadFailure::Cause cause, qint64 limit)
{
    // The first cause stands; the false returned lets callers pass it straight on.
    if (!m_failure.failed())
        m_failure = SheetReadFailure::Of(cause, limit);
    return false;
}

// Gives the column to fill, -1 for a cell to skip without an error, or -2 once a limit is passed.
// With 64 columns, column 63 is the last one kept; column 64 is skipped and, when it holds text,
// marks the table as having dropped columns.
int SheetBuilder::admit(int column, qsizetype kept, bool empty)
{
    if (failed())
        return -2;
    if (column < 0)
        return -1;
    if (column >= m_limits.columns) {
        if (!empty)
            m_table.m_droppedColumns = true;
        return -1;
    }
    if (qint64(m_table.m_text.size()) + kept > m_limits.textCharacters) {
        fail(SheetReadFailure::Cause::TooManyCharacters, m_limits.textCharacters);
        return -2;
    }
    return column;
}

void SheetBuilder::placed(int column, qsizetype start, qsizetype kept, qsizetype fullLength)
{
    // Setting a column twice only replaces its span: the earlier text stays in m_text and still
    // counts towards textCharacters.
    m_rowCells[size_t(column)] = {quint32(start), quint32(kept)};
    m_rowFull[size_t(column)] = std::max(fullLength, kept);
    m_rowLength = std::max(m_rowLength, column + 1);
}

bool SheetBuilder::cell(int column, QStringView text, qsizetype fullLength)
{
    const qsizetype kept = std::min<qsizetype>(text.size(), m_limits.cellCharacters);
    const int at = admit(column, kept, text.isEmpty());
    if (at < 0)
        return at == -1;
    const qsizetype start = m_table.m_text.size();
    m_table.m_text.append(text.first(kept));
    placed(at, start, kept, fullLength);
    return true;
}

bool SheetBuilder::cellCp1252(int column, QByteArrayView text, qsizetype fullLength)
{
    const qsizetype kept = std::min<qsizetype>(text.size(), m_limits.cellCharacters);
    const int at = admit(column, kept, text.isEmpty());
    if (at < 0)
        return at == -1;
    QString& all = m_table.m_text;
    const qsizetype start = all.size();
    all.append(QLatin1StringView(text.first(kept)));
    // Latin-1 and Windows-1252 differ only in 0x80-0x9F.
    for (qsizetype i = 0; i < kept; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // 0x93 & 0xE0 is 0x80, so that byte is looked up; 0xE9 & 0xE0 is 0xE0, so that one keeps
        // its Latin-1 character. One byte gives one character, which keeps the span's length
        // right.
        if ((b & 0xE0) == 0x80)
            all[start + i] = QChar(Cp1252::CharOf(b));
    }
    placed(at, start, kept, fullLength);
    return true;
}

bool SheetBuilder::addRows(qint64 count)
{
    m_rows += count;
    if (m_rows > m_limits.rows)
        return fail(SheetReadFailure::Cause::TooManyRows, m_limits.rows);
    return true;
}

bool SheetBuilder::emptyRows(qint64 count)
{
    if (failed())
        return false;
    // Held back: only a row with something in it after them makes them
    // rows. Past the limit the count need not grow: one row more fails.
    const qint64 most = qint64(m_limits.rows) + 1;
    // With a limit of 10 rows the count stops at 11, enough for addRows to refuse; clamping count
    // first keeps the sum from overflowing.
    m_pendingEmpty = std::min(m_pendingEmpty + std::min(count, most), most);
    return true;
}

bool SheetBuilder::endRow(qint64 times)
{
    if (failed())
        return false;
    int length = m_rowLength;
    while (length > 0 && m_rowCells[size_t(length - 1)].length == 0)
        --length;
    // Spans left over from this row would otherwise show through wherever the next row skips a
    // column.
    const auto clearRow = [this] {
        std::fill(m_rowCells.begin(), m_rowCells.begin() + m_rowLength, SheetTable::Span{0, 0});
        std::fill(m_rowFull.begin(), m_rowFull.begin() + m_rowLength, 0);
        m_rowLength = 0;
    };
    if (length == 0) {
        clearRow();
        return emptyRows(times);
    }
    if (m_pendingEmpty > 0) {
        if (!addRows(m_pendingEmpty))
            return false;
        // Repeating the last entry gives a row that starts and ends at the same cell, that is, one
        // with no cells.
        for (; m_pendingEmpty > 0; --m_pendingEmpty)
            m_table.m_rowStarts.push_back(m_table.m_rowStarts.back());
    }
    SheetTable& t = m_table;
    // A repeated row shares its cells' text: only the spans are copied.
    for (qint64 copy = 0; copy < times; ++copy) {
        // Checked for each copy, so a huge times stops at the row limit.
        if (!addRows(1))
            return false;
        for (int column = 0; column < length; ++column) {
            const quint32 index = quint32(t.m_cells.size());
            t.m_cells.push_back(m_rowCells[size_t(column)]);
            if (m_rowFull[size_t(column)] > m_rowCells[size_t(column)].length)
                t.m_cut.emplace(index, m_rowFull[size_t(column)]);
        }
        t.m_rowStarts.push_back(quint32(t.m_cells.size()));
    }
    t.m_columns = std::max(t.m_columns, length);
    clearRow();
    return true;
}

void SheetBuilder::reserve(qsizetype characters)
{
    m_table.m_text.reserve(std::min<qsizetype>(characters, m_limits.textCharacters));
}

SheetTable SheetBuilder::take()
{
    return std::move(m_table);
}
