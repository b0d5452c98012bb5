/*
 * Draws an underlined text as a button, leaving clicks and keys to QAbstractButton; a new colour
 * triggers a repaint.
 */
#include "LinkButton.h"

#include "kit/VelmoraFont.h"

#include <QPainter>

LinkButton::LinkButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    QFont linkFont = VelmoraFont(QStringLiteral("Tahoma"), 14);
    linkFont.setUnderline(true);
    setFont(linkFont);
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void LinkButton::setColour(const QColor& colour)
{
    m_colour = colour;
    update();
}

QSize LinkButton::sizeHint() const
{
    // Painting insets the text by 2 on each side, so a text 100 wide gets 106 and has 102 to draw
    // in.
    return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(6, 4);
}

void LinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_colour);
    const QRect area = rect().adjusted(2, 0, -2, 0);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, text());
}
