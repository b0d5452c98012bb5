#pragma once

#include <functional>

class QPainter;
class QPixmap;
class QWidget;

/// Paints widget with kept, which draw fills anew (in the widget's own
/// coordinates, on a clear bitmap) when kept is empty or no longer fits the
/// widget's size and pixel ratio: for a widget whose look seldom changes and
/// costs more to draw than to copy. Clearing kept has it drawn again.
///
/// A widget that joined its window's backdrop (see Backdrop) paints nothing
/// while the backdrop shows it as kept.
void PaintKept(QWidget* widget, QPixmap& kept, const std::function<void(QPainter&)>& draw);

/// A window opened again and again (the booking dialog) is drawn whole at
/// every opening. Its backdrop is one picture of its background and of the
/// still parts over it (panels, captions, pictures: widgets painted with
/// PaintKept), copied at each painting, while the parts paint nothing of
/// their own. A part that moves, hides, or clears its kept drawing has the
/// picture made again. A part must not cover a widget under it that is not
/// a part, as the picture is painted beneath every widget of the window.
namespace Backdrop {

/// Makes part, a widget of its window painted with PaintKept, a part of the
/// window's backdrop.
void Join(QWidget* part);

/// Whether widget joined its window's backdrop.
bool IsPart(const QWidget* widget);

/// Paints window's background, drawn by background, with the parts that
/// joined its backdrop: from the window's paint event.
void Paint(QWidget* window, const std::function<void(QPainter&)>& background);

/// The window's background changed: its backdrop is made again.
void Redraw(QWidget* window);

} // namespace Backdrop
