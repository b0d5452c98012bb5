#pragma once

#include "core/access/PasswordStore.h"

#include <QString>

/// What is said when the password store could not be written.
namespace PasswordNotices {

/// Why, in a few words that follow a colon ("il file è in uso da PC-CASSA").
/// Empty for no failure.
QString WriteReason(const PasswordStore::WriteFailure& failure);

} // namespace PasswordNotices
