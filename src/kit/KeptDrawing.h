#pragma once

#include <functional>

class QPainter;
class QPixmap;
class QWidget;

/// Paints widget with kept, which draw fills anew (in the widget's own
/// coordinates, on a clear bitmap) when kept is empty or no longer fits the
/// widget's size and pixel ratio: for a widget whose look seldom changes and
/// costs more to draw than to copy. Clearing kept has it drawn again.
void PaintKept(QWidget* widget, QPixmap& kept, const std::function<void(QPainter&)>& draw);
