#include "EventArchives.h"

#include "core/rows/Rows.h"
#include "core/files/FileStore.h"
#include "core/files/SaveLock.h"
#include "core/store/SharedPlan.h"
#include "core/history/FolderHistory.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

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

// Windows opens a device instead of a file for these names, whatever
// extension follows and whatever blanks stand before it; a folder copied to
// such a workstation or to a stick formatted for it must keep every archive.
// The superscript digits count as digits there.
bool isDeviceName(const QString& fileName)
{
    static const QStringList devices = [] {
        QStringList names{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                          QStringLiteral("NUL")};
        for (const QString& port : {QStringLiteral("COM"), QStringLiteral("LPT")}) {
            for (const QChar digit : QStringLiteral("0123456789\u00B9\u00B2\u00B3"))
                names.append(port + digit);
        }
        return names;
    }();
    QStringView stem = QStringView(fileName).left(fileName.indexOf(QLatin1Char('.')));
    while (!stem.isEmpty() && stem.back() == u' ')
        stem.chop(1);
    return std::any_of(devices.begin(), devices.end(), [stem](const QString& device) {
        return stem.compare(device, Qt::CaseInsensitive) == 0;
    });
}

// Velmora's own lock, presence and temporary files beside the archives.
// What stands in the folder under the archive's name compared as a file
// system that ignores letter case compares it.
enum class NameTaken { No, ByArchive, ByOther };

NameTaken nameTaken(const QString& folder, const QString& fileName)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    NameTaken taken = NameTaken::No;
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (info.fileName().compare(fileName, Qt::CaseInsensitive) != 0)
            continue;
        if (!IsArchive(info))
            return NameTaken::ByOther;
        taken = NameTaken::ByArchive;
    }
    return taken;
}

bool lessByName(const QString& a, const QString& b)
{
    const int order = QString::compare(a, b, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
}

} // namespace

bool IsPlainName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    const QString fileName = name + Extension;
    return !hasUnsafeCharacter(name) && !isDeviceName(fileName) && !FileStore::IsSideFileName(fileName) &&
           QFile::encodeName(fileName).size() <= MaxFileNameBytes;
}

bool IsArchive(const QFileInfo& entry)
{
    return entry.fileName().endsWith(Extension, Qt::CaseInsensitive) && !FileStore::IsSideFileName(entry.fileName()) &&
           !entry.isSymLink() && entry.isFile();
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
    if (path)
        *path = archive;
    if (archive.size() > Rows::MaxPathLength)
        return CreateResult::Refused;
    // Two names that differ only in letter case are one file on the sticks
    // and workstations the folder travels to: the second would be lost there.
    switch (nameTaken(folder, name + Extension)) {
    case NameTaken::ByArchive:
        return CreateResult::AlreadyUsed;
    case NameTaken::ByOther:
        return CreateResult::Refused;
    case NameTaken::No:
        break;
    }
    if (Rows::CreateNewEmptyFile(archive)) {
        // An archive deleted once by hand may have left its history: a new
        // event of its name starts with none.
        History::Folder::RemoveBeside(archive);
        return CreateResult::Created;
    }
    return IsArchive(QFileInfo(archive)) ? CreateResult::AlreadyUsed : CreateResult::Refused;
}

std::optional<QStringList> ListArchives(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (IsArchive(info))
            names.append(info.fileName());
    }
    std::sort(names.begin(), names.end(), lessByName);
    return names;
}

QString EventName(const QString& fileName)
{
    return fileName.chopped(qMin<qsizetype>(4, fileName.size()));
}

DeleteResult DeleteArchive(const QString& path, QString* holder)
{
    // A lock that cannot be made at all stops no save either; the deletion
    // then goes on and says why it failed, if it does.
    SaveLock lock(SaveLock::PathFor(path), SaveLock::DefaultStaleMilliseconds);
    if (!lock.tryLock(SaveLock::DefaultWaitMilliseconds) && lock.error() == SaveLock::Error::Held) {
        if (holder)
            *holder = lock.holder();
        return DeleteResult::Busy;
    }
    // The event's seat plan goes with it, so a new event of the same name
    // never finds an old plan; nobody may be saving the plan meanwhile.
    const QString plan = FolderPlan::PathFor(path);
    SaveLock planLock(SaveLock::PathFor(plan), SaveLock::DefaultStaleMilliseconds);
    if (FileStore::Exists(plan) && !planLock.tryLock(SaveLock::DefaultWaitMilliseconds) &&
        planLock.error() == SaveLock::Error::Held) {
        if (holder)
            *holder = planLock.holder();
        return DeleteResult::Busy;
    }
    QFile file(path);
    if (file.remove()) {
        QFile::remove(plan);
        // The history goes with its event, under the same lock.
        History::Folder::RemoveBeside(path);
        return DeleteResult::Deleted;
    }
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return DeleteResult::AlreadyGone;
    if (!info.isWritable() || !QFileInfo(info.absolutePath()).isWritable())
        return DeleteResult::ReadOnly;
    return DeleteResult::InUse;
}

} // namespace EventArchives
