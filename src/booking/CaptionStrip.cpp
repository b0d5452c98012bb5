#include "CaptionStrip.h"

#include <QPainter>
#include <QPainterPath>

CaptionStrip::CaptionStrip(const QString& text, const QColor& fill, const QColor& ink, const QFont& font,
                           QWidget* parent)
    : QWidget(parent), m_text(text), m_fill(fill), m_ink(ink)
{
    setFont(font);
    setAccessibleName(text);
}

void CaptionStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(area, 5, 5);
    painter.fillPath(path, m_fill);
    painter.setPen(m_ink);
    painter.drawText(area.adjusted(10, 2, -10, -2), int(m_alignment) | Qt::TextWordWrap, m_text);
}
