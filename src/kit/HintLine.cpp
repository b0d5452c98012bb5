/*
 * A single event filter receives the mouse moves of registered widgets and copies the text stored
 * for the widget under the pointer into the label. Registering turns on mouse tracking, so moves
 * arrive without a button held.
 */
#include "HintLine.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLabel>

HintLine::HintLine(QLabel* panInfo, QObject* parent) : QObject(parent), m_panInfo(panInfo)
{
    addInert(panInfo);
}

void HintLine::SetHint(const QString& text)
{
    m_panInfo->setText(text);
    m_panInfo->adjustSize();
}

QString HintLine::text() const
{
    return m_panInfo->text();
}

void HintLine::addCommand(QWidget* command, const QString& hint)
{
    m_hints.insert(command, hint);
    command->setMouseTracking(true);
    // A move the command ignores would otherwise travel on to its parent, and a parent registered
    // as background would empty the line again.
    command->setAttribute(Qt::WA_NoMousePropagation);
    command->installEventFilter(this);
}

void HintLine::addBackground(QWidget* widget)
{
    // A list's mouse events arrive at its viewport.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        widget = area->viewport();
    m_hints.insert(widget, QString());
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
}

void HintLine::addInert(QWidget* widget)
{
    widget->setAttribute(Qt::WA_NoMousePropagation);
}

bool HintLine::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        const auto hint = m_hints.constFind(watched);
        // Moves come in streams, so the label is set and resized only when its text differs.
        if (hint != m_hints.cend() && m_panInfo->text() != *hint)
            SetHint(*hint);
    }
    return QObject::eventFilter(watched, event);
}
