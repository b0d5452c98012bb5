/*
 * Shows a bound seat plan in a scrolling, zooming area, with the seats that have no cell in a band
 * below it, and turns keys and mouse into selections, activations and, while editing, changes of
 * the plan. A Place names a grid cell or an index in the band, and the geometry methods turn
 * places into content or viewport coordinates and back. Outside editing the cursor and the model's
 * selected row follow each other; while editing the cursor moves freely. Signals of the plan and
 * the model refresh the view, and painting asks lookOf() for each exposed cell and leaves the
 * drawing to SeatPlanPainter.
 */
#include "SeatPlanView.h"

#include "core/plan/BoundPlan.h"
#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "kit/VelmoraFont.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <cmath>

namespace {

// Sizes at zoom 1, in device-independent pixels.
constexpr double Cell = 60, Height = 40, Gap = 6, Margin = 14, Labels = 40, Caption = 34;
// Fitting stops at 1.5, so a plan of few seats is not blown up, while zooming by hand may go on to
// 3. Step is a factor, so one step in and one out return to the same zoom, unless a limit cut one
// short.
constexpr double MinZoom = 0.05, MaxZoom = 3.0, FitAtMost = 1.5, Step = 1.25;
const QColor Background{0xFFF4F7FAu};

} // namespace

SeatPlanView::SeatPlanView(BoundPlan* plan, QWidget* parent)
    : QAbstractScrollArea(parent), m_plan(plan), m_model(plan->model())
{
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::StyledPanel);
    // paintEvent() fills the whole exposed area itself, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(false);
    setFont(VelmoraFont(QStringLiteral("Verdana"), 12));
    m_besideCaption = QStringLiteral("Posti fuori pianta: %1");
    connect(plan, &BoundPlan::planReplaced, this, &SeatPlanView::replaced);
    connect(plan, &BoundPlan::rowRewritten, this, &SeatPlanView::rowRewritten);
    connect(m_model, &RowListModel::selectedIndexChanged, this, &SeatPlanView::selectionMoved);
    // No signal tells of the plan that is already there, so labels, zoom and scroll bars are set
    // up by hand once.
    replaced();
}

SeatPlanView::~SeatPlanView() = default;

void SeatPlanView::setStates(States* states)
{
    // Null is allowed: each use tests the pointer, and without it no seat shows as changed or
    // held.
    m_states = states;
    viewport()->update();
}

void SeatPlanView::setEditing(bool editing)
{
    m_editing = editing;
    // This replaces a caption given through setBesideCaption(), so a caption of one's own has to
    // be set after the editing mode.
    m_besideCaption =
        editing ? QStringLiteral("Posti da collocare: %1") : QStringLiteral("Posti fuori pianta: %1");
    viewport()->update();
}

void SeatPlanView::setEmptyText(const QString& text)
{
    m_emptyText = text;
    viewport()->update();
}

void SeatPlanView::setBesideCaption(const QString& caption)
{
    // A "%1" in the caption is filled with the number of seats in the band when it is painted.
    m_besideCaption = caption;
    viewport()->update();
}

void SeatPlanView::setGroup(const std::vector<int>& rows)
{
    m_group = rows;
    // The set answers lookOf() quickly, since it asks once for each cell painted.
    m_grouped = std::unordered_set<int>(rows.begin(), rows.end());
    viewport()->update();
}

// --- geometry ---------------------------------------------------------------

SeatPlanView::Metrics SeatPlanView::metrics() const
{
    // The label column takes no width at all when no row has a label.
    return {Cell * m_zoom, Height * m_zoom, Gap * m_zoom, Margin * m_zoom, m_labelled ? Labels * m_zoom : 0};
}

int SeatPlanView::besideColumns() const
{
    // At least four, so that the band of a very narrow or empty plan is not a single tall column.
    // The band may therefore be wider than the plan.
    return std::max(m_plan->plan().columnCount(), 4);
}

int SeatPlanView::besideCount() const
{
    return int(m_plan->binding().unplaced().size());
}

double SeatPlanView::besideTop() const
{
    const Metrics m = metrics();
    // In content coordinates. At zoom 1, ten rows give 14 + 10 * 46 + 34 = 508: each row brings
    // its gap along, and the caption stands in the space added last.
    return m.margin + m_plan->plan().rowCount() * m.stepY() + Caption * m_zoom;
}

QSize SeatPlanView::contentSize() const
{
    const Metrics m = metrics();
    const SeatPlan& plan = m_plan->plan();
    const int columns =
        besideCount() > 0 ? std::max(plan.columnCount(), besideColumns()) : plan.columnCount();
    // Each row counts with the gap after it, so the gap after the last one is taken off. Ten rows
    // at zoom 1 need 28 + 460 - 6 = 482.
    double height = 2 * m.margin + plan.rowCount() * m.stepY() - m.gap;
    if (besideCount() > 0)
        height =
            besideTop() + std::ceil(double(besideCount()) / besideColumns()) * m.stepY() - m.gap + m.margin;
    // Whole pixels, short of a rounding error: a plan fitted to the view needs no scrolling.
    return QSize(int(std::ceil(2 * m.margin + m.labels + columns * m.stepX() - m.gap - 1e-6)),
                 int(std::ceil(height - 1e-6)));
}

