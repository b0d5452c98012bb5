#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

/// A decorative SVG picture that scales to its rectangle.
///
/// Drawn once per size and kept as a bitmap shared by every picture of the
/// same resource, so a dialog opened again and again neither reads the SVG
/// again nor renders it on each paint.
class Picture : public QWidget {
    Q_OBJECT
public:
    explicit Picture(const QString& svgResource, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap shared() const;

    QString m_resource;
    // The shared bitmap, as a part of the window's backdrop last painted.
    QPixmap m_kept;
};
