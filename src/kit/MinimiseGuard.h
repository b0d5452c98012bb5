#pragma once

class QWidget;

/// Keeps a modal window (dialog, message box, print dialog) and the windows
/// behind it on screen. Title-bar buttons are only a request: a window
/// manager may still minimise a modal dialog, taking its owner along, and
/// leave the user on an empty desktop with no way back. While the window is
/// shown, a minimised dialog or owner is restored at once.
void RestoreWhenMinimised(QWidget* modal);
