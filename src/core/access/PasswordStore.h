#pragma once

#include "core/access/IniFile.h"

#include <QString>
#include <QStringView>

#include <optional>

/// Where the access password is kept: an INI text file of the program
/// folder holding the enciphered password in hexadecimal digits.
namespace PasswordStore {

inline QString FileName()
{
    return QStringLiteral("unins000.dll");
}
inline QString Section()
{
    return QStringLiteral("Accesso");
}
inline QString Key()
{
    return QStringLiteral("Valore");
}

/// The store of the running program: program folder + FileName().
QString Path();

/// The form in which passwords are stored and compared: only a-z are
/// upper-cased (accented letters keep their case), then the text is trimmed.
QString Normalise(QStringView typed);

/// The stored hexadecimal value as it is in the file; empty when the file,
/// section or key is missing, nothing when the store cannot be read (a link,
/// a special file, or far larger than any store).
std::optional<QString> TryReadValue(const QString& storePath = Path());
/// As TryReadValue, an unreadable store giving the empty text.
QString ReadValue(const QString& storePath = Path());

/// Why the value could not be written.
struct WriteFailure {
    enum class Cause {
        None,
        Held,     // another workstation holds the store's save lock: holder
        Unlocked, // the save lock could not be made
        File,     // the store could not be read or written: file
    };
    Cause cause = Cause::None;
    /// The workstation the lock names (Held); empty when it names none.
    QString holder;
    IniFile::SetFailure file;
    bool failed() const { return cause != Cause::None; }
};

/// Writes the hexadecimal value under the store's save lock, waiting for
/// it as a save does; on failure (the lock held elsewhere included) the old
/// value stays and failure says why.
bool WriteValue(const QString& hex, WriteFailure* failure = nullptr, const QString& storePath = Path());

} // namespace PasswordStore
