#pragma once

#include "core/rows/RowList.h"

#include <QString>
#include <QStringList>

/// Finding a row of the event list by a piece of text, one match per step.
namespace SeatSearch {

/// Lower-cases A to Z only; every other character, accented capitals
/// included, stays as it is.
QString FoldAZ(QStringView text);

/// True when folded (already lower-cased with FoldAZ) occurs anywhere in
/// row once the row is folded the same way. An empty text occurs nowhere.
bool Contains(QStringView row, QStringView folded);

/// One press of "Cerca in elenco". Returns the row to select: the match,
/// or the row the search started from when nothing matched; -1 only for an
/// empty list, which leaves remembered alone. Text equal to remembered
/// continues after the selected row; any other text starts at the top.
/// Afterwards remembered holds the folded text. The rows are searched in
/// their bytes; a text with a character outside Windows-1252 is found only in
/// rows that hold that very character.
int Step(const RowList& rows, int selected, const QString& typed, QString& remembered);

/// The text of the last search on a non-empty list, kept for the whole run
/// so that showing the screen again, even for another event, continues it.
QString& RememberedText();

} // namespace SeatSearch
