#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

/// A decorative strip that carries a short text: headings and instructions
/// of the booking screens, drawn rather than shipped as bitmaps.
class CaptionStrip : public QWidget {
    Q_OBJECT
public:
    CaptionStrip(const QString& text, const QColor& fill, const QColor& ink, const QFont& font,
                 QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setAlignment(Qt::Alignment alignment);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    QColor m_fill;
    QColor m_ink;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    // The strip as last drawn: its text is laid out again only when its
    // size, font or alignment change.
    QPixmap m_drawn;
};
