#pragma once

#include "core/rows/RowList.h"

#include <QString>

class QWidget;

/// Prints a list's history in the printed list's layout: the title band
/// "Cronologia delle modifiche di " and the list's name on the first page,
/// the lines as given (the column heading first, then one line an entry,
/// newest first), and the date line after the last. Shows the print dialog
/// first; the print job is named "Cronologia delle modifiche".
void PrintHistory(QWidget* owner, const QString& listName, const RowList& lines);
