#pragma once

#include <QString>
#include "core/rows/RowList.h"

class QWidget;

/// Prints a list of rows as the landscape A4 report: the title band on the
/// first page, the rows exactly as held, and the date line after the last.
/// reportName is the print job's name. Shows the print dialog first.
/// titleName, printed after title, is shortened in its middle if the whole
/// title would not fit on its band.
void PrintList(QWidget* owner, const QString& reportName, const QString& title, const RowList& rows,
               const QString& titleName = QString());
