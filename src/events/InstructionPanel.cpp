/*
 * Stacks a bold red title and one word-wrapped label per line in a vertical layout, and paints a
 * bar in the strip its left margin keeps free.
 */
#include "InstructionPanel.h"

#include "kit/VelmoraFont.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

InstructionPanel::InstructionPanel(const QString& heading, const QStringList& lines, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 12, 8);
    layout->setSpacing(3);
    auto* title = new QLabel(heading, this);
    title->setObjectName(QStringLiteral("lblIstruzioniTitolo"));
    title->setFont(VelmoraFont(QStringLiteral("Arial"), 22, true));
    title->setStyleSheet(QStringLiteral("color: #C8102E;"));
    layout->addWidget(title);
    for (const QString& line : lines) {
        auto* label = new QLabel(line, this);
        label->setFont(VelmoraFont(QStringLiteral("Verdana"), 12));
        label->setStyleSheet(QStringLiteral("color: #1B2F45;"));
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    // The stretch takes up spare height, so the labels stay together at the top.
    layout->addStretch();
    setAccessibleName(heading);
    setAccessibleDescription(lines.join(QLatin1Char(' ')));
}

void InstructionPanel::paintEvent(QPaintEvent*)
{
    // A bullet-like accent bar down the left edge, like a printed notice.
    QPainter painter(this);
    // At a height of 100 the bar starts at 8 and is 84 tall, leaving 8 free at both ends like the
    // layout margins.
    painter.fillRect(QRect(0, 8, 6, height() - 16), QColor(0xFFF2A93Bu));
}
