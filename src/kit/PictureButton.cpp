#include "PictureButton.h"

#include "kit/FocusRing.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

PictureButton::PictureButton(const QString& label, const Face& face, QWidget* parent)
    : QAbstractButton(parent), m_face(face)
{
    init(label);
}

PictureButton::PictureButton(const QString& svgResource, const QString& label, QWidget* parent)
    : QAbstractButton(parent), m_picture(new QSvgRenderer(svgResource, this))
{
    init(label);
    setToolTip(label);
}

void PictureButton::init(const QString& label)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    FocusRing::SetDrawnByItself(this, drawsFocusRing());
}

void PictureButton::setFace(const Face& face)
{
    m_face = face;
    update();
}

void PictureButton::setIconResource(const QString& svgResource)
{
    delete m_icon;
    m_icon = new QSvgRenderer(svgResource, this);
    update();
}

QSize PictureButton::sizeHint() const
{
    if (m_picture)
        return m_picture->defaultSize();
    return QSize(125, 32);
}

void PictureButton::paintFace(QPainter& painter, const QRectF& area)
{
    QColor top = m_face.top;
    QColor bottom = m_face.bottom;
    if (isDown()) {
        top = top.darker(120);
        bottom = bottom.darker(120);
    } else if (underMouse()) {
        top = top.lighter(112);
        bottom = bottom.lighter(112);
    }
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    QPainterPath path;
    path.addRoundedRect(area, m_face.radius, m_face.radius);
    painter.fillPath(path, gradient);
    painter.setPen(QPen(m_face.border, 1));
    painter.drawPath(path);

    QRectF textArea = area.adjusted(8, 0, -8, 0);
    if (m_icon) {
        const qreal side = qMin(area.height() - 10, 28.0);
        const QRectF iconArea(area.left() + 8, area.center().y() - side / 2, side, side);
        m_icon->render(&painter, iconArea);
        textArea.setLeft(iconArea.right() + 6);
    }
    painter.setFont(m_face.font);
    painter.setPen(isEnabled() ? m_face.text : QColor(Qt::gray));
    painter.drawText(textArea, Qt::AlignCenter | Qt::TextWordWrap, text());
}

void PictureButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_picture) {
        // A pressed picture sinks a little; artwork may mask itself with
        // white shapes, so it is never faded or tinted.
        m_picture->render(&painter, isDown() ? area.adjusted(1, 1, 1, 1) : area);
    } else {
        paintFace(painter, area);
    }
    // Drawn inside the face: the ring covers its edge, never what lies around
    // the button. Its corners are never rounder than the ring is wide, so
    // even a pill-shaped face has straight sides to its ring.
    if (drawsFocusRing() && hasFocus() && m_showFocus)
        FocusRing::Paint(painter, QRectF(rect()), qMin<qreal>(m_face.radius, FocusRing::Width));
}

void PictureButton::focusInEvent(QFocusEvent* event)
{
    switch (event->reason()) {
    case Qt::MouseFocusReason:
        m_showFocus = false;
        break;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        break; // the focus comes back as it left
    default:
        m_showFocus = true;
    }
    QAbstractButton::focusInEvent(event);
}

void PictureButton::keyPressEvent(QKeyEvent* event)
{
    // Once the keyboard is used the user needs to see where the focus is.
    if (!m_showFocus) {
        m_showFocus = true;
        update();
    }
    QAbstractButton::keyPressEvent(event);
}
