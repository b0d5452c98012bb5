#pragma once

#include "kit/PictureButton.h"

#include <QColor>

class CaptionStrip;
class QLineEdit;
class QPushButton;
class QWidget;

/// The shared look of the seat assignment screen and its dialogs.
namespace BookingLook {

inline const QColor ScreenTop{0xFF427AA8u};
inline const QColor WorkSection{0xFFC8D6E3u};
inline const QColor SearchBand{0xFFD6DCE2u};
inline const QColor FieldPanel{0xFFDEE8F0u};
inline const QColor SteelBlue{0xFF4682B4u};
inline const QColor Amber{0xFFFDB633u};
inline const QColor DarkGreen{0xFF1E6B30u};
inline const QColor Crimson{0xFFDC143Cu};

/// A dark strip with a white instruction on it.
CaptionStrip* InstructionStrip(const QString& text, QWidget* parent);
/// A Verdana 12 bold edit field of at most maxLength characters.
QLineEdit* Field(const QString& name, const QString& caption, int maxLength, QWidget* parent);
/// A plain dialog button; Enter on it is handled by the dialog.
QPushButton* DialogButton(const QString& name, const QString& label, QWidget* parent);
/// Enter in field moves the focus to next and goes no further.
void MoveFocusOnEnter(QWidget* field, QWidget* next);

/// The blue command face with white text, and the light one with red text.
PictureButton::Face CommandFace();
PictureButton::Face BookingFace();

} // namespace BookingLook