double SeatPlanView::originX() const
{
    return m_originX;
}

QRectF SeatPlanView::contentRect(const Place& place) const
{
    // The result includes the shift that centres a narrow plan but not the scrolling; painting and
    // placeRect() take the scroll values off.
    const Metrics m = metrics();
    const double left = originX() + m.margin + m.labels;
    if (!place.beside)
        return QRectF(left + place.cell.column * m.stepX(), m.margin + place.cell.row * m.stepY(), m.cell,
                      m.height);
    const int columns = besideColumns();
    return QRectF(left + (place.index % columns) * m.stepX(),
                  besideTop() + (place.index / columns) * m.stepY(), m.cell, m.height);
}

QRect SeatPlanView::placeRect(const Place& place) const
{
    if (!isValidPlace(place))
        return {};
    // Rounded outwards to whole pixels, so that an update of this rectangle covers the edges of a
    // cell at an uneven zoom.
    return contentRect(place)
        .translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value())
        .toAlignedRect();
}

bool SeatPlanView::isValidPlace(const Place& place) const
{
    // Places are kept across changes of the plan, so they are measured against what the plan and
    // the band hold now.
    if (place.beside)
        return place.index >= 0 && place.index < besideCount();
    return m_plan->plan().contains(place.cell);
}

SeatPlanView::Place SeatPlanView::placeAt(const QPoint& point) const
{
    const Metrics m = metrics();
    // x is counted from the left edge of the first cell, y from the top of the content; the top
    // margin is taken off only for the grid.
    const double x = point.x() + horizontalScrollBar()->value() - originX() - m.margin - m.labels;
    const double y = point.y() + verticalScrollBar()->value();
    // Needed before the division: the conversion to int cuts towards zero, so a point just left of
    // the cells would count as column 0.
    if (x < 0)
        return {};
    const int column = int(x / m.stepX());
    // The gap after a cell belongs to no place. At zoom 1, x = 63 is in column 0 but past its 60
    // pixels, so it hits nothing; x = 70 is 4 pixels into column 1.
    if (x - column * m.stepX() > m.cell)
        return {};
    const SeatPlan& plan = m_plan->plan();
    if (y >= besideTop() && besideCount() > 0) {
        const int row = int((y - besideTop()) / m.stepY());
        if (y - besideTop() - row * m.stepY() > m.height || column >= besideColumns())
            return {};
        Place place{true, {}, row * besideColumns() + column};
        return isValidPlace(place) ? place : Place{};
    }
    const int row = int((y - m.margin) / m.stepY());
    // As with x, a point in the top margin would otherwise be cut to row 0.
    if (y < m.margin || y - m.margin - row * m.stepY() > m.height)
        return {};
    Place place{false, {row, column}, -1};
    return plan.contains(place.cell) ? place : Place{};
}

