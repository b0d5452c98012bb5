#pragma once

#include "kit/DialogWindow.h"

class LinkButton;
class QAbstractButton;
class PictureButton;

/// A small window with one link to outside content: a link text and a
/// picture that share the same handlers, and a Chiudi button.
class LinkWindow : public DialogWindow {
    Q_OBJECT
public:
    static QColor RestColour() { return QColor(0xFF00008Bu); }
    static QColor HeldColour() { return QColor(0xFFFFA500u); }

    LinkButton* lnkWeb = nullptr;
    PictureButton* btnChiudi = nullptr;

    void lnkWebClick();
    void lnkWebMouseDown();
    void lnkWebMouseUp();
    void btnChiudiClick();

protected:
    LinkWindow(QWidget* owner, const QString& caption, QSize clientSize, const QColor& top,
               const QColor& bottom);

    /// The command handed to the desktop when the link is clicked.
    virtual QString LinkCommand() const = 0;
    void FormShow() override;
    /// Creates lnkWeb on parent and binds it and the picture to the handlers.
    void addLink(QWidget* parent, const QString& text, QAbstractButton* picture);
    void addChiudi(QWidget* parent, const QRect& geometry);

private:
    void bindLink(QAbstractButton* control);
};
