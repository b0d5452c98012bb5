#include "DialogWindow.h"

#include "kit/FocusRing.h"
#include "kit/KeptDrawing.h"
#include "kit/MinimiseGuard.h"
#include "kit/ScreenFit.h"
#include "kit/Shape.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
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
    Backdrop::Redraw(this);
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
        // Before the focus rings join the controls, which may move into a
        // scrolling inside here.
        ScreenFit::FitFixed(this, designSize());
    }
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FocusRing::AttachAll(this);
        FormShow();
        // What the dialog made of its size on showing must fit too.
        ScreenFit::FitFixed(this, designSize());
    }
}

// The inside as drawn: the scrolling inside's size once the dialog has one,
// else the dialog's own fixed size.
QSize DialogWindow::designSize() const
{
    if (const QScrollArea* scroller = ScreenFit::ScrollerOf(this); scroller && scroller->widget())
        return scroller->widget()->size();
    return size();
}

void DialogWindow::done(int result)
{
    if (!m_keptWhenDone) {
        QDialog::done(result);
        return;
    }
    // As QDialog::done() did before Qt 6.3 closed the dialog: hidden, which
    // ends its modal loop, and the same signals.
    setResult(result);
    hide();
    // Not every platform moves activation on when a window hides; the owner
    // takes it back, so the next opening activates the dialog afresh.
    if (QWidget* owner = parentWidget())
        owner->window()->activateWindow();
    if (result == Accepted)
        emit accepted();
    else if (result == Rejected)
        emit rejected();
    emit finished(result);
}

void DialogWindow::paintEvent(QPaintEvent*)
{
    Backdrop::Paint(this,
                    [this](QPainter& painter) { PaintVerticalGradient(painter, rect(), m_top, m_bottom); });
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
