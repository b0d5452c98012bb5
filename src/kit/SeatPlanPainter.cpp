/*
 * Paints one cell of a seat plan from a SeatLook, using nothing but the painter, the rectangle and
 * the scale it is given. PaintCell() picks the painter for the cell's kind and then lays the
 * selection, group and cursor frames over it, so these look the same on all kinds. Sizes derive
 * from the cell's height, with lower limits, several of them in units, so that a cell keeps its
 * proportions at different zooms and on a printer. Legend() returns looks rather than pictures, to
 * be painted by the same code as the plan.
 */
#include "SeatPlanPainter.h"

#include "kit/FocusRing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

namespace SeatPlanPainter {

namespace {

const QColor MarkFill{0xFFE4E4E4u};
const QColor Selection{0xFFC62828u};
const QColor Changed{0xFFB35900u};
const QColor Hatch{0xFF6A6A6Au};

// Below this a cell is too small for words or marks: colours and frames only.
constexpr double SmallestText = 6.0;

// A mark's words shrink to fit their cell (down to the smallest size); a
// seat's name keeps its size and is shortened in the middle.
void paintText(QPainter& painter, const QRectF& rect, const QString& text, const QColor& ink, bool italic,
               double unit)
{
    // With unit 1, a cell 40 high gives 16.8, held to 15; one 20 high gives 8.4, cut to 8 pixels.
    // Under a height of about 14.3 the size falls below 6 and no words are drawn.
    double size = std::min(rect.height() * 0.42, 15.0 * unit);
    if (size < SmallestText * unit || text.isEmpty())
        return;
    QFont font = painter.font();
    font.setItalic(italic);
    font.setBold(!italic);
    const QRectF room = rect.adjusted(2 * unit, unit, -2 * unit, -unit);
    font.setPixelSize(int(size));
    if (italic) {
        // Measured on the device painted on: a printer's pixels are not the screen's.
        for (int pixels = int(size); pixels > int(SmallestText * unit); --pixels) {
            // Takes the first size at which the words fit, going down a pixel at a time. Words
            // still too wide when the loop ends are shortened in the middle below.
            font.setPixelSize(pixels);
            if (QFontMetricsF(font, painter.device()).horizontalAdvance(text) <= room.width())
                break;
        }
    }
    painter.setFont(font);
    painter.setPen(ink);
    const QString shown =
        QFontMetricsF(font, painter.device()).elidedText(text, Qt::ElideMiddle, room.width());
    painter.drawText(room, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

// Diagonal lines across the cell, every step pixels.
void paintHatch(QPainter& painter, const QRectF& rect)
{
    painter.save();
    // The lines begin one cell height left of the cell, so that the top left corner is hatched
    // too; the clip cuts off what sticks out.
    painter.setClipRect(rect);
    painter.setPen(QPen(Hatch, std::max(1.0, rect.height() / 18)));
    // A cell 40 high gets a line every 8 pixels; the lower limit keeps the lines of a tiny cell
    // apart.
    const double step = std::max(4.0, rect.height() / 5);
    for (double x = rect.left() - rect.height(); x < rect.right(); x += step)
        painter.drawLine(QPointF(x, rect.bottom()), QPointF(x + rect.height(), rect.top()));
    painter.restore();
}

void paintDot(QPainter& painter, const QRectF& rect, const QColor& colour)
{
    // In a cell 40 high the radius is 4 and the centre lies 8 from the top and right edges, which
    // leaves 4 free around the dot.
    const double r = std::max(1.5, rect.height() / 10);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(rect.right() - 2 * r, rect.top() + 2 * r), r, r);
}

void paintStar(QPainter& painter, const QRectF& rect, const QColor& colour)
{
    const double r = std::max(2.0, rect.height() / 7);
    const QPointF centre(rect.left() + 2 * r, rect.top() + 2 * r);
    painter.setPen(QPen(colour, std::max(1.0, r / 2.5)));
    for (int i = 0; i < 3; ++i) {
        // Three lines through the centre, 60 degrees apart, make six arms.
        const double a = i * M_PI / 3;
        const QPointF d(r * std::cos(a), r * std::sin(a));
        painter.drawLine(centre - d, centre + d);
    }
}

void paintSeat(QPainter& painter, const QRectF& rect, const SeatLook& look, double unit)
{
    const bool small = rect.height() < 12 * unit;
    const QColor fill = look.booked ? BookedFill : FreeFill;
    const QColor ink = look.booked ? QColor(Qt::white) : Ink;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRect(rect);
    // The hatch goes over the fill but under the border, marks and words, which stay readable.
    if (look.held)
        paintHatch(painter, rect);
    // The border: thin and solid, or thick and dashed for a change not saved.
    QPen border(look.changed ? Changed : Ink, look.changed ? std::max(2.0 * unit, rect.height() / 12) : unit);
    if (look.changed)
        border.setStyle(Qt::DashLine);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so moving it half a unit inwards keeps the thin border inside
    // the cell.
    painter.drawRect(rect.adjusted(unit / 2, unit / 2, -unit / 2, -unit / 2));
    // A cell this low keeps its fill, hatch and border, which still tell its state without the
    // marks.
    if (small)
        return;
    if (look.booked)
        paintDot(painter, rect, Qt::white);
    if (look.changed)
        paintStar(painter, rect, look.booked ? QColor(Qt::white) : Changed);
    paintText(painter, rect, ShownName(look.text), ink, false, unit);
}

void paintMissing(QPainter& painter, const QRectF& rect, const SeatLook& look, double unit)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Hatch, unit, Qt::DotLine));
    painter.drawRect(rect.adjusted(unit / 2, unit / 2, -unit / 2, -unit / 2));
    // The question mark is added after the name is shortened: "Posto 12" is shown as "? 12".
    paintText(painter, rect, QStringLiteral("? ") + ShownName(look.text), Hatch, true, unit);
}

