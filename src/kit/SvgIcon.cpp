/*
 * Gives a QIcon an engine that keeps only the resource name and loads the SVG again at each paint.
 * Pixmaps go through the same paint, so both ways of drawing agree.
 */
#include "SvgIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

class SvgIconEngine : public QIconEngine {
public:
    explicit SvgIconEngine(const QString& resource) : m_resource(resource) {}

    // Mode and state are ignored: a disabled icon looks like a normal one.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        QSvgRenderer renderer(m_resource);
        renderer.render(painter, QRectF(rect));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap's contents are undefined, so it is cleared before the picture is drawn over
        // it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new SvgIconEngine(m_resource); }
    QString key() const override { return QStringLiteral("VelmoraSvgIcon"); }

private:
    QString m_resource;
};

} // namespace

QIcon SvgIcon(const QString& svgResource)
{
    // QIcon takes ownership of the engine.
    return QIcon(new SvgIconEngine(svgResource));
}
