/*
 * Paints a seat plan and the list of who sits where. The constructor binds the rows to the plan's
 * seats and builds all the text lines, so the page count is known before printing. print then
 * paints page 0 with the title, the plan and its legend, and gives each later page its slice of
 * the lines. The lines begin with a summary and so are never empty: there are at least two pages,
 * and the last one is a page of lines that carries the date band.
 */
#include "PlanReport.h"

#include "core/content/ReportLayout.h"
#include "core/rows/Rows.h"
#include "kit/SeatPlanPainter.h"
#include "print/ListReport.h"
#include "print/PrintSetup.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

namespace {

constexpr double Mm = ReportLayout::UnitsPerMm;
const QColor BandColour(0x70, 0x80, 0x90); // slate grey, as the list's bands

// Where the plan goes on its page, and the legend below it.
const QRectF PlanArea(2 * Mm, 9 * Mm, 273 * Mm, 160 * Mm);
// The plan area ends at 9 + 160 = 169 mm, which leaves 3 mm above the legend.
constexpr double LegendTop = 172 * Mm;
constexpr double LabelWidth = 12 * Mm;

QFont ReportFont(const QString& family, double points, bool bold)
{
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    // The style hint guides the choice of a substitute when the family is not installed, so rows
    // still look for a typewriter face.
    font.setStyleHint(family == QLatin1String("Courier New") ? QFont::TypeWriter : QFont::SansSerif);
    font.setKerning(false);
    return font;
}

QRectF Scaled(double scale, const QRectF& rect)
{
    return QRectF(rect.left() * scale, rect.top() * scale, rect.width() * scale, rect.height() * scale);
}

void PaintBox(QPainter& painter, const QRectF& box, double points, const QString& text)
{
    painter.fillRect(box, BandColour);
    painter.setPen(Qt::white);
    painter.setFont(ReportFont(QStringLiteral("Verdana"), points, true));
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
}

// A seat's row as a line of who sits where: its row of the plan, then the
// booking row itself (seat, person and telephone at their places).
QString LineOf(const QString& where, const QString& row)
{
    return Rows::Fit(where, 10) + QStringLiteral("  ") + row;
}

} // namespace

PlanReport::PlanReport(PlanReportContent content) : m_content(std::move(content))
{
    // Binding comes before the loops below, which read its seats and unplaced rows. It uses the
    // members because the parameter has been moved from.
    m_binding.bind(m_content.plan, m_content.rows);
    const SeatPlan& plan = m_content.plan;
    int booked = 0;
    // A negative row stands for a seat that has no row in the list. Such seats and unbooked rows
    // add no line and are not counted; the negative test must come first, as it guards the row
    // access.
    const auto add = [&](int row, const QString& where) {
        if (row < 0 || !Rows::IsBooked(m_content.rows.bytesAt(row)))
            return;
        ++booked;
        m_lines.append(LineOf(where, m_content.rows.at(row)));
    };
    for (const SeatPlan::Position& seat : m_binding.seats()) {
        // A plan row without a label is named by its number counted from 1, so row 0 prints as
        // "Fila 1".
        const QString label = plan.label(seat.row);
        add(m_binding.rowAt(seat),
            QStringLiteral("Fila ") + (label.isEmpty() ? QString::number(seat.row + 1) : label));
    }
    for (int row : m_binding.unplaced())
        add(row, QStringLiteral("Fuori"));
    // The total takes in unplaced rows as well, since they can be booked too: 3 placed and 1
    // unplaced, 2 of them booked, give "Posti prenotati: 2 su 4."
    const int seats = m_binding.placedCount() + int(m_binding.unplaced().size());
    // The summary goes in front only now, because the booked count is complete after both loops.
    // It takes up a line of the first text page like any other.
    m_lines.prepend(booked == 0 ? QStringLiteral("Nessun posto prenotato.")
                                : QStringLiteral("Posti prenotati: %1 su %2.").arg(booked).arg(seats));
}

// The date band's height is held back on every page, so a full last page still has room for it.
// The cast drops a part line.
int PlanReport::LinesPerPage()
{
    return int((ReportLayout::PageHeight - ReportLayout::FooterHeight) / ReportLayout::LineHeight);
}

int PlanReport::pageCount() const
{
    // Page 0 plus the lines divided by the page size, rounded up: at 40 to a page, 41 lines give
    // (41 + 39) / 40 = 2, so 3 pages in all.
    return 1 + (int(m_lines.size()) + LinesPerPage() - 1) / LinesPerPage();
}

bool PlanReport::print(QPrinter& printer) const
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const double scale = printer.resolution() / 96.0;
    bool first = true;
    ForEachPrintedPage(printer, pageCount(), [&](int page) {
        if (!first)
            printer.newPage();
        first = false;
        if (page == 0) {
            paintTitle(painter, scale);
            paintPlan(painter, scale);
            paintLegend(painter, scale);
        } else {
            paintLines(painter, page, scale);
        }
    });
    return painter.end();
}

void PlanReport::paintTitle(QPainter& painter, double scale) const
{
    const QRectF box = Scaled(scale, QRectF(2 * Mm, 1 * Mm, 273 * Mm, 5 * Mm));
    const QString title = ListReport::FitTitle(m_content.title, m_content.titleName,
                                               ReportFont(QStringLiteral("Verdana"), 9.0, true),
                                               painter.device(), box.width() - 4 * Mm * scale);
    PaintBox(painter, box, 9.0, title);
}

