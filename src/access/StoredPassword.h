#pragma once

#include "core/access/PasswordStore.h"

#include <QString>

#include <optional>

class QLabel;

// The store operations of the access windows. Both work through the
// window's hidden scratch label lblMemory; CheckStoredPassword empties it as
// soon as the comparison is done.

/// The deciphered stored password, trimmed (empty when there is no store,
/// section or value), or nothing when the store cannot be read or the
/// stored value is not hexadecimal.
std::optional<QString> ReadStoredPassword(QLabel* lblMemory);

/// Stores the normalised new password, enciphered. On failure the old
/// value stays in the store and failure says why.
bool WriteStoredPassword(QLabel* lblMemory, const QString& newPassword,
                         PasswordStore::WriteFailure* failure = nullptr);

enum class PasswordCheck { Match, NoMatch, Unreadable };

/// Compares the normalised typed password with the stored one. When it
/// returns, the deciphered stored password is gone: lblMemory is empty and
/// no copy outlives the call.
PasswordCheck CheckStoredPassword(QLabel* lblMemory, const QString& typed);
