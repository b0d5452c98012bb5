#pragma once

#include <QApplication>

#include <functional>

/// Start-up pieces and the one way the program ends.
namespace Program {

/// Application name, icon and the settings every window relies on.
void Setup(QApplication& app);
/// Qt's own texts (the message boxes' buttons) in the system language.
void InstallTranslations(QApplication& app);
/// Ends the program at once: nothing is asked and nothing is saved.
void End();
/// Tests see the end instead of the event loop stopping.
void SetEndHandlerForTesting(std::function<void()> handler);

} // namespace Program