void SeatPlanView::updateScrollBars()
{
    const QSize content = contentSize();
    // The content's width leaves out the centring shift, which is worked out here from the two
    // widths; contentRect() and placeAt() rely on it being up to date.
    const QSize view = viewport()->size();
    // A plan narrower than the view stands in its middle.
    m_originX = std::max(0.0, (view.width() - content.width()) / 2.0);
    // Setting a range also pulls the current value into it, so a plan that has become smaller is
    // not left scrolled past its end.
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(std::max(1, int(metrics().stepX() / 2)));
    verticalScrollBar()->setRange(0, std::max(0, content.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(std::max(1, int(metrics().stepY() / 2)));
}

void SeatPlanView::ensureVisible(const Place& place)
{
    if (!isValidPlace(place))
        return;
    // The extra gap brings the frames around the cell into view as well. The rectangle and the
    // scroll values share content coordinates, so they compare directly.
    const QRectF rect = contentRect(place).adjusted(-Gap, -Gap, Gap, Gap);
    const QSize view = viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    // Scrolls by the least that is needed: a cell off the left lands at the left edge, one off the
    // right at the right edge, and a visible one moves nothing.
    if (rect.left() < h->value())
        h->setValue(int(rect.left()));
    else if (rect.right() > h->value() + view.width())
        h->setValue(int(std::ceil(rect.right() - view.width())));
    if (rect.top() < v->value())
        v->setValue(int(rect.top()));
    else if (rect.bottom() > v->value() + view.height())
        v->setValue(int(std::ceil(rect.bottom() - view.height())));
}

// --- zoom -------------------------------------------------------------------

void SeatPlanView::setZoom(double zoom)
{
    zoom = std::clamp(zoom, MinZoom, MaxZoom);
    if (std::abs(zoom - m_zoom) < 1e-9)
        return;
    m_zoom = zoom;
    // The ranges come first: scrolling to the cursor under the old range could be cut short.
    updateScrollBars();
    ensureVisible(m_cursor);
    viewport()->update();
}

void SeatPlanView::zoomToFit()
{
    // Stays set, so that later resizes and new plans are fitted again, until zoomIn() or zoomOut()
    // clears it.
    m_fitted = true;
    const SeatPlan& plan = m_plan->plan();
    // A plan without cells gives no size to fit, so it gets the plain zoom.
    if (plan.isEmpty())
        return setZoom(1.0);
    // Brought back to zoom 1, because the sizes below are compared at that scale; the result is
    // the label width or zero.
    const double labels = metrics().labels / m_zoom;
    const double width = 2 * Margin + labels + plan.columnCount() * (Cell + Gap) - Gap;
    const double height = 2 * Margin + plan.rowCount() * (Height + Gap) - Gap;
    const QSize view = viewport()->size();
    // The tighter direction decides. Ten columns without labels are 682 wide and eight rows 390
    // high; a view of 682 by 780 allows 1.0 and 2.0, so the zoom becomes 1.0. The band is left out
    // of the sum, so reaching it may take scrolling.
    setZoom(std::min({view.width() / width, view.height() / height, FitAtMost}));
}

void SeatPlanView::zoomIn()
{
    m_fitted = false;
    setZoom(m_zoom * Step);
}

void SeatPlanView::zoomOut()
{
    m_fitted = false;
    setZoom(m_zoom / Step);
}

// --- rows and places --------------------------------------------------------

int SeatPlanView::rowAt(const Place& place) const
{
    // -1 stands for a place without a row; callers test for a negative number before they ask the
    // model.
    if (!isValidPlace(place))
        return -1;
    if (place.beside)
        return m_plan->binding().unplaced()[size_t(place.index)];
    return m_plan->binding().rowAt(place.cell);
}

SeatPlanView::Place SeatPlanView::placeOf(int row) const
{
    const PlanBinding& binding = m_plan->binding();
    const SeatPlan::Position cell = binding.cellOf(row);
    if (cell.isValid())
        return {false, cell, -1};
    const std::vector<int>& beside = binding.unplaced();
    // The search needs the unplaced rows in ascending order. With 3, 7 and 12, row 7 is found at
    // index 1; row 8 stops at 12, which differs, so it has no place.
    const auto found = std::lower_bound(beside.begin(), beside.end(), row);
    if (found == beside.end() || *found != row)
        return {};
    return {true, {}, int(found - beside.begin())};
}

int SeatPlanView::seatCount() const
{
    return int(m_plan->binding().seats().size()) + besideCount();
}

SeatPlanView::Place SeatPlanView::seatPlace(int index) const
{
    // One numbering runs through all seats: those on the plan first, then the band. With 40 seats
    // on the plan, index 42 is number 2 of the band. seatIndex() is the reverse, and the
    // accessible list uses the same numbers.
    const std::vector<SeatPlan::Position>& seats = m_plan->binding().seats();
    if (index < 0 || index >= seatCount())
        return {};
    if (size_t(index) < seats.size())
        return {false, seats[size_t(index)], -1};
    return {true, {}, index - int(seats.size())};
}

int SeatPlanView::seatIndex(const Place& place) const
{
    if (!isValidPlace(place))
        return -1;
    if (place.beside)
        return int(m_plan->binding().seats().size()) + place.index;
    return m_plan->binding().seatIndexOf(place.cell);
}

std::vector<int> SeatPlanView::rowsInView() const
{
    std::vector<int> rows;
    const QRect view = viewport()->rect();
    const SeatPlan& plan = m_plan->plan();
    const Metrics m = metrics();
    if (plan.isEmpty() || m.stepX() <= 0 || m.stepY() <= 0)
        return rows;
    // Negative while the left margin or the centring space is in view; the limits below bring the
    // range back into the plan.
    const double x0 = horizontalScrollBar()->value() - originX() - m.margin - m.labels;
    const double y0 = verticalScrollBar()->value() - m.margin;
    const int firstColumn = std::max(0, int(x0 / m.stepX()));
    const int lastColumn = std::min(plan.columnCount() - 1, int((x0 + view.width()) / m.stepX()));
    const int firstRow = std::max(0, int(y0 / m.stepY()));
    const int lastRow = std::min(plan.rowCount() - 1, int((y0 + view.height()) / m.stepY()));
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = firstColumn; c <= lastColumn; ++c)
            if (const int row = m_plan->binding().rowAt({r, c}); row >= 0)
                rows.push_back(row);
    const int count = besideCount();
    if (count > 0) {
        const double top = verticalScrollBar()->value() - besideTop();
        const int columns = besideColumns();
        const int first = std::max(0, int(top / m.stepY())) * columns;
        const int last = std::min(count - 1, (int((top + view.height()) / m.stepY()) + 1) * columns - 1);
        for (int index = first; index <= last; ++index)
            rows.push_back(m_plan->binding().unplaced()[size_t(index)]);
    }
    return rows;
}

SeatLook SeatPlanView::lookOf(const Place& place) const
{
    SeatLook look;
    if (!isValidPlace(place))
        return look;
    // Stays -1 for marks, empty cells and seats missing from the list, which then skip all the
    // states that belong to a row.
    int row = -1;
    if (place.beside) {
        row = rowAt(place);
        look.kind = SeatLook::Kind::Seat;
        look.text = Rows::SplitBookingRow(m_model->at(row)).seat;
    } else {
        const SeatPlan::Cell& cell = m_plan->plan().at(place.cell);
        look.text = cell.text;
        if (cell.kind == SeatPlan::CellKind::Mark)
            look.kind = SeatLook::Kind::Mark;
        else if (cell.isSeat()) {
            row = m_plan->binding().rowAt(place.cell);
            // The plan names a seat here, but only one tied to a row can be booked; the other is
            // shown as missing.
            look.kind = row >= 0 ? SeatLook::Kind::Seat : SeatLook::Kind::Missing;
        }
    }
    if (row >= 0) {
        look.booked = Rows::IsBooked(m_model->list().bytesAt(row));
        if (m_states) {
            look.changed = m_states->changedHere(row);
            // An empty host name means that no other desk holds the row.
            look.held = !m_states->heldBy(row).isEmpty();
        }
        look.selected = row == m_model->selectedIndex();
        look.grouped = m_grouped.count(row) > 0;
    }
    // The cursor shows only with the focus, which is why both focus events repaint.
    look.cursor = place == m_cursor && hasFocus();
    look.picked = place == m_picked;
    return look;
}

QString SeatPlanView::spokenName(const Place& place) const
{
    if (!isValidPlace(place))
        return {};
    const int row = rowAt(place);
    // Places in the band have a row, so only grid cells get here and the cell can be read.
    if (row < 0) {
        const SeatPlan::Cell& cell = m_plan->plan().at(place.cell);
        if (cell.isSeat())
            return cell.text + QStringLiteral(", non è nell'elenco");
        if (cell.kind == SeatPlan::CellKind::Mark)
            return cell.text;
        return QStringLiteral("Cella vuota");
    }
    const Rows::BookingFields fields = Rows::SplitBookingRow(m_model->at(row));
    // The parts are joined in a fixed order, for example "Posto 12, libero, tra i posti vicini
    // trovati".
    QString spoken =
        fields.seat + (fields.person.isEmpty() ? QStringLiteral(", libero")
                                               : QStringLiteral(", prenotato a ") + fields.person);
    if (m_states && m_states->changedHere(row))
        spoken += QStringLiteral(", modificato qui e non ancora salvato");
    if (m_states) {
        const QString host = m_states->heldBy(row);
        if (!host.isEmpty())
            spoken += QStringLiteral(", in modifica su ") + host;
    }
    if (m_grouped.count(row))
        spoken += QStringLiteral(", tra i posti vicini trovati");
    if (place.beside)
        spoken += QStringLiteral(", fuori pianta");
    return spoken;
}

QString SeatPlanView::toolTipOf(const Place& place) const
{
    const int row = rowAt(place);
    // Grid cells without a row borrow the spoken words; only a point outside any place gives an
    // empty text, which hides the tip.
    if (row < 0)
        return isValidPlace(place) ? spokenName(place) : QString();
    const Rows::BookingFields fields = Rows::SplitBookingRow(m_model->at(row));
    QStringList lines{fields.seat};
    if (fields.person.isEmpty()) {
        lines.append(QStringLiteral("Libero"));
    } else {
        lines.append(QStringLiteral("Prenotato a ") + fields.person);
        if (!fields.phone.isEmpty())
            lines.append(QStringLiteral("Tel. ") + fields.phone);
    }
    if (m_states && m_states->changedHere(row))
        lines.append(QStringLiteral("Modificato qui, non ancora salvato"));
    if (m_states) {
        const QString host = m_states->heldBy(row);
        if (!host.isEmpty())
            lines.append(QStringLiteral("In modifica su ") + host);
    }
    return lines.join(QLatin1Char('\n'));
}

// --- following the plan and the rows -----------------------------------------

void SeatPlanView::replaced()
{
    // Raised before assistive technology is told of the new order, so that it finds the old items
    // invalid when it asks again.
    ++m_generation;
    const SeatPlan& plan = m_plan->plan();
    // Settled before fitting, because the label column takes part of the width.
    m_labelled = false;
    for (int r = 0; r < plan.rowCount() && !m_labelled; ++r)
        m_labelled = !plan.label(r).isEmpty();
    if (m_fitted)
        zoomToFit();
    // Needed even after fitting: setZoom() returns early when the zoom stays the same, though the
    // number of rows or columns may have changed.
    updateScrollBars();
    if (!isValidPlace(m_cursor))
        m_cursor = {};
    if (!isValidPlace(m_picked))
        m_picked = {};
    const int selected = m_model->selectedIndex();
    m_selected = selected;
    // Outside editing the cursor follows the selected seat to its new place; while editing it
    // stays on its cell if that still exists.
    if (selected >= 0 && !m_editing)
        m_cursor = placeOf(selected);
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
    }
}

