#include "DialogWindow.h"

#include "kit/FocusRing.h"
#include "kit/MinimiseGuard.h"
#include "kit/Shape.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>

DialogWindow::DialogWindow(QWidget* owner, const QString& caption, QSize clientSize, const QColor& top,
                           const QColor& bottom)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_top(top), m_bottom(bottom)
{
    setWindowTitle(caption);
    setFixedSize(clientSize);
    // The gradient covers every pixel: nothing need be cleared under it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setModal(true);
    RestoreWhenMinimised(this);
}

void DialogWindow::setBackground(const QColor& top, const QColor& bottom)
{
    m_top = top;
    m_bottom = bottom;
    update();
}

void DialogWindow::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        QRect area;
        if (m_centredOnOwner && parentWidget())
            area = parentWidget()->window()->frameGeometry();
        else if (const QScreen* screen = QGuiApplication::primaryScreen())
            area = screen->availableGeometry();
        // Placed by its inside, which is known before the first showing as
        // after it: a dialog shown again (the booking dialog is kept) opens
        // where it opened the first time, not a title bar lower.
        if (area.isValid())
            setGeometry(QRect(area.center() - rect().center(), size()));
    }
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FocusRing::AttachAll(this);
        FormShow();
    }
}

void DialogWindow::paintEvent(QPaintEvent*)
{
    PaintVerticalGradient(this, m_top, m_bottom);
}

void DialogWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()))
            button->click();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
