#pragma once

#include "core/exchange/SheetReadFailure.h"

#include <QString>
#include <QStringView>

#include <unordered_map>
#include <vector>

/// How much of a spreadsheet an import reads at most: a file past any of
/// these is refused with the limit named (or, for cells and columns, read
/// in part and said so), so no file can hang the program or fill its memory.
struct ReadLimits {
    /// The file as it lies on the disk.
    qint64 fileBytes = qint64(128) << 20;
    /// Every part of a zip (XLSX, ODS) read, once unpacked, counted as it
    /// comes out, whatever the archive claims.
    qint64 unpackedBytes = qint64(1) << 30;
    /// Rows of the sheet, the header included.
    int rows = 1'000'001;
    /// Cells further right are not read.
    int columns = 64;
    /// A longer cell keeps this many characters, and its whole length.
    int cellCharacters = 1000;
    /// Characters of all cells kept.
    qint64 textCharacters = qint64(128) << 20;
    /// Files in a zip.
    int zipEntries = 10'000;
};

/// The cells of a sheet read for an import, as text. A row is as long as
/// its last cell that is not empty; empty rows at the end are dropped.
class SheetTable {
public:
    int rowCount() const { return int(m_rowStarts.size()) - 1; }
    /// The cells of the longest row.
    int columnCount() const { return m_columns; }
    int cellCount(int row) const { return int(m_rowStarts[size_t(row) + 1] - m_rowStarts[size_t(row)]); }
    /// Empty for a cell the row does not have.
    QStringView cell(int row, int column) const;
    /// The cell's length before it was cut to the limit (its own length
    /// when it was not cut).
    qsizetype fullLength(int row, int column) const;
    /// Whether cells were cut to the limit, or cells right of the last
    /// column read were left out.
    bool hasCutCells() const { return !m_cut.empty(); }
    bool hasDroppedColumns() const { return m_droppedColumns; }

private:
    friend class SheetBuilder;
    struct Span {
        quint32 start;
        quint32 length;
    };
    QString m_text;
    std::vector<Span> m_cells;
    std::vector<quint32> m_rowStarts{0};
    std::unordered_map<quint32, qsizetype> m_cut; // by cell, the whole length
    int m_columns = 0;
    bool m_droppedColumns = false;
};

/// Builds a SheetTable cell by cell and row by row, keeping the limits.
/// Every call returns false once a limit is passed; failure() then tells it.
class SheetBuilder {
public:
    explicit SheetBuilder(const ReadLimits& limits);

    /// Sets the cell at column (from 0) of the row being read; a later call
    /// for the same column wins.
    bool cell(int column, QStringView text) { return cell(column, text, text.size()); }
    /// The same for text already cut by the reader: fullLength is the
    /// cell's whole length.
    bool cell(int column, QStringView text, qsizetype fullLength);
    /// The same for Windows-1252 bytes, decoded as they are kept.
    bool cellCp1252(int column, QByteArrayView text, qsizetype fullLength);
    int cellCharacters() const { return m_limits.cellCharacters; }
    /// The row being read ends, and counts `times` times (a row repeated).
    bool endRow(qint64 times = 1);
    /// Rows with nothing in them.
    bool emptyRows(qint64 count);

    /// Room for the text of the cells to come, when the reader knows it.
    void reserve(qsizetype characters);

    bool failed() const { return m_failure.failed(); }
    const SheetReadFailure& failure() const { return m_failure; }
    SheetTable take();

private:
    bool fail(SheetReadFailure::Cause cause, qint64 limit);
    bool addRows(qint64 count);
    // Checks the limits for a cell of kept characters; -1 for a column not read.
    int admit(int column, qsizetype kept, bool empty);
    void placed(int column, qsizetype start, qsizetype kept, qsizetype fullLength);

    ReadLimits m_limits;
    SheetTable m_table;
    // The row being read: its cells' text is in the table's already.
    std::vector<SheetTable::Span> m_rowCells;
    std::vector<qsizetype> m_rowFull;
    int m_rowLength = 0;
    qint64 m_pendingEmpty = 0;
    qint64 m_rows = 0;
    SheetReadFailure m_failure;
};
