#include "Picture.h"

#include <QPainter>
#include <QSvgRenderer>

Picture::Picture(const QString& svgResource, QWidget* parent)
    : QWidget(parent), m_renderer(new QSvgRenderer(svgResource, this))
{
}

QSize Picture::sizeHint() const
{
    return m_renderer->defaultSize();
}

void Picture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_renderer->render(&painter, QRectF(rect()));
}
