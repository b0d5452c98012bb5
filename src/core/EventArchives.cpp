/*
 * Creates, lists and deletes event archives as plain files, asking the file system afresh on every
 * call instead of keeping a list. Creation runs the name check first, then builds the path, then
 * makes the file. Failures come back as enum values, worked out by looking at the file again after
 * the operation failed.
 */
#include "EventArchives.h"

#include "core/Rows.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <QRegularExpression>
#endif

namespace EventArchives {

namespace {

// Besides the separators, the characters Windows refuses in a file name: the
// folder may be shared with, or copied to, such a workstation.
const QString UnsafeCharacters = QStringLiteral("/\\|<>:\"*?");

bool hasUnsafeCharacter(const QString& name)
{
    for (const QChar c : name) {
        if (UnsafeCharacters.contains(c) || c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

#ifdef Q_OS_WIN
// Windows opens a device for these names whatever extension follows.
bool isDeviceName(const QString& name)
{
    // The optional group needs a dot, so "con" and "Con.txt" match while "console" and "COM10" do
    // not.
    static const QRegularExpression devices(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return devices.match(name).hasMatch();
}
#else
bool isDeviceName(const QString&)
{
    return false;
}
#endif

} // namespace

bool IsPlainName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !hasUnsafeCharacter(name) && !isDeviceName(name);
}

QString ArchivePath(const QString& folder, const QString& name)
{
    return folder + name + Extension;
}

CreateResult CreateArchive(const QString& folder, const QString& name, QString* path)
{
    if (!IsPlainName(name))
        return CreateResult::Refused;
    const QString archive = ArchivePath(folder, name);
    // Set before the length check, so a path that is too long is refused but still handed back.
    if (path)
        *path = archive;
    if (archive.size() > Rows::MaxPathLength)
        return CreateResult::Refused;
    // isFile asks the file system, so names compare the way it compares them.
    if (QFileInfo(archive).isFile())
        return CreateResult::AlreadyUsed;
    if (Rows::CreateNewEmptyFile(archive))
        return CreateResult::Created;
    // The file may have appeared since the check above; looking again tells that case from a
    // folder that cannot be written.
    return QFileInfo(archive).isFile() ? CreateResult::AlreadyUsed : CreateResult::Refused;
}

std::optional<QStringList> ListArchives(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (info.isFile() && info.fileName().endsWith(Extension, Qt::CaseInsensitive))
            names.append(info.fileName());
    }
    return names;
}

QString EventName(const QString& fileName)
{
    // Cuts by length, not by content: "Gala.EVE" gives "Gala", and a name of four characters or
    // fewer gives an empty string.
    return fileName.chopped(qMin<qsizetype>(4, fileName.size()));
}

DeleteResult DeleteArchive(const QString& path)
{
    QFile file(path);
    if (file.remove())
        return DeleteResult::Deleted;
    // The reason is judged only after the removal failed. exists() follows links, so a link whose
    // target is gone needs isSymLink() to count as present.
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return DeleteResult::AlreadyGone;
    if (!info.isWritable() || !QFileInfo(info.absolutePath()).isWritable())
        return DeleteResult::ReadOnly;
    return DeleteResult::InUse;
}

} // namespace EventArchives
