#pragma once

class QWidget;

/// With VELMORA_FIRST_PAINT set, the program prints "painted" and ends as
/// soon as its first window has been painted: how a start is timed as a
/// person sees it, from outside the process. Unset, nothing is watched and
/// the start costs one look at the environment.
namespace FirstPaint {

inline constexpr char Variable[] = "VELMORA_FIRST_PAINT";

void ReportIfAsked(QWidget* window);

} // namespace FirstPaint
