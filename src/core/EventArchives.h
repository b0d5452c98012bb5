#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/// Event archives: one ".eve" file per event, beside the program.
namespace EventArchives {

inline constexpr QLatin1StringView Extension(".eve");

/// True when the trimmed name can only ever be a plain file name in the
/// program folder: no separator, no character Windows refuses in a file name
/// (the vertical bar among them), no control character, not "." or "..".
/// Pasting bypasses the key filter, so this is what keeps an event inside
/// the folder.
bool IsPlainName(const QString& name);

/// folder (ending with '/') + name + ".eve".
QString ArchivePath(const QString& folder, const QString& name);

enum class CreateResult { Created, AlreadyUsed, Refused };

/// Creates the empty archive of a trimmed event name. path receives the
/// archive path once the name is known to be plain. Never overwrites: an
/// archive that appears meanwhile is reported as already used.
CreateResult CreateArchive(const QString& folder, const QString& name, QString* path = nullptr);

/// File names of the ".eve" files of folder (any letter case, hidden ones
/// included, folders and subfolders left out) in the order the file system
/// gives them. Nothing when the folder does not exist.
std::optional<QStringList> ListArchives(const QString& folder);

/// The event name of an archive's file name: all but its last four characters.
QString EventName(const QString& fileName);

enum class DeleteResult { Deleted, AlreadyGone, ReadOnly, InUse };

/// Deletes the archive at path and says why when it could not.
DeleteResult DeleteArchive(const QString& path);

} // namespace EventArchives
