#include "PasswordStore.h"

#include "core/IniFile.h"
#include "core/Rows.h"

namespace PasswordStore {

QString Path()
{
    return Rows::ProgramFolder() + FileName();
}

QString Normalise(QStringView typed)
{
    QString upper = typed.toString();
    for (QChar& c : upper) {
        if (c >= u'a' && c <= u'z')
            c = QChar(char16_t(c.unicode() - u'a' + u'A'));
    }
    return Rows::Trim(upper);
}

QString ReadValue(const QString& storePath)
{
    return IniFile(storePath).value(Section(), Key());
}

bool WriteValue(const QString& hex, QString* error, const QString& storePath)
{
    return IniFile(storePath).setValue(Section(), Key(), hex, error);
}

} // namespace PasswordStore