// The plan as large as its area allows, its cells keeping their shape, each
// drawn as on the screen: booked seats dark with a dot, others white.
void PlanReport::paintPlan(QPainter& painter, double scale) const
{
    const SeatPlan& plan = m_content.plan;
    // Without rows the height below would come to -6 and turn the zoom negative.
    if (plan.isEmpty())
        return;
    constexpr double cell = 60, height = 40, gap = 6;
    // Each column takes a cell and a gap, less the gap after the last: 10 columns need the label
    // width plus 10 * 66 - 6 = 654.
    const double across = LabelWidth + plan.columnCount() * (cell + gap) - gap;
    const double down = plan.rowCount() * (height + gap) - gap;
    // Paper is larger than a cell needs: up to two and a half times the screen's.
    const double zoom = std::min({PlanArea.width() / across, PlanArea.height() / down, 2.5});
    // The zoom is the smallest of the three limits, so the plan fits both ways. Spare width is
    // shared between the two sides, while spare height stays below.
    const double left = PlanArea.left() + (PlanArea.width() - across * zoom) / 2;
    const double top = PlanArea.top();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = ReportFont(QStringLiteral("Verdana"), 8.0, false);
    painter.setFont(font);
    // Gives a cell in printer pixels: the zoom places it within the plan area in layout units,
    // then the scale converts it. Later sizes taken from it must not be scaled again.
    const auto rect = [&](int r, int c) {
        return Scaled(scale, QRectF(left + (LabelWidth + c * (cell + gap)) * zoom,
                                    top + r * (height + gap) * zoom, cell * zoom, height * zoom));
    };
    for (int r = 0; r < plan.rowCount(); ++r) {
        // Pen and font are set afresh for each row, so a label does not depend on what painting
        // the cells before it left on the painter.
        painter.setPen(QColor(0xFF3B5B7Au));
        QFont bold = font;
        bold.setBold(true);
        // The label is 40% of the cell's height, 200 pixels for a cell of 500. The floor of 1 is
        // needed because QFont refuses a pixel size of zero.
        bold.setPixelSize(std::max(1, int(rect(r, 0).height() * 0.4)));
        painter.setFont(bold);
        const QRectF seat = rect(r, 0);
        // The label's strip lies to the left of column 0 and stops one gap short of it. The cell
        // is already in pixels, so the label width needs both zoom and scale.
        painter.drawText(QRectF(seat.left() - LabelWidth * zoom * scale, seat.top(),
                                (LabelWidth - gap) * zoom * scale, seat.height()),
                         Qt::AlignRight | Qt::AlignVCenter, plan.label(r));
        for (int c = 0; c < plan.columnCount(); ++c) {
            const SeatPlan::Cell& of = plan.at(r, c);
            SeatLook look;
            look.text = of.text;
            if (of.kind == SeatPlan::CellKind::Mark) {
                look.kind = SeatLook::Kind::Mark;
            } else if (of.isSeat()) {
                const int row = m_binding.rowAt({r, c});
                // A seat without a row in the list is shown as missing, not as free, and is never
                // asked whether it is booked.
                look.kind = row >= 0 ? SeatLook::Kind::Seat : SeatLook::Kind::Missing;
                look.booked = row >= 0 && Rows::IsBooked(m_content.rows.bytesAt(row));
            }
            SeatPlanPainter::PaintCell(painter, rect(r, c), look, false, scale);
        }
    }
    painter.restore();
}

void PlanReport::paintLegend(QPainter& painter, double scale) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont words = ReportFont(QStringLiteral("Verdana"), 8.0, false);
    double x = 2 * Mm;
    const QList<SeatPlanPainter::LegendEntry> legend = SeatPlanPainter::Legend();
    for (const SeatPlanPainter::LegendEntry& entry : legend) {
        // Paper shows what was saved or booked, not the screen's passing states.
        if (entry.look.changed || entry.look.held)
            continue;
        // The sample takes 15 mm and its words run from 17 to 87 mm, so the 90 mm step leaves 3 mm
        // between entries. Skipped entries do not advance x and leave no hole.
        const QRectF sample = Scaled(scale, QRectF(x, LegendTop, 15 * Mm, 10 * Mm));
        SeatPlanPainter::PaintCell(painter, sample, entry.look, false, scale);
        painter.setFont(words);
        painter.setPen(Qt::black);
        const QRectF text = Scaled(scale, QRectF(x + 17 * Mm, LegendTop, 70 * Mm, 10 * Mm));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, entry.words);
        x += 90 * Mm;
    }
    painter.restore();
}

void PlanReport::paintLines(QPainter& painter, int page, double scale) const
{
    const int perPage = LinesPerPage();
    const int first = (page - 1) * perPage;
    const int last = std::min(int(m_lines.size()), first + perPage);
    const QFont font = ReportFont(QStringLiteral("Courier New"), 8.0, false);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(font, painter.device());
    const double lead = (ReportLayout::LineHeight * scale - metrics.height()) / 2 + metrics.ascent();
    for (int i = first; i < last; ++i) {
        // Counted from the page's own first line; these pages have no title band, so it sits at
        // the very top.
        const double top = (i - first) * ReportLayout::LineHeight * scale;
        painter.drawText(QPointF(3 * Mm * scale, top + lead), m_lines[i]);
    }
    // The band follows the last line wherever the page ends. Its top is passed in layout units,
    // because paintFooter does the scaling.
    if (page == pageCount() - 1)
        paintFooter(painter, (last - first) * ReportLayout::LineHeight + ReportLayout::BandPadding, scale);
}

void PlanReport::paintFooter(QPainter& painter, double top, double scale) const
{
    PaintBox(painter, Scaled(scale, QRectF(3 * Mm, top + 2 * Mm, 272 * Mm, 5 * Mm)), 8.0, m_content.dateLine);
}
