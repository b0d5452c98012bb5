/*
 * Draws a text field's panel once into a pixmap and copies it from Qt's shared pixmap cache on
 * later repaints. Fields given this style share one proxy object, which passes other elements, and
 * panels it cannot copy plainly, to the base style.
 */
#include "FieldStyle.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionFrame>

namespace {

class CachedPanelStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        // Only a plain copy onto the screen: a scaled painter (a print, a
        // zoomed grab) gets the style's own drawing.
        if (element != PE_PanelLineEdit || !frame || !painter->device() ||
            painter->transform().type() > QTransform::TxTranslate || option->rect.isEmpty()) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const qreal ratio = painter->device()->devicePixelRatio();
        // Holds what the drawing depends on. A value left out would let a field get a panel drawn
        // for another state, palette or screen scale.
        const QString key = QStringLiteral("velmora-field:%1:%2x%3:%4:%5:%6:%7:%8:%9")
                                .arg(baseStyle()->name())
                                .arg(option->rect.width())
                                .arg(option->rect.height())
                                .arg(uint(option->state))
                                .arg(frame->lineWidth)
                                .arg(uint(frame->features))
                                .arg(option->palette.cacheKey())
                                .arg(ratio)
                                .arg(int(option->direction));
        QPixmap panel;
        if (!QPixmapCache::find(key, &panel)) {
            // Sized in device pixels: a 200 by 24 field at ratio 1.5 needs 300 by 36.
            panel = QPixmap((QSizeF(option->rect.size()) * ratio).toSize());
            panel.setDevicePixelRatio(ratio);
            panel.fill(Qt::transparent);
            QStyleOptionFrame placed(*frame);
            // Drawn at the origin, since the same panel is copied to fields at other positions.
            placed.rect = QRect(QPoint(0, 0), option->rect.size());
            QPainter drawing(&panel);
            QProxyStyle::drawPrimitive(element, &placed, &drawing, widget);
            // Painting must end before the pixmap is handed to the cache.
            drawing.end();
            QPixmapCache::insert(key, panel);
        }
        painter->drawPixmap(option->rect.topLeft(), panel);
    }
};

QStyle* cachedPanelStyle()
{
    // Becomes null when the application deletes its child, so a later call builds a new style
    // instead of using a dead one.
    static QPointer<CachedPanelStyle> style;
    if (!style) {
        // The application's own style, in a copy of its own: a proxy owns
        // the style it stands in front of.
        QStyle* base = QStyleFactory::create(QApplication::style()->name());
        style = new CachedPanelStyle(base);
        // setStyle() on a widget does not take ownership, so the application is made the owner.
        style->setParent(qApp);
    }
    return style;
}

} // namespace

void UseCachedFieldPanel(QLineEdit* field)
{
    field->setStyle(cachedPanelStyle());
}
