#pragma once

#include "core/rows/RowList.h"

#include <QtGlobal>

#include <vector>

/// Finds the rows of Windows-1252 text by the one line-end rule
/// (LineEnds::Split, a NUL ending the text) and trims each by the one trim
/// (Text::TrimBytes), both in one pass. The text is marked 64 bytes a step
/// (the line ends, and the bytes the trim keeps) with the widest vector
/// instructions the processor has, and each row is cut by those marks alone:
/// a row's padding is never walked byte by byte. The text may come piece by
/// piece, as it is read: each piece is scanned while it is still in the
/// cache, and the text is never looked at twice.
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

    /// How many blocks of 64 bytes are marked at once.
    static constexpr int Run = 64;

    /// Marks with vectors of at most widest bytes (0: the widest the
    /// processor has); the width now used.
    static int UseVectorWidthForTesting(int widest);

private:
    // The marks of count blocks from at (source: where their bytes are read
    // from, the text itself or a padded copy of its last block).
    void blocks(const char* data, qsizetype size, qsizetype at, int count, const char* source);
    void endLine(const char* data, qsizetype lineEnd, qsizetype runAt, int block, int bit);
    void carry(qsizetype runAt, int count);

    std::vector<RowList::Span>& m_index;
    // Next byte to look at; start of the line under way.
    qsizetype m_at = 0;
    qsizetype m_lineStart = 0;
    // The first byte the trim keeps of the line under way, and the one after
    // its last, as far as the runs before the current one show; -1 while the
    // line holds only blanks so far.
    qsizetype m_textBegin = -1;
    qsizetype m_textEnd = -1;
    // Where a NUL ended the text, -1 while none did.
    qsizetype m_nul = -1;
    // The marks of the current run: the bytes up to CR (line ends and NUL
    // among them), and the bytes above 0x20 (what the trim keeps).
    quint64 m_controls[Run] = {};
    quint64 m_text[Run] = {};
};
