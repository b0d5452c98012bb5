#pragma once

#include <QAbstractButton>
#include <QColor>

/// A link text: underlined Tahoma 14 in the colour its window gives it,
/// hand cursor, keyboard-focusable (its window's focus ring shows it),
/// named by its text.
class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit LinkButton(const QString& text, QWidget* parent = nullptr);

    void setColour(const QColor& colour);
    QColor colour() const { return m_colour; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour = Qt::black;
};
