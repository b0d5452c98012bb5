#pragma once

#include "core/plan/SeatPlan.h"
#include "core/rows/RowList.h"

#include <QString>

class QWidget;

/// Prints a seat plan on landscape A4 through the print dialog the lists
/// use: the title band, the plan scaled to the page with the legend of its
/// states, then on the pages after it who sits where (each booked seat with
/// its row, person and telephone, in the order of the plan) and the date
/// line. titleName follows title, shortened in its middle if the whole title
/// would not fit its band.
void PrintPlan(QWidget* owner, const QString& reportName, const QString& title, const SeatPlan& plan,
               const RowList& rows, const QString& titleName = QString());
