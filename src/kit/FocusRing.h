#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;
class QWidget;

/// Keyboard focus made plain to see: a ring of two solid bands, dark outside
/// and orange inside, each Band pixels wide. The two contrast with each other
/// by more than 9:1, so one of them stands out at least 3:1 from any colour
/// around it, on any background.
namespace FocusRing {

inline constexpr int Band = 2;
inline constexpr int Width = 2 * Band;
inline const QColor Dark{0xFF111111u};
inline const QColor Light{0xFFFFA500u};

/// Paints the ring just inside outer, its corners rounded by radius.
void Paint(QPainter& painter, const QRectF& outer, qreal radius = 0);

/// The ring's two bands, worked out once for a ring painted again and again.
struct Bands {
    QPainterPath dark;
    QPainterPath light;
};
Bands Outline(const QRectF& outer, qreal radius = 0);
void Paint(QPainter& painter, const Bands& bands);

enum class Show {
    Always,       // fields and lists: the caret or the rows follow the focus
    AfterKeyboard // buttons: not after a click, until a key is pressed
};

/// Draws the ring around control, just outside it, while it has the focus.
/// Does nothing for a window, or for a control that already has one.
void Attach(QWidget* control, Show when);

/// Marks a control that paints the ring inside itself (a picture button with
/// a drawn face), so that AttachAll leaves it be.
void SetDrawnByItself(QWidget* control, bool drawn);

/// Attaches a ring to every control of window that takes the focus and draws
/// no ring of its own: buttons show it after the keyboard, everything else
/// always.
void AttachAll(QWidget* window);

} // namespace FocusRing
