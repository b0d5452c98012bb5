#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;
class QWidget;

/// Runs a key-down handler for a control before the control sees the key;
/// the handler returns true to swallow the key (the way a handler clears it).
class KeyFilter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool(QKeyEvent*)>;
    static KeyFilter* install(QWidget* control, Handler handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyFilter(QWidget* control, Handler handler);
    Handler m_handler;
};

/// True for Return and the keypad's Enter (key code 13), whatever modifiers.
bool IsEnterKey(const QKeyEvent* event);

/// Moves the focus to next as the Tab key would, focus ring included: a
/// plain setFocus leaves a push button focused without a visible ring.
void MoveFocusByKeyboard(QWidget* next);
