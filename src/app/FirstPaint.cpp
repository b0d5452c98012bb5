#include "FirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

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

} // namespace

namespace FirstPaint {

void ReportIfAsked(QWidget* window)
{
    if (qEnvironmentVariableIsSet(Variable))
        new Reporter(window);
}

} // namespace FirstPaint
