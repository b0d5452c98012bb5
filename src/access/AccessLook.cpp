/*
 * Builds ready-styled child widgets at fixed positions and gives each an object name. The Qt
 * parent owns what is made, so callers keep plain pointers and delete nothing. Siblings stack in
 * the order they are created, so a band or focus frame has to be made before whatever is to lie on
 * it. Button colours come from one helper, used both when a command is made and when it is enabled
 * or disabled.
 */
#include "AccessLook.h"

#include "kit/Picture.h"
#include "kit/PictureButton.h"
#include "kit/Shape.h"
#include "kit/VelmoraFont.h"

#include <QLabel>
#include <QLineEdit>

namespace AccessLook {

namespace {

PictureButton::Face commandFace(bool enabled)
{
    // A default Face already has the colours of an enabled command; only the disabled one replaces
    // them.
    PictureButton::Face face;
    face.font = VelmoraFont(QStringLiteral("Verdana"), 13, true);
    if (!enabled) {
        face.top = QColor(0xC9, 0xD3, 0xDD);
        face.bottom = QColor(0xA9, 0xB6, 0xC3);
        face.border = QColor(0x8A, 0x98, 0xA6);
    }
    return face;
}

QString name(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace

PictureButton* MakeCommand(QWidget* parent, const char* objectName, const QString& label, QRect geometry)
{
    auto* command = new PictureButton(label, commandFace(true), parent);
    command->setObjectName(name(objectName));
    command->setGeometry(geometry);
    return command;
}

void SetCommandEnabled(PictureButton* command, bool enabled)
{
    command->setEnabled(enabled);
    // The face is rebuilt from the flag on each call, so enabling a command again brings its
    // default colours back.
    command->setFace(commandFace(enabled));
}

Shape* MakeFocusFrame(QWidget* parent, const char* objectName, QRect fieldGeometry)
{
    auto* frame = new Shape(QColor(0xFF, 0xD4, 0x00), Qt::white, parent);
    frame->setObjectName(name(objectName));
    frame->setBorder(QColor(0xF2, 0xB7, 0x00), 1.5);
    frame->setRadius(5);
    // The frame reaches 5 pixels beyond the field on every side: a field at (34, 172) sized 343 x
    // 34 gets a frame at (29, 167) sized 353 x 44.
    frame->setGeometry(fieldGeometry.adjusted(-5, -5, 5, 5));
    frame->hide();
    return frame;
}

QLineEdit* MakePasswordEdit(QWidget* parent, const char* objectName, const QString& accessibleName,
                            QRect geometry)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name(objectName));
    edit->setAccessibleName(accessibleName);
    edit->setEchoMode(QLineEdit::Password);
    edit->setFont(VelmoraFont(QStringLiteral("Verdana"), 14, true));
    edit->setGeometry(geometry);
    return edit;
}

QLabel* MakeCaption(QWidget* parent, const char* objectName, const QString& text, QRect geometry,
                    QWidget* buddy)
{
    auto* caption = new QLabel(text, parent);
    caption->setObjectName(name(objectName));
    caption->setFont(VelmoraFont(QStringLiteral("Verdana"), 13, true));
    caption->setStyleSheet(QStringLiteral("color: white;"));
    caption->setGeometry(geometry);
    // The link is a pointer to the field, so the field has to be made before its caption.
    caption->setBuddy(buddy);
    return caption;
}

Shape* MakeBand(QWidget* parent, const char* objectName, const QColor& top, const QColor& bottom,
                QRect geometry)
{
    auto* band = new Shape(top, bottom, parent);
    band->setObjectName(name(objectName));
    band->setBorder(Qt::white, 2);
    band->setRadius(8);
    band->setGeometry(geometry);
    return band;
}

QLabel* MakeMemory(QWidget* parent)
{
    auto* memory = new QLabel(parent);
    memory->setObjectName(QStringLiteral("lblMemory"));
    // An explicit hide() keeps the label out of sight when the parent is shown later; without it
    // Qt would show it with the other children.
    memory->hide();
    return memory;
}

QLabel* MakeTitle(QWidget* parent, const QString& picture, QRect band, QRect logo, const QString& noteHtml,
                  QRect note)
{
    // Made first, so the picture and the note lie above it.
    MakeBand(parent, "shpTitolo", QColor(0xE6, 0xF0, 0xFA), QColor(0xB3, 0xCF, 0xEA), band);
    auto* image = new Picture(picture, parent);
    image->setObjectName(QStringLiteral("imgLogo"));
    image->setGeometry(logo);
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("lblNota"));
    label->setWordWrap(true);
    // Set outright so Qt does not guess the format from the text. Plain text passed as the note
    // must therefore have its markup characters escaped.
    label->setTextFormat(Qt::RichText);
    label->setFont(VelmoraFont(QStringLiteral("Verdana"), 12));
    label->setStyleSheet(QStringLiteral("color: #1D3B5C;"));
    label->setText(noteHtml);
    label->setGeometry(note);
    // Only the note is returned; the picture can be found by its object name.
    return label;
}

} // namespace AccessLook
