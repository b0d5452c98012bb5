#pragma once

#include "core/store/ListTypes.h"

#include <QString>
#include <QStringList>

class QFileInfo;

#include <optional>

/// Event archives: one ".eve" file per event, beside the program.
namespace EventArchives {

inline constexpr QLatin1StringView Extension(".eve");

/// The longest archive file name, in bytes of the file system's encoding.
inline constexpr int MaxFileNameBytes = 255;

/// True when the trimmed name can only ever be a plain file name in the
/// program folder, here and on the Windows workstations and sticks the folder
/// may be copied to: no separator, no character Windows refuses in a file
/// name (the vertical bar among them), no control character, not "." or
/// "..", no device name of Windows (CON, PRN, AUX, NUL, COM0-9, LPT0-9 and
/// the ports with a superscript digit, with or without an extension, in any
/// case), not a side file's name, and an archive file name of at most
/// MaxFileNameBytes bytes. Pasting bypasses the key filter, so this is what
/// keeps an event inside the folder.
bool IsPlainName(const QString& name);

/// True for a folder entry that is an event archive: a regular file (not a
/// link, folder or special file) named *.eve in any letter case, not a side
/// file.
bool IsArchive(const QFileInfo& entry);

/// folder (ending with '/') + name + ".eve".
QString ArchivePath(const QString& folder, const QString& name);

/// Failed: a store on a server could not reach it (never for a folder).
using CreateResult = ListTypes::Created;

/// Creates the empty archive of a trimmed event name. path receives the
/// archive path once the name is known to be plain. A name equal to an
/// existing archive's ignoring letter case is already used; equal to anything
/// else in the folder (a folder, a link, a special file), it is refused.
/// Never overwrites: an archive that appears meanwhile is reported as already
/// used. A history left beside the name by an archive deleted by hand goes.
CreateResult CreateArchive(const QString& folder, const QString& name, QString* path = nullptr);

/// File names of the archives of folder (any letter case, hidden ones
/// included; folders, subfolders, links, special files and side files left
/// out), by name ignoring letter case, ties by the exact name. Nothing when
/// the folder does not exist.
std::optional<QStringList> ListArchives(const QString& folder);

/// The event name of an archive's file name: all but its last four characters.
QString EventName(const QString& fileName);

/// Failed: a store on a server could not reach it (never for a folder).
using DeleteResult = ListTypes::Deleted;

/// Deletes the archive at path, its seat plan and its history beside it
/// (History::Folder), and says why when it could not. The deletion
/// takes the lock a save takes, waiting as long as a save would: while another
/// workstation saves the archive it is not deleted (Busy), and holder, when
/// given, receives that workstation's name (empty when its lock does not say).
DeleteResult DeleteArchive(const QString& path, QString* holder = nullptr);

} // namespace EventArchives
