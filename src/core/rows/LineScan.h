#pragma once

#include "core/rows/RowList.h"

#include <QtGlobal>

#include <vector>

/// Finds the rows of Windows-1252 text by the one line-end rule
/// (LineEnds::Split, a NUL ending the text) and trims each by the one trim
/// (Text::TrimBytes), both in one pass that looks at 64 bytes a step. The
/// text may come piece by piece, as it is read: each piece is scanned while
/// it is still in the cache, and the text is never looked at twice.
class LineScan {
public:
    /// Rows found are appended to index.
    explicit LineScan(std::vector<RowList::Span>& index) : m_index(index) {}

    /// data holds the text read so far, available bytes of it (it may have
    /// moved since the last call: only offsets are kept). Scans as far as it
    /// can without knowing what comes next.
    void feed(const char* data, qsizetype available);
    /// The text is whole: scans the rest. False when something other than
    /// NULs follows a NUL.
    bool finish(const char* data, qsizetype size);

private:
    void block(const char* data, qsizetype size, qsizetype at, int length);
    void addRow(const char* data, qsizetype textEnd);

    std::vector<RowList::Span>& m_index;
    // Next byte to look at; start of the line under way.
    qsizetype m_at = 0;
    qsizetype m_lineStart = 0;
    // Where a NUL ended the text, -1 while none did.
    qsizetype m_nul = -1;
};
