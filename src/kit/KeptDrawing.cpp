#include "KeptDrawing.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

void PaintKept(QWidget* widget, QPixmap& kept, const std::function<void(QPainter&)>& draw)
{
    const qreal ratio = widget->devicePixelRatioF();
    const QSize pixels = (QSizeF(widget->size()) * ratio).toSize();
    if (pixels.isEmpty())
        return;
    if (kept.size() != pixels || kept.devicePixelRatio() != ratio) {
        kept = QPixmap(pixels);
        kept.setDevicePixelRatio(ratio);
        kept.fill(Qt::transparent);
        QPainter drawing(&kept);
        draw(drawing);
    }
    QPainter(widget).drawPixmap(0, 0, kept);
}
