#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class PictureButton;
class QLabel;
class QLineEdit;
class QWidget;
class Shape;

/// The look shared by the login and change-password windows.
namespace AccessLook {

inline QColor SteelBlue()
{
    return QColor(0x46, 0x82, 0xB4);
}

/// A command button with its label drawn in it.
PictureButton* MakeCommand(QWidget* parent, const char* name, const QString& label, QRect geometry);
/// A disabled command also looks disabled, not only greyed in its text.
void SetCommandEnabled(PictureButton* command, bool enabled);

/// The highlight frame around a password field: yellow shading to white,
/// hidden until the field has the focus. Make it before the field so it
/// lies beneath it.
Shape* MakeFocusFrame(QWidget* parent, const char* name, QRect fieldGeometry);
/// A masked Verdana 14 bold field.
QLineEdit* MakePasswordEdit(QWidget* parent, const char* name, const QString& accessibleName, QRect geometry);
/// A field's caption, tied to its field for assistive technology.
QLabel* MakeCaption(QWidget* parent, const char* name, const QString& text, QRect geometry, QWidget* buddy);
/// A framed band behind the picture or the fields.
Shape* MakeBand(QWidget* parent, const char* name, const QColor& top, const QColor& bottom, QRect geometry);
/// The title band: the padlock picture imgLogo and its note lblNota (rich
/// text) beside it.
QLabel* MakeTitle(QWidget* parent, const QString& picture, QRect band, QRect logo, const QString& noteHtml,
                  QRect note);
/// The hidden scratch label lblMemory.
QLabel* MakeMemory(QWidget* parent);

} // namespace AccessLook
