#pragma once

#include <QList>
#include <QString>

#include <functional>

class QDialog;

/// Every modal dialog is shown through here, so a test can drive it headless.
namespace Modal {

/// Shows the dialog modally and returns its result code.
int Exec(QDialog& dialog);

/// While installed, Exec shows the dialog without a nested event loop and
/// hands it to the next queued handler, which fills it and presses its
/// buttons like a user. A dialog still open afterwards is closed; with no
/// handler queued it is closed at once.
class Seam {
public:
    using Handler = std::function<void(QDialog&)>;
    static void install();
    static void uninstall();
    static bool isInstalled();
    static void push(Handler handler);
    /// Queued handlers no dialog has taken yet.
    static int pendingHandlers();
    /// Object names of the dialogs opened so far, in order.
    static const QList<QString>& opened();
};

} // namespace Modal