void SeatPlanView::rowRewritten(int row)
{
    const Place place = placeOf(row);
    // The margin of 8 pixels takes in the frames, which are painted partly outside the cell.
    viewport()->update(placeRect(place).adjusted(-8, -8, 8, 8));
    tellChanged(place);
}

void SeatPlanView::selectionMoved(int row)
{
    // The seats selected before and now are drawn again; only those.
    const auto redraw = [this](const Place& place) {
        viewport()->update(placeRect(place).adjusted(-8, -8, 8, 8));
    };
    // The signal brings only the new row, so the former one is remembered to clear its frame.
    if (m_selected >= 0)
        redraw(placeOf(m_selected));
    m_selected = row;
    if (row < 0)
        return;
    const Place place = placeOf(row);
    redraw(place);
    // When the selection came from moveCursorTo(), the cursor is already there, and this test
    // keeps the focus from being announced twice.
    if (!m_editing && place.isValid() && !(place == m_cursor)) {
        redraw(m_cursor);
        m_cursor = place;
        ensureVisible(place);
        tellFocus();
    }
}

void SeatPlanView::tellFocus()
{
    if (!hasFocus() || !QAccessible::isActive())
        return;
    // The event names the seat by its seat index, the number under which the accessible list hands
    // out its children.
    const int index = seatIndex(m_cursor);
    if (index < 0)
        return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(index);
    QAccessible::updateAccessibility(&focus);
}

