#pragma once

#include "core/plan/PlanFile.h"

#include <QString>

/// What the screens say of a seat plan that could be read only in part: the
/// words for each problem of its file.
namespace PlanNotices {

/// A problem of a plan file in a few words, without its line
/// ("un nome tra parentesi quadre non è chiuso").
QString Problem(const PlanFile::Problem& problem);

} // namespace PlanNotices