void paintMark(QPainter& painter, const QRectF& rect, const SeatLook& look, double unit)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(MarkFill);
    painter.drawRoundedRect(rect, rect.height() / 4, rect.height() / 4);
    paintText(painter, rect, look.text, Ink, true, unit);
}

void paintFrames(QPainter& painter, const QRectF& rect, const SeatLook& look, double pixel)
{
    // Frames grow with the cell: one 40 high has a unit of about 2.9 pixels, and a small one falls
    // back to a single pixel of the screen.
    const double unit = std::max(pixel, rect.height() / 14);
    if (look.grouped) {
        painter.fillRect(
            QRectF(rect.left() + unit, rect.bottom() - 2.5 * unit, rect.width() - 2 * unit, 2 * unit),
            Selection.darker(130));
    }
    // Frames stay within half the gap between cells, so a neighbour never
    // shows another's.
    if (look.selected || look.picked) {
        // A thick frame with a white line inside it: plain in grey too.
        painter.setBrush(Qt::NoBrush);
        // Picked wins over selected: a seat that is both gets the dashed frame.
        painter.setPen(QPen(Selection, 2 * unit, look.picked ? Qt::DashLine : Qt::SolidLine));
        painter.drawRect(rect.adjusted(-0.5 * unit, -0.5 * unit, 0.5 * unit, 0.5 * unit));
        // The coloured frame ends half a unit inside the cell and the white line runs from one to
        // two units inside, so the two do not overlap.
        painter.setPen(QPen(Qt::white, unit));
        painter.drawRect(rect.adjusted(1.5 * unit, 1.5 * unit, -1.5 * unit, -1.5 * unit));
    }
    if (look.cursor)
        FocusRing::Paint(painter, rect.adjusted(-unit, -unit, unit, unit), unit);
}

} // namespace

QString ShownName(const QString& seat)
{
    // Anchored at both ends: "Posto 12" gives "12", while "Posto 12 bis" is shown whole.
    static const QRegularExpression numbered(QStringLiteral("^Posto (\\d+)$"));
    const QRegularExpressionMatch match = numbered.match(seat);
    return match.hasMatch() ? match.captured(1) : seat;
}

void PaintCell(QPainter& painter, const QRectF& rect, const SeatLook& look, bool editing, double unit)
{
    // The cell painters change pen, brush and font freely; the caller gets its own back at the
    // end.
    painter.save();
    switch (look.kind) {
    case SeatLook::Kind::Seat:
        paintSeat(painter, rect, look, unit);
        break;
    case SeatLook::Kind::Missing:
        paintMissing(painter, rect, look, unit);
        break;
    case SeatLook::Kind::Mark:
        paintMark(painter, rect, look, unit);
        break;
    case SeatLook::Kind::Empty:
        // Outside editing an empty cell paints nothing of its own, though the frames below still
        // apply to it.
        if (editing) {
            painter.setPen(QPen(QColor(0xFFB8C4D0u), unit, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        break;
    }
    paintFrames(painter, rect, look, unit);
    painter.restore();
}

QList<LegendEntry> Legend()
{
    const auto seat = [](bool booked, bool changed, bool held) {
        SeatLook look;
        look.kind = SeatLook::Kind::Seat;
        look.text = QStringLiteral("12");
        look.booked = booked;
        look.changed = changed;
        look.held = held;
        return look;
    };
    SeatLook missing;
    missing.kind = SeatLook::Kind::Missing;
    missing.text = QStringLiteral("12");
    return {
        {seat(false, false, false), QStringLiteral("libero")},
        {seat(true, false, false), QStringLiteral("prenotato (pallino)")},
        {seat(false, true, false),
         QStringLiteral("modificato qui, non ancora salvato (bordo tratteggiato, asterisco)")},
        {seat(false, false, true), QStringLiteral("in modifica su un'altra postazione (righe oblique)")},
        {missing, QStringLiteral("non è nell'elenco (punto di domanda)")},
    };
}

} // namespace SeatPlanPainter
