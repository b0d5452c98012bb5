/*
 * Keeps one value in an INI file beside the program and brings typed text into a uniform form.
 */
#include "PasswordStore.h"

#include "core/IniFile.h"
#include "core/Rows.h"

namespace PasswordStore {

QString Path()
{
    return Rows::ProgramFolder() + FileName();
}

// Only a to z are raised, so accented letters stay as typed: " abè " gives "ABè" after the trim.
QString Normalise(QStringView typed)
{
    QString upper = typed.toString();
    for (QChar& c : upper) {
        if (c >= u'a' && c <= u'z')
            c = QChar(char16_t(c.unicode() - u'a' + u'A'));
    }
    return Rows::Trim(upper);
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
    return IniFile(storePath).setValue(Section(), Key(), hex, error);
}

} // namespace PasswordStore
