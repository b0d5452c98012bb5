/*
 * Builds a font sized in pixels, hinting at a typewriter or sans-serif substitute should the
 * family be missing.
 */
#include "VelmoraFont.h"

QFont VelmoraFont(const QString& family, int pixelSize, bool bold)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleHint(family == QLatin1String("Courier New") ? QFont::TypeWriter : QFont::SansSerif);
    return font;
}
