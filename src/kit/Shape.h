#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

class QPainter;

/// Fills the whole widget with a vertical gradient (window backgrounds).
void PaintVerticalGradient(QWidget* widget, const QColor& top, const QColor& bottom);
/// The same gradient over area, with painter.
void PaintVerticalGradient(QPainter& painter, const QRect& area, const QColor& top, const QColor& bottom);

/// A background shape: a rectangle with a solid or vertical-gradient fill
/// and an optional border, like the frames and bands of the screens.
class Shape : public QWidget {
    Q_OBJECT
public:
    explicit Shape(QWidget* parent = nullptr);
    Shape(const QColor& fill, QWidget* parent = nullptr);
    Shape(const QColor& top, const QColor& bottom, QWidget* parent = nullptr);

    void setFill(const QColor& fill);
    void setGradient(const QColor& top, const QColor& bottom);
    void setBorder(const QColor& color, qreal width = 1.0);
    void setRadius(qreal radius);
    /// Keeps the shape as drawn and copies it at each paint: for a shape in a
    /// dialog opened again and again, whose smoothed corners cost more to
    /// draw than the copy does (at four bytes a pixel of memory).
    void setKeptDrawn(bool kept);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void draw(QPainter& painter) const;

    QColor m_top = Qt::white;
    QColor m_bottom = Qt::white;
    QColor m_border = Qt::transparent;
    qreal m_borderWidth = 0;
    qreal m_radius = 0;
    bool m_kept = false;
    QPixmap m_drawn;
};
