#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

/// With VELMORA_FIRST_PAINT set, the program prints "painted" and ends as
/// soon as its first window has been painted: how a start is timed as a
/// person sees it, from outside the process. Unset, nothing is watched and
/// the start costs one look at the environment. Header only: the cold
/// start's yardstick, a bare Qt program, watches its window the same way.
namespace FirstPaint {

inline constexpr char Variable[] = "VELMORA_FIRST_PAINT";

class Reporter : public QObject {
public:
    explicit Reporter(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Once the paint is done and on its way to the screen; the windows
        // made after the first paint are not waited for.
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                std::_Exit(0);
            });
        return false;
    }
};

inline void ReportIfAsked(QWidget* window)
{
    if (qEnvironmentVariableIsSet(Variable))
        new Reporter(window);
}

} // namespace FirstPaint
