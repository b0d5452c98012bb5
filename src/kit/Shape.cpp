/*
 * Paints the gradients and framed rectangles behind the controls. Each setter that alters the look
 * drops the kept picture and asks for a repaint; paintEvent then either goes through PaintKept
 * with that picture or calls draw directly, so both ways share the same drawing code.
 */
#include "Shape.h"

#include "kit/KeptDrawing.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

void PaintVerticalGradient(QWidget* widget, const QColor& top, const QColor& bottom)
{
    QPainter painter(widget);
    PaintVerticalGradient(painter, widget->rect(), top, bottom);
}

void PaintVerticalGradient(QPainter& painter, const QRect& area, const QColor& top, const QColor& bottom)
{
    // The end is top plus height because QRect::bottom() lies one pixel short of it: for top 10
    // and height 100 the gradient runs to 110, not 109.
    QLinearGradient gradient(0, area.top(), 0, area.top() + area.height());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(area, gradient);
}

Shape::Shape(QWidget* parent) : QWidget(parent) {}

Shape::Shape(const QColor& fill, QWidget* parent) : QWidget(parent), m_top(fill), m_bottom(fill) {}

Shape::Shape(const QColor& top, const QColor& bottom, QWidget* parent)
    : QWidget(parent), m_top(top), m_bottom(bottom)
{
}

void Shape::setFill(const QColor& fill)
{
    setGradient(fill, fill);
}

void Shape::setGradient(const QColor& top, const QColor& bottom)
{
    m_top = top;
    m_bottom = bottom;
    // The kept picture still has the old colours, so it must go before the repaint.
    m_drawn = QPixmap();
    update();
}

void Shape::setBorder(const QColor& color, qreal width)
{
    m_border = color;
    m_borderWidth = width;
    m_drawn = QPixmap();
    update();
}

void Shape::setRadius(qreal radius)
{
    m_radius = radius;
    m_drawn = QPixmap();
    update();
}

void Shape::setKeptDrawn(bool kept)
{
    m_kept = kept;
    // Dropping the picture also frees its memory when keeping is switched off. The look is the
    // same either way, so no repaint is asked for.
    m_drawn = QPixmap();
}

void Shape::paintEvent(QPaintEvent*)
{
    if (m_kept) {
        PaintKept(this, m_drawn, [this](QPainter& painter) { draw(painter); });
        return;
    }
    QPainter painter(this);
    draw(painter);
}

void Shape::draw(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so half of it would fall outside the widget and be cut off.
    // With a border of 4 the path moves in by 2 and the stroke covers 0 to 4.
    const qreal inset = m_borderWidth / 2;
    const QRectF area = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, m_top);
    gradient.setColorAt(1, m_bottom);
    QPainterPath path;
    path.addRoundedRect(area, m_radius, m_radius);
    painter.fillPath(path, gradient);
    // Qt draws a pen of width 0 as a line one pixel wide, so no border has to mean no stroke at
    // all.
    if (m_borderWidth > 0) {
        painter.setPen(QPen(m_border, m_borderWidth));
        painter.drawPath(path);
    }
}
