/*
 * Runs one handler when a control gains the keyboard focus and another when it loses it, as an
 * event filter that is also the control's child and so is deleted with it at the latest.
 */
#include "FocusWatch.h"

#include <QEvent>
#include <QWidget>

FocusWatch::FocusWatch(QWidget* control, Handler onEnter, Handler onExit)
    : QObject(control), m_onEnter(std::move(onEnter)), m_onExit(std::move(onExit))
{
}

FocusWatch* FocusWatch::install(QWidget* control, Handler onEnter, Handler onExit)
{
    auto* watch = new FocusWatch(control, std::move(onEnter), std::move(onExit));
    control->installEventFilter(watch);
    return watch;
}

void FocusWatch::Release(QWidget* window)
{
    // Deleting an event filter takes it off its control.
    qDeleteAll(window->findChildren<FocusWatch*>());
}

bool FocusWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        m_onEnter();
    else if (event->type() == QEvent::FocusOut)
        m_onExit();
    // The base class returns false, so the control still receives the event.
    return QObject::eventFilter(watched, event);
}
