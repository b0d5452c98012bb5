/*
 * Builds the buttons and labels of the exchange dialogs with shared fonts and colours. Each
 * function returns a new widget owned by parent, so callers do not delete it but still have to
 * place it.
 */
#include "ExchangeLook.h"

#include "kit/PictureButton.h"
#include "kit/VelmoraFont.h"

#include <QLabel>

namespace ExchangeLook {

PictureButton* DialogButton(const QString& name, const QString& label, bool confirming, QWidget* parent)
{
    PictureButton::Face face;
    // A confirming button keeps the colours a Face starts with; only the plain one sets its own.
    // The font below applies to both.
    if (!confirming) {
        face.top = QColor(0xFA, 0xFA, 0xFA);
        face.bottom = QColor(0xD9, 0xDE, 0xE4);
        face.border = QColor(0x8A, 0x99, 0xA8);
        face.text = QColor(0x22, 0x33, 0x44);
    }
    face.font = VelmoraFont(QStringLiteral("Verdana"), 12, true);
    auto* button = new PictureButton(label, face, parent);
    button->setObjectName(name);
    return button;
}

QLabel* Heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(VelmoraFont(QStringLiteral("Verdana"), 14, true));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: white; background: #1F2F3F;"));
    return label;
}

QLabel* Caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(VelmoraFont(QStringLiteral("Verdana"), 12, true));
    label->setStyleSheet(QStringLiteral("color: #B22222; background: transparent;"));
    return label;
}

QLabel* Note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(VelmoraFont(QStringLiteral("Verdana"), 11));
    // Long text wraps within the width the caller sets, so the geometry needs enough height for
    // the wrapped lines.
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #1F3A57; background: transparent;"));
    return label;
}

} // namespace ExchangeLook
