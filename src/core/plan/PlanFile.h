#pragma once

#include "core/plan/SeatPlan.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

/// The plan file: plain text beside the list it belongs to, in the program's
/// code page (Windows-1252) with CR LF after every line, readable and
/// editable by hand. The first line is "Pianta Velmora 1"; then one line per
/// row of the plan, front row first:
///
///     A | [Posto 1] [Posto 2] . [Posto 3] [Posto 4]
///
/// The row's label comes before the bar (it may be left out); then the
/// cells, parted by spaces: a seat of the list by its name in square
/// brackets (a "]" inside a name written "]]"; a name without spaces or
/// brackets may also be written bare), a mark in round brackets ("(Autista)",
/// a ")" inside written "))"), and "." for a cell left empty (an aisle, a
/// gap). Rows shorter than the longest are filled with empty cells.
namespace PlanFile {

/// The first line, as written.
inline constexpr char Header[] = "Pianta Velmora 1";

/// Something of a file that could not be read into the plan: its line (1 is
/// the first; 0 for the count of problems past the ones kept), what was
/// wrong, and the values a sentence about it names. The screens word it.
struct Problem {
    enum class Kind {
        UnclosedName, // a name in square brackets the line ends before closing
        UnclosedMark, // a mark in round brackets the line ends before closing
        LongName,     // a seat name over figure characters: text is its first characters
        TooManyCells, // a row of more than figure cells: the rest of it was not read
        TextAfterNul, // a NUL with text after it: the rest of the file was not read
        OtherVersion, // a header naming version figure, not this one
        NoHeader,     // the first line is not the header
        TooManyRows,  // more than figure rows: the rest were not read
        More,         // figure more problems, not kept (line 0)
    };
    int line = 0;
    Kind kind = Kind::More;
    /// The figure the problem names (LongName, TooManyCells, OtherVersion,
    /// TooManyRows, More).
    int figure = 0;
    /// The start of the name (LongName).
    QString text;
    bool operator==(const Problem&) const = default;
};

struct Read {
    SeatPlan plan;
    QList<Problem> problems;
};

/// The file of a plan: header, one line per row, columns aligned with spaces.
/// A plan read from these bytes is the same plan, and written again gives
/// the same bytes.
QByteArray Write(const SeatPlan& plan);

/// Reads what a file holds, whatever it holds: what makes a plan is taken,
/// and what does not is told in problems (at most MaxProblems of them, the
/// last one saying how many more there were), never more than the plan's
/// limits of rows and columns. Windows-1252 unless the bytes start with a
/// byte-order mark (UTF-8, UTF-16), as the list files are read; a NUL ends
/// the text.
Read Parse(QByteArrayView bytes);

inline constexpr int MaxProblems = 20;

/// The largest plan file read: far beyond a plan of the largest size.
inline constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

} // namespace PlanFile
