#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

class QSvgRenderer;

/// A clickable picture: either an SVG artwork or a drawn button face with its
/// label. Keyboard-focusable, hand cursor, and named by its label for
/// assistive technology. A click focuses it too, but only keyboard focus
/// shows the focus ring.
class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Face {
        QColor top = QColor(0x3A, 0x7B, 0xC8);
        QColor bottom = QColor(0x1B, 0x4F, 0x8E);
        QColor border = QColor(0x12, 0x3A, 0x6A);
        QColor text = Qt::white;
        QFont font;
        int radius = 6;
    };

    /// A button face drawn with its label.
    PictureButton(const QString& label, const Face& face, QWidget* parent = nullptr);
    /// An SVG picture; label names it (tooltip and accessible name) and is
    /// drawn only if drawLabel is set.
    PictureButton(const QString& svgResource, const QString& label, QWidget* parent = nullptr);

    void setFace(const Face& face);
    const Face& face() const { return m_face; }
    void setIconResource(const QString& svgResource);
    QSize sizeHint() const override;
    /// A drawn face carries the focus ring inside it; a picture, often small,
    /// is left whole and gets the window's ring around it.
    bool drawsFocusRing() const { return m_picture == nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void init(const QString& label);
    void paintFace(QPainter& painter, const QRectF& area);

    Face m_face;
    QSvgRenderer* m_picture = nullptr;
    QSvgRenderer* m_icon = nullptr;
    bool m_showFocus = true;
};
