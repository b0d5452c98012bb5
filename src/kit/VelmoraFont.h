#pragma once

#include <QFont>
#include <QString>

/// Font of the given family at a size in device-independent pixels, the unit
/// every size of the screens is designed in.
QFont VelmoraFont(const QString& family, int pixelSize, bool bold = false);