void SeatPlanView::tellChanged(const Place& place)
{
    if (!QAccessible::isActive())
        return;
    const int index = seatIndex(place);
    if (index < 0)
        return;
    // A seat's booking is part of its spoken name, so a rewritten row is announced as a change of
    // name.
    QAccessibleEvent named(this, QAccessible::NameChanged);
    named.setChild(index);
    QAccessible::updateAccessibility(&named);
}

// --- the cursor -------------------------------------------------------------

bool SeatPlanView::isStop(const Place& place) const
{
    if (!isValidPlace(place))
        return false;
    // While editing each cell is a stop, since empty ones are targets for a move. Otherwise the
    // keys skip empty cells and marks but still halt at seats missing from the list.
    if (place.beside || m_editing)
        return true;
    return m_plan->plan().at(place.cell).isSeat();
}

SeatPlanView::Place SeatPlanView::nextPlace(const Place& from, int dRow, int dColumn) const
{
    // Only works out the target and changes nothing. Where there is no further stop it returns the
    // place it was given, and goToEdge() relies on that to end its loop.
    const SeatPlan& plan = m_plan->plan();
    const int columns = besideColumns();
    if (from.beside) {
        if (dColumn != 0) {
            // Left and right follow the index through the band, across line ends: with 4 columns,
            // right from index 3 goes to index 4 at the start of the next line.
            Place next{true, {}, from.index + dColumn};
            return isValidPlace(next) ? next : from;
        }
        const int index = from.index + dRow * columns;
        if (index >= 0 && index < besideCount())
            return {true, {}, index};
        // Below the last seat of the band there is nowhere to go. Only a negative index goes on
        // into the plan; it starts from a row just below the last one, so that the first step up
        // lands on the last row.
        if (index >= 0)
            return from;
        // Up from the band: the nearest stop of the last rows of the plan.
        return nextPlace(
            Place{false, {plan.rowCount(), std::min(from.index % columns, plan.columnCount() - 1)}, -1}, -1,
            0);
    }
    if (dColumn != 0) {
        for (int c = from.cell.column + dColumn; c >= 0 && c < plan.columnCount(); c += dColumn) {
            const Place next{false, {from.cell.row, c}, -1};
            if (isStop(next))
                return next;
        }
        return from;
    }
    for (int r = from.cell.row + dRow; r >= 0 && r < plan.rowCount(); r += dRow) {
        // The stop of that row nearest the column, left first on a tie.
        for (int d = 0; d < plan.columnCount(); ++d) {
            // From column 5 the order is 5, 4, 6, 3, 7 and so on; at distance 0 the same column is
            // merely tried twice.
            for (const int c : {from.cell.column - d, from.cell.column + d}) {
                const Place next{false, {r, c}, -1};
                if (c >= 0 && c < plan.columnCount() && isStop(next))
                    return next;
            }
        }
    }
    // Down from the last stop enters the first line of the band at the same column, or at its last
    // seat: from column 9 with 3 seats in the band, index 2.
    if (dRow > 0 && besideCount() > 0)
        return {true, {}, std::min(std::max(from.cell.column, 0), std::min(columns, besideCount()) - 1)};
    // The row below the plan, used when coming up from the band, is no real place, so a search
    // from there that finds nothing ends in no place.
    return isValidPlace(from) ? from : Place{};
}

void SeatPlanView::setCursor(const Place& place)
{
    moveCursorTo(place, !m_editing);
}

void SeatPlanView::moveCursorTo(const Place& place, bool select)
{
    if (!isValidPlace(place))
        return;
    const Place before = m_cursor;
    // Set before the row is selected, because the selection signal comes back to selectionMoved(),
    // which compares against it.
    m_cursor = place;
    viewport()->update(placeRect(before).adjusted(-8, -8, 8, 8));
    viewport()->update(placeRect(place).adjusted(-8, -8, 8, 8));
    ensureVisible(place);
    const int row = rowAt(place);
    // Selecting is left out when the row is already selected, and for a cell without a row the old
    // selection stays.
    if (select && row >= 0 && row != m_model->selectedIndex())
        m_model->select(row);
    tellFocus();
}

