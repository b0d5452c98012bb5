#pragma once

#include "core/sharing/StoreFailure.h"

#include <QString>

/// What the program says when the lists' server cannot be reached or
/// refuses: one sentence per kind of failure, naming the server and the
/// cause the store reported.
namespace ServerNotices {

/// The whole warning for a failure, "Attenzione: ..." to the full stop.
QString Describe(const StoreFailure& failure);

} // namespace ServerNotices
