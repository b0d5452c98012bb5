/*
 * Supplies the common look of the booking windows: strips, fields, buttons and faces. Widgets are
 * created with the given parent, which owns them, and the caller sets their geometry.
 */
#include "BookingLook.h"

#include "booking/CaptionStrip.h"

#include "kit/FieldStyle.h"
#include "kit/KeyFilter.h"
#include "kit/VelmoraFont.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace BookingLook {

CaptionStrip* InstructionStrip(const QString& text, QWidget* parent)
{
    return new CaptionStrip(text, QColor(0xFF1F4E79u), Qt::white,
                            VelmoraFont(QStringLiteral("Verdana"), 13, true), parent);
}

QLineEdit* Field(const QString& name, const QString& caption, int maxLength, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setAccessibleName(caption);
    field->setMaxLength(maxLength);
    field->setFont(VelmoraFont(QStringLiteral("Verdana"), 12, true));
    UseCachedFieldPanel(field);
    return field;
}

QPushButton* DialogButton(const QString& name, const QString& label, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setObjectName(name);
    // In a dialog, push buttons are auto-default unless told otherwise, and Enter in a field could
    // then click one. MoveFocusOnEnter gives that key another meaning.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(VelmoraFont(QStringLiteral("Tahoma"), 13));
    return button;
}

void MoveFocusOnEnter(QWidget* field, QWidget* next)
{
    // Only the pointer is captured, so next must exist as long as field can receive keys.
    KeyFilter::install(field, [next](QKeyEvent* event) {
        if (!IsEnterKey(event))
            return false;
        MoveFocusByKeyboard(next);
        // Enter is reported as handled; other keys return false above, so typing still works.
        return true;
    });
}

PictureButton::Face CommandFace()
{
    // Sets the font alone and keeps the default colours of Face.
    PictureButton::Face face;
    face.font = VelmoraFont(QStringLiteral("Verdana"), 13, true);
    return face;
}

PictureButton::Face BookingFace()
{
    PictureButton::Face face;
    face.top = QColor(0xFFFFFFFFu);
    face.bottom = QColor(0xFFE4E9EEu);
    face.border = QColor(0xFFB22222u);
    face.text = QColor(0xFFC8102Eu);
    face.font = VelmoraFont(QStringLiteral("Verdana"), 14, true);
    return face;
}

} // namespace BookingLook
