/*
 * Reads, writes and checks the stored password, using the caller's label as working space: each
 * step leaves its text there for the next, so the label must exist.
 */
#include "StoredPassword.h"

#include "core/access/Crypt.h"
#include "core/access/PasswordStore.h"
#include "core/rows/Rows.h"

#include <QLabel>

std::optional<QString> ReadStoredPassword(QLabel* lblMemory)
{
    const std::optional<QString> value = PasswordStore::TryReadValue();
    if (!value)
        return std::nullopt;
    lblMemory->setText(*value);
    const std::optional<QString> plain = Crypt::DecipherFromHex(lblMemory->text());
    if (!plain)
        return std::nullopt;
    // The plain text stays in the label after returning; CheckStoredPassword clears it.
    lblMemory->setText(*plain);
    return Rows::Trim(lblMemory->text());
}

bool WriteStoredPassword(QLabel* lblMemory, const QString& newPassword, PasswordStore::WriteFailure* failure)
{
    // Normalised as CheckStoredPassword normalises what is typed, so the two can compare equal.
    lblMemory->setText(PasswordStore::Normalise(newPassword));
    lblMemory->setText(Crypt::EncipherToHex(lblMemory->text()));
    return PasswordStore::WriteValue(Rows::Trim(lblMemory->text()), failure);
}

PasswordCheck CheckStoredPassword(QLabel* lblMemory, const QString& typed)
{
    const std::optional<QString> stored = ReadStoredPassword(lblMemory);
    // Cleared before the result is examined, so a failed read leaves nothing behind either.
    lblMemory->clear();
    if (!stored)
        return PasswordCheck::Unreadable;
    return *stored == PasswordStore::Normalise(typed) ? PasswordCheck::Match : PasswordCheck::NoMatch;
}