void SeatPlanView::moveCursor(int dRow, int dColumn)
{
    if (!isValidPlace(m_cursor)) {
        // The first key lands on the first place.
        Place first = seatPlace(0);
        // While editing the first key goes to the top left cell, even an empty one; with no seat
        // at all the place is invalid and nothing moves.
        if (m_editing && !m_plan->plan().isEmpty())
            first = Place{false, {0, 0}, -1};
        moveCursorTo(first, !m_editing);
        return;
    }
    moveCursorTo(nextPlace(m_cursor, dRow, dColumn), !m_editing);
}

void SeatPlanView::activate(const Place& place)
{
    const int row = rowAt(place);
    if (row < 0)
        return;
    // Selected before the signal, so that a listener finds the activated seat as the current row.
    if (row != m_model->selectedIndex())
        m_model->select(row);
    emit seatActivated(row);
}

// --- the editor -------------------------------------------------------------

bool SeatPlanView::moveTo(const Place& from, const Place& to)
{
    if (!m_editing || !isValidPlace(from) || !isValidPlace(to) || from == to)
        return false;
    // The band's order comes from the rows, so there is nothing to rearrange inside it.
    if (from.beside && to.beside)
        return false;
    if (to.beside)
        return takeOff(from);
    // The change is made on a copy and handed over whole, so a move refused halfway leaves the
    // bound plan as it was.
    SeatPlan plan = m_plan->plan();
    SeatPlan::Cell moving;
    if (from.beside) {
        const QString seat = Rows::SplitBookingRow(m_model->at(rowAt(from))).seat;
        // A mark has no row and could not go to the band, so a seat from there may not replace it.
        // Between two cells of the plan a mark can be swapped like a seat.
        if (seat.isEmpty() || plan.at(to.cell).kind == SeatPlan::CellKind::Mark)
            return false;
        moving = SeatPlan::Cell::Seat(seat);
    } else {
        moving = plan.at(from.cell);
        if (moving.isEmpty())
            return false;
        // The moving cell was copied first; here its old place takes what stood at the target,
        // possibly nothing, before the target is overwritten.
        plan.set(from.cell, plan.at(to.cell));
    }
    // A seat put where another was sends that one beside the plan (from the
    // band) or to where the moving one stood (a swap).
    plan.set(to.cell, moving);
    m_plan->setPlan(std::move(plan));
    // Sent after the plan is set, so that a listener reads the new one.
    emit planChangedHere();
    return true;
}

bool SeatPlanView::takeOff(const Place& place)
{
    if (!m_editing || place.beside || !isValidPlace(place) || m_plan->plan().at(place.cell).isEmpty())
        return false;
    SeatPlan plan = m_plan->plan();
    plan.set(place.cell, {});
    m_plan->setPlan(std::move(plan));
    emit planChangedHere();
    return true;
}

void SeatPlanView::editAt(const Place& place)
{
    if (!isValidPlace(place))
        return;
    // Works in two steps: the first call picks up what stands at the place, the second puts it
    // down. An empty cell cannot be picked up.
    if (!isValidPlace(m_picked)) {
        const bool something = place.beside || !m_plan->plan().at(place.cell).isEmpty();
        if (something)
            m_picked = place;
        viewport()->update();
        return;
    }
    // Cleared before the move, so the pick ends whether the move succeeds or not; choosing the
    // same place again simply puts the seat back.
    const Place from = std::exchange(m_picked, {});
    if (!(from == place))
        moveTo(from, place);
    viewport()->update();
}

// --- events -----------------------------------------------------------------

// The cursor's step for an arrow or a page key; none for any other key.
std::pair<int, int> SeatPlanView::stepOf(const QKeyEvent* event) const
{
    switch (event->key()) {
    case Qt::Key_Left:
        return {0, -1};
    case Qt::Key_Right:
        return {0, 1};
    case Qt::Key_Up:
        return {-1, 0};
    case Qt::Key_Down:
        return {1, 0};
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // One row less than fits, so that a row stays in sight after the jump: a view 460 high at
        // zoom 1 holds 10 rows and moves by 9. A low view still moves by one.
        const int rows = std::max(1, int(viewport()->height() / metrics().stepY()) - 1);
        return {event->key() == Qt::Key_PageUp ? -rows : rows, 0};
    }
    default:
        // No step at all marks a key that does not move the cursor; keyPressEvent() passes it to
        // the base class.
        return {0, 0};
    }
}

