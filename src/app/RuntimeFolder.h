#pragma once

#include <QString>

/// The folder of this user's run-time files (XDG_RUNTIME_DIR) that Qt asks
/// for. A session without one (a program started as root from a console, a
/// service) gets one of the user's own, mode 0700, before the application
/// object is made, so a normal start prints no warning.
namespace RuntimeFolder {

/// Whether path is a folder of this user's own, not a link, mode 0700.
bool IsUsable(const QString& path);

/// Leaves a usable XDG_RUNTIME_DIR as it is; otherwise makes or takes one
/// under the temporary folder and names it in XDG_RUNTIME_DIR. The folder
/// named, or empty when none could be made (Qt then says so itself).
QString Prepare();

} // namespace RuntimeFolder
