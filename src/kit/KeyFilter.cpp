/*
 * Key presses of a control pass through a handler first, and two helpers serve such handlers with
 * focus moves and a test for Enter.
 */
#include "KeyFilter.h"

#include <QKeyEvent>
#include <QWidget>

// The control is the parent, so the filter is destroyed with it. The handler must not be empty,
// because eventFilter calls it unchecked.
KeyFilter::KeyFilter(QWidget* control, Handler handler) : QObject(control), m_handler(std::move(handler)) {}

KeyFilter* KeyFilter::install(QWidget* control, Handler handler)
{
    auto* filter = new KeyFilter(control, std::move(handler));
    control->installEventFilter(filter);
    return filter;
}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && m_handler(static_cast<QKeyEvent*>(event)))
        return true;
    return QObject::eventFilter(watched, event);
}

void MoveFocusByKeyboard(QWidget* next)
{
    next->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    next->setFocus(Qt::TabFocusReason);
}

bool IsEnterKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}
