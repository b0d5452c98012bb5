#pragma once

#include <QApplication>

#include <functional>

/// Start-up pieces and the one way the program ends.
namespace Program {

/// Application name, icon and the settings every window relies on.
void Setup(QApplication& app);
/// Qt's own texts (the message boxes' buttons) in the system language.
void InstallTranslations(QApplication& app);
/// The lists on the server the installation's settings file names, when
/// there is one (the connection opens when first needed); otherwise the
/// program folder.
void InstallListStore();
/// Back to the program folder, the server's connection closed (before the
/// application object goes).
void RemoveListStore();
/// Ends the program at once: nothing is asked and nothing is saved.
void End();
/// Tests see the end instead of the event loop stopping.
void SetEndHandlerForTesting(std::function<void()> handler);

} // namespace Program
