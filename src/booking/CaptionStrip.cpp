/*
 * Paints a rounded, filled strip with word-wrapped text and keeps the result in m_drawn between
 * paints. A change of alignment, font or style empties that pixmap, so the next paintEvent draws
 * it afresh.
 */
#include "CaptionStrip.h"

#include "kit/KeptDrawing.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

CaptionStrip::CaptionStrip(const QString& text, const QColor& fill, const QColor& ink, const QFont& font,
                           QWidget* parent)
    : QWidget(parent), m_text(text), m_fill(fill), m_ink(ink)
{
    setFont(font);
    setAccessibleName(text);
}

void CaptionStrip::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    m_drawn = QPixmap();
    update();
}

void CaptionStrip::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_drawn = QPixmap();
    QWidget::changeEvent(event);
}

void CaptionStrip::paintEvent(QPaintEvent*)
{
    PaintKept(this, m_drawn, [this](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(font());
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(area, 5, 5);
        painter.fillPath(path, m_fill);
        painter.setPen(m_ink);
        // The text gets a further margin inside the half-pixel inset: a 670 by 30 strip has an
        // area of 669 by 29, which leaves 649 by 25 for the words.
        painter.drawText(area.adjusted(10, 2, -10, -2), int(m_alignment) | Qt::TextWordWrap, m_text);
    });
}
