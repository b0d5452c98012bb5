#pragma once

#include <QString>

#include <optional>

class QLabel;

// The store operations of the access windows. Both work through the
// window's hidden scratch label lblMemory; the caller empties it as soon as
// it has finished comparing.

/// The deciphered stored password, trimmed (empty when there is no store,
/// section or value), or nothing when the stored value is not hexadecimal.
std::optional<QString> ReadStoredPassword(QLabel* lblMemory);

/// Stores the normalised new password, enciphered. On failure the old
/// value stays in the store and error says why.
bool WriteStoredPassword(QLabel* lblMemory, const QString& newPassword, QString* error = nullptr);
