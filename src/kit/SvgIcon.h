#pragma once

#include <QIcon>
#include <QString>

/// An icon drawn from an SVG picture, at each size when that size is first
/// wanted, by the same renderer as the pictures: no icon plug-in is loaded,
/// so a window icon costs nothing before a window shows.
QIcon SvgIcon(const QString& svgResource);
