/*
 * Wires a link, shown as a text and a picture, and a closing button into a window whose subclass
 * supplies the command. Both link controls go through bindLink() to the same three handlers, so
 * pressing either one recolours the text and clicking either one opens LinkCommand(). A subclass
 * has to call addLink() and addChiudi() before the window is shown, because the handlers and
 * FormShow() use lnkWeb and btnChiudi, which start out null.
 */
#include "LinkWindow.h"

#include "info/LinkButton.h"
#include "info/TMisc.h"
#include "kit/PictureButton.h"
#include "kit/VelmoraFont.h"

LinkWindow::LinkWindow(QWidget* owner, const QString& caption, QSize clientSize, const QColor& top,
                       const QColor& bottom)
    : DialogWindow(owner, caption, clientSize, top, bottom)
{
}

void LinkWindow::addLink(QWidget* parent, const QString& text, QAbstractButton* picture)
{
    lnkWeb = new LinkButton(text, parent);
    lnkWeb->setObjectName(QStringLiteral("lnkWeb"));
    lnkWeb->setColour(RestColour());
    bindLink(lnkWeb);
    bindLink(picture);
}

void LinkWindow::bindLink(QAbstractButton* control)
{
    connect(control, &QAbstractButton::pressed, this, &LinkWindow::lnkWebMouseDown);
    connect(control, &QAbstractButton::released, this, &LinkWindow::lnkWebMouseUp);
    connect(control, &QAbstractButton::clicked, this, &LinkWindow::lnkWebClick);
}

void LinkWindow::addChiudi(QWidget* parent, const QRect& geometry)
{
    PictureButton::Face face;
    face.font = VelmoraFont(QStringLiteral("Verdana"), 12);
    btnChiudi = new PictureButton(QStringLiteral("Chiudi"), face, parent);
    btnChiudi->setObjectName(QStringLiteral("btnChiudi"));
    btnChiudi->setGeometry(geometry);
    connect(btnChiudi, &QAbstractButton::clicked, this, &LinkWindow::btnChiudiClick);
}

void LinkWindow::FormShow()
{
    // Done at each showing the program starts, so Enter presses Chiudi rather than a link control.
    btnChiudi->setFocus();
}

void LinkWindow::lnkWebClick()
{
    lnkWeb->setColour(RestColour());
    TMisc::Open(LinkCommand());
}

void LinkWindow::lnkWebMouseDown()
{
    lnkWeb->setColour(HeldColour());
}

void LinkWindow::lnkWebMouseUp()
{
    lnkWeb->setColour(RestColour());
}

void LinkWindow::btnChiudiClick()
{
    close();
}
