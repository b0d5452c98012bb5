/*
 * An SVG is rendered once into a pixmap held in QPixmapCache, and painting copies that pixmap. A
 * picture that joined its window's backdrop hands the same pixmap to PaintKept through m_kept, so
 * the backdrop can show it instead.
 */
#include "Picture.h"

#include "kit/KeptDrawing.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

Picture::Picture(const QString& svgResource, QWidget* parent) : QWidget(parent), m_resource(svgResource) {}

QSize Picture::sizeHint() const
{
    // Shared by all pictures, so the SVG is read for its size once per resource.
    static QHash<QString, QSize> sizes;
    auto found = sizes.constFind(m_resource);
    if (found == sizes.constEnd())
        found = sizes.insert(m_resource, QSvgRenderer(m_resource).defaultSize());
    return *found;
}

QPixmap Picture::shared() const
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels.isEmpty())
        return QPixmap();
    // The ratio is part of the key because 100 x 50 at ratio 2 and 200 x 100 at ratio 1 both need
    // 200 x 100 pixels, yet their pixmaps differ in ratio.
    const QString key = QStringLiteral("velmora-picture:%1:%2x%3@%4")
                            .arg(m_resource)
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(ratio);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = QPixmap(pixels);
        pixmap.fill(Qt::transparent);
        QPainter drawing(&pixmap);
        drawing.setRenderHint(QPainter::Antialiasing);
        // The target is in device pixels, as the pixmap has no ratio set yet.
        QSvgRenderer(m_resource).render(&drawing, QRectF(QPointF(), QSizeF(pixels)));
        drawing.end();
        // Set before it is shared: setting it later would copy it.
        pixmap.setDevicePixelRatio(ratio);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

void Picture::paintEvent(QPaintEvent*)
{
    const QPixmap pixmap = shared();
    if (pixmap.isNull())
        return;
    if (!Backdrop::IsPart(this)) {
        QPainter(this).drawPixmap(0, 0, pixmap);
        return;
    }
    // The shared bitmap is the kept drawing, without a copy of its own.
    if (m_kept.cacheKey() != pixmap.cacheKey())
        m_kept = pixmap;
    // The pixmap normally fits already, so the function runs only when the backdrop refreshes this
    // part after a change of size or ratio.
    PaintKept(this, m_kept, [this](QPainter& painter) { painter.drawPixmap(0, 0, shared()); });
}
