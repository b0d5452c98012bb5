#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

/// How one cell of a seat plan looks, on screen and on paper alike. Every
/// state is told by a mark or a pattern as well as by its colour, so each
/// reads in grey, on a grey printer and to a person who does not tell the
/// colours apart: booked seats are dark with a dot, seats changed here and
/// not saved have a dashed border and a star, seats another desk is
/// changing are hatched, a seat not in the list is a dotted outline with a
/// question mark, the selected seat has a thick double frame and the seats
/// of a group ("Posti vicini") a bar along their foot.
struct SeatLook {
    enum class Kind { Seat, Missing, Mark, Empty };
    Kind kind = Kind::Empty;
    QString text;
    bool booked = false;
    bool changed = false;
    bool held = false;
    bool selected = false;
    bool cursor = false;  // where the keyboard is, while the plan has the focus
    bool grouped = false; // one of the seats found by "Posti vicini"
    bool picked = false;  // taken up to be moved (the plan's editor)
};

namespace SeatPlanPainter {

/// Paints a cell in rect. editing also outlines empty cells, faintly, so
/// the grid shows where seats may go. unit is how many of the device's
/// pixels make one pixel of the screen (a printer's are far smaller), for
/// the thin lines and the largest words.
void PaintCell(QPainter& painter, const QRectF& rect, const SeatLook& look, bool editing = false,
               double unit = 1.0);

/// What a cell shows of a seat's name: the number alone of a seat numbered
/// "Posto N", the name otherwise.
QString ShownName(const QString& seat);

/// The states as the legend lists them, each with its words.
struct LegendEntry {
    SeatLook look;
    QString words;
};
QList<LegendEntry> Legend();

inline const QColor BookedFill{0xFF1F3A56u};
inline const QColor FreeFill{0xFFFFFFFFu};
inline const QColor Ink{0xFF111111u};

} // namespace SeatPlanPainter
