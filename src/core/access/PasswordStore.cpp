/*
 * Keeps the enciphered access password as one value of an INI file. Reads go straight to IniFile;
 * a write first takes the store's save lock and holds it until it returns, so failures split into
 * lock causes and file causes.
 */
#include "PasswordStore.h"

#include "core/files/FileStore.h"
#include "core/access/IniFile.h"
#include "core/files/ProgramFolder.h"
#include "core/files/Text.h"
#include "core/files/SaveLock.h"

namespace PasswordStore {

QString Path()
{
    return ProgramFolder::Path() + FileName();
}

QString Normalise(QStringView typed)
{
    QString upper = typed.toString();
    // Only a to z move, so "perché" becomes "PERCHé".
    for (QChar& c : upper) {
        if (c >= u'a' && c <= u'z')
            c = QChar(char16_t(c.unicode() - u'a' + u'A'));
    }
    return Text::Trim(upper);
}

std::optional<QString> TryReadValue(const QString& storePath)
{
    return IniFile(storePath).read(Section(), Key());
}

QString ReadValue(const QString& storePath)
{
    return TryReadValue(storePath).value_or(QString());
}

bool WriteValue(const QString& hex, WriteFailure* failure, const QString& storePath)
{
    // A caller may reuse the struct: on success nothing else sets the cause back to None.
    if (failure)
        *failure = {};
    // Like every writer of a file of the folder it takes the file's save
    // lock, so two workstations changing the password never write at once.
    SaveLock lock(SaveLock::PathFor(storePath), SaveLock::DefaultStaleMilliseconds);
    if (!lock.tryLock(SaveLock::DefaultWaitMilliseconds)) {
        if (failure) {
            const bool held = lock.error() == SaveLock::Error::Held;
            failure->cause = held ? WriteFailure::Cause::Held : WriteFailure::Cause::Unlocked;
            if (held)
                failure->holder = lock.holder();
        }
        return false;
    }
    // Declared after the lock, so it is destroyed first, while the lock object its callback uses
    // still exists.
    const FileStore::LockedWrite locked(storePath, SaveLock::DefaultStaleMilliseconds,
                                        [&lock] { return lock.refreshIfDue(); });
    if (IniFile(storePath).setValue(Section(), Key(), hex, failure ? &failure->file : nullptr))
        return true;
    if (failure)
        failure->cause = WriteFailure::Cause::File;
    return false;
}

} // namespace PasswordStore
