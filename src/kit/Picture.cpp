#include "Picture.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

Picture::Picture(const QString& svgResource, QWidget* parent) : QWidget(parent), m_resource(svgResource) {}

QSize Picture::sizeHint() const
{
    static QHash<QString, QSize> sizes;
    auto found = sizes.constFind(m_resource);
    if (found == sizes.constEnd())
        found = sizes.insert(m_resource, QSvgRenderer(m_resource).defaultSize());
    return *found;
}

void Picture::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels.isEmpty())
        return;
    const QString key = QStringLiteral("velmora-picture:%1:%2x%3")
                            .arg(m_resource)
                            .arg(pixels.width())
                            .arg(pixels.height());
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = QPixmap(pixels);
        pixmap.fill(Qt::transparent);
        QPainter drawing(&pixmap);
        drawing.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer(m_resource).render(&drawing, QRectF(QPointF(), QSizeF(pixels)));
        drawing.end();
        QPixmapCache::insert(key, pixmap);
    }
    pixmap.setDevicePixelRatio(ratio);
    QPainter(this).drawPixmap(0, 0, pixmap);
}
