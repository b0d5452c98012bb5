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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusWatch(QWidget* control, Handler onEnter, Handler onExit);
    Handler m_onEnter;
    Handler m_onExit;
};
