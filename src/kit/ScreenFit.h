#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QScrollArea;
class QWidget;

/// Windows drawn for a size that a small screen, or large text (a scale
/// factor), may not hold. A window that fits stays exactly as designed; one
/// that does not is made as large as the screen allows and its inside
/// scrolls, so every control can still be reached (the focus brings the
/// control it moves to into view).
namespace ScreenFit {

/// The available area of the screen the window shows on (the primary one
/// before it has a screen of its own).
QRect Area(const QWidget* window);
/// The window's frame: the one the window manager gave it, or the usual
/// one before it has been framed.
QMargins Frame(const QWidget* window);
/// The inside a window designed at design takes in room (the area less the
/// frame): design when it fits; else bounded by room, with space for the
/// scroll bars its inside then needs.
QSize Fitted(QSize design, QSize room, int scrollBarExtent);

/// Puts content, a child of window drawn at its own size, in a scroll area
/// that fills window (made once; the same one afterwards).
QScrollArea* Scroll(QWidget* window, QWidget* content);
/// The scroll area holding window's inside, or nullptr while it has none.
QScrollArea* ScrollerOf(const QWidget* window);

/// For a window of fixed size whose inside was designed at design: when the
/// screen cannot hold it, shrinks it to fit, its inside scrolling (content,
/// or, without one, every child of window moved into one of design size,
/// their places and tab order kept), and keeps its frame on the screen.
/// Call as the window is about to show; once framed, call it again.
void FitFixed(QWidget* window, QSize design, QWidget* content = nullptr);

} // namespace ScreenFit
