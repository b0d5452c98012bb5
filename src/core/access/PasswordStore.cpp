/*
 * Reads and replaces one value in an INI file and brings typed passwords into the form they are
 * compared in. A write holds the file's save lock while IniFile::setValue reads the file, changes
 * it and replaces it; the read functions take no such lock. The value passes through as given,
 * neither enciphered nor checked here.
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

bool WriteValue(const QString& hex, QString* error, const QString& storePath)
{
    // Like every writer of a file of the folder it takes the file's save
    // lock, so two workstations changing the password never write at once.
    SaveLock lock(SaveLock::PathFor(storePath), SaveLock::DefaultStaleMilliseconds);
    if (!lock.tryLock(SaveLock::DefaultWaitMilliseconds)) {
        if (error) {
            // The holder's name can be empty, so a general wording stands in for it.
            const QString holder =
                lock.holder().isEmpty() ? QStringLiteral("un'altra postazione") : lock.holder();
            *error = lock.error() == SaveLock::Error::Held
                         ? QStringLiteral("il file è in uso da %1").arg(holder)
                         : QStringLiteral("blocco non ottenuto");
        }
        return false;
    }
    // Declared after the lock and therefore destroyed before it. The callback refers to the local
    // lock and must not outlive it.
    const FileStore::LockedWrite locked(storePath, SaveLock::DefaultStaleMilliseconds,
                                        [&lock] { return lock.refreshIfDue(); });
    return IniFile(storePath).setValue(Section(), Key(), hex, error);
}

} // namespace PasswordStore
