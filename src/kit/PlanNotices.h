#pragma once

#include "core/plan/PlanFile.h"
#include "core/store/SharedPlan.h"

#include <QString>

/// What the screens say of a seat plan that could not be read, or only in
/// part: the words for each problem of its file, and for why a plan kept
/// with a list could not be read at all.
namespace PlanNotices {

/// A problem of a plan file in a few words, without its line
/// ("un nome tra parentesi quadre non è chiuso").
QString Problem(const PlanFile::Problem& problem);

/// Why a plan that the store could not read, and gave no facts of its own
/// for, was not read: the words that stand in brackets after "non è stato
/// possibile leggere la pianta ...".
QString Unread(const SharedPlan::Opened& opened);

} // namespace PlanNotices
