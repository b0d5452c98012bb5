#pragma once

#include <QString>

#include <cstdio>
#include <optional>

/// The options a person asks of the program before any window: they need
/// no display, so they are answered before the application object is made.
namespace CommandLine {

/// "--help" (or "-h") prints the usage, "--version" the version, to out;
/// the exit code then, nothing when the arguments ask for neither.
std::optional<int> Answer(int argc, char** argv, std::FILE* out);

/// Without a graphical display to open windows on (no DISPLAY, no
/// WAYLAND_DISPLAY, no platform named by QT_QPA_PLATFORM or -platform), says
/// so to err in words a person reads, where Qt would abort; the exit code
/// then, nothing when a display may be there.
std::optional<int> RefuseWithoutDisplay(int argc, char** argv, std::FILE* err);

QString Usage();
QString Version();

} // namespace CommandLine
