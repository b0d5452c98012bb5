#pragma once

#include "core/plan/SeatPlan.h"
#include "core/rows/RowList.h"

#include <QString>

#include <optional>

class QWidget;

/// The seat plan's editor, for a screen that keeps a plan beside its list:
/// it opens on plan over rows (the list as the screen shows it) and gives
/// back the plan as it was left with "Applica e chiudi", or nothing after
/// "Annulla". The list is never changed. title names the list ("Pianta dei
/// posti", "Pianta di Gita a Roma").
std::optional<SeatPlan> EditPlan(QWidget* owner, const SeatPlan& plan, const RowList& rows,
                                 const QString& title);