// Home and End: the first or last place of the cursor's row, or with Ctrl
// (or no cursor) of the whole plan.
void SeatPlanView::goToEdge(bool home, bool control)
{
    if (control || !isValidPlace(m_cursor)) {
        const SeatPlan& plan = m_plan->plan();
        // While editing the corners of the grid count, filled or not; otherwise the last place may
        // be a seat of the band.
        if (m_editing && !plan.isEmpty())
            moveCursorTo(home ? Place{false, {0, 0}, -1}
                              : Place{false, {plan.rowCount() - 1, plan.columnCount() - 1}, -1},
                         false);
        else
            moveCursorTo(seatPlace(home ? 0 : seatCount() - 1), !m_editing);
        return;
    }
    Place edge = m_cursor;
    // Walks on until a step returns the same place. In the band left and right run across lines,
    // so there Home and End reach its first and last seat.
    for (Place next = nextPlace(edge, 0, home ? -1 : 1); !(next == edge); next = nextPlace(edge, 0, home ? -1 : 1))
        edge = next;
    moveCursorTo(edge, !m_editing);
}

// The keys that act rather than move: true when the key was one of them and
// did something.
bool SeatPlanView::commandKey(const QKeyEvent* event, bool control)
{
    switch (event->key()) {
    case Qt::Key_Home:
    case Qt::Key_End:
        goToEdge(event->key() == Qt::Key_Home, control);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_editing)
            editAt(m_cursor);
        else
            activate(m_cursor);
        return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (!m_editing)
            return false;
        takeOff(m_cursor);
        return true;
    case Qt::Key_Escape:
        // With nothing picked up Escape is not used here and goes on to the base class.
        if (!isValidPlace(m_picked))
            return false;
        m_picked = {};
        viewport()->update();
        return true;
    case Qt::Key_Plus:
    // On many keyboards plus shares its key with the equals sign, so Ctrl works there without
    // Shift.
    case Qt::Key_Equal:
        if (control)
            zoomIn();
        return control;
    case Qt::Key_Minus:
        if (control)
            zoomOut();
        return control;
    case Qt::Key_0:
        if (control)
            zoomToFit();
        return control;
    default:
        return false;
    }
}

// An arrow or a page key: the cursor moves, or with Ctrl while editing it
// carries what stands under it one cell on.
void SeatPlanView::step(int dRow, int dColumn, bool control)
{
    if (m_editing && control && !m_cursor.beside && isValidPlace(m_cursor)) {
        const Place to{false, {m_cursor.cell.row + dRow, m_cursor.cell.column + dColumn}, -1};
        // The cursor goes along only if something was carried; over an empty cell the move is
        // refused and both stay.
        if (isValidPlace(to) && moveTo(m_cursor, to))
            moveCursorTo(to, false);
        return;
    }
    // The rows in between are passed without selecting them, so the model sees one selection at
    // the end. Steps beyond the last stop change nothing.
    if (std::abs(dRow) > 1) {
        // A page: as many steps as rows shown.
        for (int i = 0; i < std::abs(dRow); ++i)
            m_cursor = nextPlace(m_cursor, dRow > 0 ? 1 : -1, 0);
        moveCursorTo(m_cursor, !m_editing);
        return;
    }
    moveCursor(dRow, dColumn);
}

void SeatPlanView::keyPressEvent(QKeyEvent* event)
{
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    if (commandKey(event, control))
        return;
    const auto [dRow, dColumn] = stepOf(event);
    if (dRow == 0 && dColumn == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    step(dRow, dColumn, control);
}

void SeatPlanView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    // Taking the focus may set the cursor to the selected seat, so it comes before the move to the
    // place clicked.
    setFocus(Qt::MouseFocusReason);
    const Place place = placeAt(event->position().toPoint());
    // Kept for the release, which tells a click from a drag by comparing the two places.
    m_pressed = place;
    if (isStop(place))
        moveCursorTo(place, !m_editing);
}

void SeatPlanView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_editing)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    const Place pressed = std::exchange(m_pressed, {});
    const Place place = placeAt(event->position().toPoint());
    if (!isValidPlace(place))
        return;
    // A drag counts only while nothing is picked up. With a seat in hand, pressing and releasing
    // on different places does nothing and the seat stays picked.
    if (isValidPlace(pressed) && !(pressed == place) && !isValidPlace(m_picked)) {
        // Dragged from one place to another.
        if (moveTo(pressed, place))
            moveCursorTo(place, false);
        return;
    }
    // Pressed and released on one place is a click, which picks up or puts down like the Enter
    // key.
    if (pressed == place)
        editAt(place);
}

void SeatPlanView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // While editing, clicks are handled on release, so a double click must not also activate the
    // seat.
    if (event->button() != Qt::LeftButton || m_editing)
        return QAbstractScrollArea::mouseDoubleClickEvent(event);
    activate(placeAt(event->position().toPoint()));
}

void SeatPlanView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        if (event->angleDelta().y() > 0)
            zoomIn();
        else if (event->angleDelta().y() < 0)
            zoomOut();
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void SeatPlanView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    const int selected = m_model->selectedIndex();
    // The selection may have moved while the focus was elsewhere, so the cursor starts from the
    // selected seat.
    if (selected >= 0 && !m_editing)
        m_cursor = placeOf(selected);
    viewport()->update();
    tellFocus();
}

void SeatPlanView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

