#pragma once

#include <QColor>
#include <QWidget>

/// A decorative strip that carries a short text: headings and instructions
/// of the booking screens, drawn rather than shipped as bitmaps.
class CaptionStrip : public QWidget {
    Q_OBJECT
public:
    CaptionStrip(const QString& text, const QColor& fill, const QColor& ink, const QFont& font,
                 QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_fill;
    QColor m_ink;
    Qt::Alignment m_alignment = Qt::AlignCenter;
};
