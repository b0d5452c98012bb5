#include "RuntimeFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString userName()
{
    if (const passwd* user = ::getpwuid(::geteuid()))
        return QFile::decodeName(user->pw_name);
    return QString::number(::geteuid());
}

QString temporaryFolder()
{
    const QByteArray named = qgetenv("TMPDIR");
    return named.isEmpty() ? QStringLiteral("/tmp") : QFile::decodeName(named);
}

} // namespace

namespace RuntimeFolder {

bool IsUsable(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}

QString Prepare()
{
    const QString named = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (IsUsable(named))
        return named;
    // Where Qt itself would look, so other Qt programs of the user share it;
    // made with no rights for anyone else, and used only when it is plainly
    // the user's own. Anything else there (someone else's folder, a link)
    // is left alone for a folder of a random name.
    QString folder = temporaryFolder() + QStringLiteral("/runtime-") + userName();
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        folder.clear();
    if (!folder.isEmpty() && !IsUsable(folder)) {
        struct stat info {};
        // The user's own folder with looser rights is made private.
        if (::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid())
            (void)::chmod(path.constData(), 0700);
        if (!IsUsable(folder))
            folder.clear();
    }
    if (folder.isEmpty()) {
        QByteArray pattern = QFile::encodeName(temporaryFolder() + QStringLiteral("/velmora-runtime-XXXXXX"));
        if (::mkdtemp(pattern.data()) == nullptr)
            return {};
        folder = QFile::decodeName(pattern);
    }
    ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(folder).constData(), 1);
    return folder;
}

} // namespace RuntimeFolder
