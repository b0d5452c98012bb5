#pragma once

#include <QWidget>

class QSvgRenderer;

/// A decorative SVG picture that scales to its rectangle.
class Picture : public QWidget {
    Q_OBJECT
public:
    explicit Picture(const QString& svgResource, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer* m_renderer;
};