bool SeatPlanView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The event was sent to the viewport, so its position is in the coordinates placeAt()
        // expects. The rectangle given with the text makes the tip vanish when the mouse leaves
        // the cell.
        const Place place = placeAt(help->pos());
        const QString tip = toolTipOf(place);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport(), placeRect(place));
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void SeatPlanView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_fitted)
        zoomToFit();
    // The centring shift and the scroll ranges depend on the view's size, even when the zoom has
    // not changed.
    updateScrollBars();
}

void SeatPlanView::scrollContentsBy(int, int)
{
    viewport()->update();
}

// --- painting ---------------------------------------------------------------

void SeatPlanView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    painter.fillRect(exposed, Background);
    const SeatPlan& plan = m_plan->plan();
    // Seats in the band are shown even without a plan; only when both are missing does the text
    // take their place.
    if (plan.isEmpty() && besideCount() == 0) {
        painter.setPen(SeatPlanPainter::Ink);
        painter.drawText(viewport()->rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap,
                         m_emptyText);
        return;
    }
    const Metrics m = metrics();
    const double x0 = horizontalScrollBar()->value();
    const double y0 = verticalScrollBar()->value();
    // Only the cells the exposed rectangle meets: a booking repaints its own.
    const auto range = [](double from, double to, double origin, double step, int count) {
        // Rounds down instead of towards zero, so an area wholly before the first cell gives a
        // last index of -1 and an empty range. With origin 14 and step 46, the span from 60 to 105
        // meets only index 1.
        const int first = std::max(0, int(std::floor((from - origin) / step)));
        const int last = std::min(count - 1, int(std::floor((to - origin) / step)));
        return std::pair{first, last};
    };
    // Widened by a gap on each side, so that a neighbour whose frame reaches into the exposed area
    // is painted again too.
    const auto [r0, r1] =
        range(exposed.top() + y0 - Gap, exposed.bottom() + y0 + Gap, m.margin, m.stepY(), plan.rowCount());
    const auto [c0, c1] = range(exposed.left() + x0 - Gap, exposed.right() + x0 + Gap,
                                originX() + m.margin + m.labels, m.stepX(), plan.columnCount());
    painter.translate(-x0, -y0);
    painter.setFont(font());
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            const Place place{false, {r, c}, -1};
            SeatPlanPainter::PaintCell(painter, contentRect(place), lookOf(place), m_editing);
        }
    }
    // Undone here, since the labels and the band take off the scrolling themselves.
    painter.translate(x0, y0);
    paintLabels(painter, exposed);
    paintBeside(painter, exposed);
}

void SeatPlanView::paintLabels(QPainter& painter, const QRect& exposed)
{
    const Metrics m = metrics();
    // Rows this low leave no room for readable words.
    if (m.labels <= 0 || m.height < 8)
        return;
    const double x0 = horizontalScrollBar()->value();
    const double y0 = verticalScrollBar()->value();
    QFont font = this->font();
    font.setPixelSize(std::max(6, int(std::min(m.height * 0.4, 15.0))));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0xFF3B5B7Au));
    const SeatPlan& plan = m_plan->plan();
    for (int r = 0; r < plan.rowCount(); ++r) {
        // Already in viewport coordinates, unlike contentRect(). The box ends one gap before the
        // first cell, and the label is set against that side.
        const QRectF box(originX() + m.margin - x0, m.margin + r * m.stepY() - y0, m.labels - m.gap,
                         m.height);
        if (box.bottom() < exposed.top() || box.top() > exposed.bottom())
            continue;
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, plan.label(r));
    }
}

void SeatPlanView::paintBeside(QPainter& painter, const QRect& exposed)
{
    const int count = besideCount();
    if (count == 0)
        return;
    const Metrics m = metrics();
    const double x0 = horizontalScrollBar()->value();
    const double y0 = verticalScrollBar()->value();
    const double top = besideTop();
    // The width is not tied to the columns, so a long caption is not cut at the edge of a narrow
    // band.
    const QRectF caption(originX() + m.margin - x0, top - Caption * m_zoom - y0, 2000,
                         Caption * m_zoom - m.gap);
    if (caption.intersects(exposed) && caption.height() >= 8) {
        QFont font = this->font();
        font.setPixelSize(std::max(6, int(std::min(caption.height() * 0.55, 15.0))));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor(0xFF3B5B7Au));
        painter.drawText(caption, Qt::AlignLeft | Qt::AlignBottom, m_besideCaption.arg(count));
    }
    const int columns = besideColumns();
    const int first = std::max(0, int(std::floor((exposed.top() + y0 - top) / m.stepY()))) * columns;
    const int last =
        std::min(count - 1, (int(std::floor((exposed.bottom() + y0 - top) / m.stepY())) + 1) * columns);
    // The caption was placed in viewport coordinates; the cells come from contentRect() and need
    // the painter shifted.
    painter.translate(-x0, -y0);
    for (int index = first; index <= last; ++index) {
        const Place place{true, {}, index};
        SeatPlanPainter::PaintCell(painter, contentRect(place), lookOf(place), m_editing);
    }
    painter.translate(x0, y0);
}
