#pragma once

#include <QLabel>

/// A label that shows a figure, such as a count. A screen reader hears what
/// it counts and the figure together ("Posti totali: 123"), whenever the
/// figure is written, since an accessible name of its own would hide the text.
class FigureLabel : public QLabel {
    Q_OBJECT
public:
    FigureLabel(const QString& caption, const QString& figure, QWidget* parent = nullptr);

    const QString& caption() const { return m_caption; }
    /// What assistive technology is told: the caption and the figure shown.
    QString spokenText() const;

private:
    QString m_caption;
};
