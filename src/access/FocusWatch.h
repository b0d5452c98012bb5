#pragma once

#include <QObject>

#include <functional>

class QWidget;

/// Runs a control's focus-gained and focus-lost handlers (the way the
/// password fields light their highlight frames).
class FocusWatch : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;
    static FocusWatch* install(QWidget* control, Handler onEnter, Handler onExit);

    /// Stops every watch inside window. Destroying a window takes the focus
    /// from its field, which would run a handler on a half-destroyed window:
    /// a window whose handlers reach into it calls this first in its
    /// destructor.
    static void Release(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusWatch(QWidget* control, Handler onEnter, Handler onExit);
    Handler m_onEnter;
    Handler m_onExit;
};
