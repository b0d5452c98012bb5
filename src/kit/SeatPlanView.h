#pragma once

#include "core/plan/SeatPlan.h"
#include "kit/SeatPlanPainter.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <unordered_set>
#include <utility>
#include <vector>

class BoundPlan;
class RowListModel;

/// A seat plan on screen over the rows of a list: each seat a cell with its
/// name or number, drawn in its state, the list's rows that the plan leaves
/// out in a band below it. The list and the plan share one selection, the
/// row model's: a click or the arrow keys select a seat on the plan and so in
/// the list, and a row selected in the list (a search, a click) is shown on
/// the plan. A double click, Enter or Space on a seat asks for it to be booked
/// (seatActivated). It zooms to fit and in and out, tells person and phone
/// when pointed at, and each seat is one child for assistive technology,
/// read with its state ("Posto 12, prenotato a Mario Rossi").
///
/// Editing (the plan's editor) lets the cursor go on every cell: Enter,
/// Space or a click takes up a seat and puts it on another cell (swapping
/// with a seat there) or in the band below (off the plan); Delete takes it
/// off; Ctrl with an arrow moves the seat or mark under the cursor.
class SeatPlanView : public QAbstractScrollArea {
    Q_OBJECT
public:
    /// Per row, what only the screen knows.
    class States {
    public:
        virtual ~States() = default;
        /// Changed on this screen and not yet saved.
        virtual bool changedHere(int row) = 0;
        /// The workstation changing it now, or empty.
        virtual QString heldBy(int row) = 0;
    };

    explicit SeatPlanView(BoundPlan* plan, QWidget* parent = nullptr);
    ~SeatPlanView() override;

    BoundPlan* boundPlan() const { return m_plan; }
    void setStates(States* states);
    void setEditing(bool editing);
    bool isEditing() const { return m_editing; }
    /// Words shown where there is no plan at all.
    void setEmptyText(const QString& text);
    /// Caption of the band of rows beside the plan ("%1": how many).
    void setBesideCaption(const QString& caption);
    /// The seats found by "Posti vicini", marked until replaced (empty: none).
    void setGroup(const std::vector<int>& rows);
    const std::vector<int>& group() const { return m_group; }

    void zoomToFit();
    void zoomIn();
    void zoomOut();
    double zoom() const { return m_zoom; }

    /// A place of the plan: a cell of the grid, or an entry of the band.
    struct Place {
        bool beside = false;
        SeatPlan::Position cell;
        int index = -1; // in the band
        bool isValid() const { return beside ? index >= 0 : cell.isValid(); }
        bool operator==(const Place&) const = default;
    };
    Place cursor() const { return m_cursor; }
    bool isValidPlace(const Place& place) const;
    /// Grows whenever the seats are laid out anew (a new plan, rows bound again).
    int generation() const { return m_generation; }
    void setCursor(const Place& place);
    /// The list row at a place, or -1.
    int rowAt(const Place& place) const;
    /// Where a row stands: its cell, or its place in the band.
    Place placeOf(int row) const;
    /// Where a place is drawn, in viewport coordinates (empty when off the plan).
    QRect placeRect(const Place& place) const;
    /// The place drawn at a point of the viewport.
    Place placeAt(const QPoint& point) const;
    /// How a place looks now.
    SeatLook lookOf(const Place& place) const;

    /// Seats as assistive technology counts them: the plan's seats in
    /// reading order, then the rows beside it.
    int seatCount() const;
    Place seatPlace(int index) const;
    int seatIndex(const Place& place) const;
    /// The rows of the seats in view, the plan's first, then the band's.
    std::vector<int> rowsInView() const;
    /// What a screen reader says of a seat: "Posto 12, prenotato a Mario Rossi".
    QString spokenName(const Place& place) const;
    /// What a pointer over it shows: name, person and phone.
    QString toolTipOf(const Place& place) const;

    /// In the editor: take the seat (or mark) at from to to, swapping with
    /// what is there; a seat taken to the band leaves the plan.
    bool moveTo(const Place& from, const Place& to);
    /// In the editor: the seat or mark at place leaves its cell.
    bool takeOff(const Place& place);
    Place picked() const { return m_picked; }

signals:
    /// A double click, Enter or Space on the seat of this row.
    void seatActivated(int row);
    /// The editor changed the plan.
    void planChangedHere();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    std::pair<int, int> stepOf(const QKeyEvent* event) const;
    void goToEdge(bool home, bool control);
    bool commandKey(const QKeyEvent* event, bool control);
    void step(int dRow, int dColumn, bool control);
    struct Metrics {
        double cell = 0, height = 0, gap = 0, margin = 0, labels = 0;
        double stepX() const { return cell + gap; }
        double stepY() const { return height + gap; }
    };
    Metrics metrics() const;
    int besideColumns() const;
    int besideCount() const;
    double besideTop() const;
    QSize contentSize() const;
    double originX() const;
    QRectF contentRect(const Place& place) const;
    void updateScrollBars();
    void replaced();
    void rowRewritten(int row);
    void selectionMoved(int row);
    void ensureVisible(const Place& place);
    void moveCursor(int dRow, int dColumn);
    void moveCursorTo(const Place& place, bool select);
    Place nextPlace(const Place& from, int dRow, int dColumn) const;
    bool isStop(const Place& place) const;
    void activate(const Place& place);
    void editAt(const Place& place);
    void setZoom(double zoom);
    void paintLabels(QPainter& painter, const QRect& exposed);
    void paintBeside(QPainter& painter, const QRect& exposed);
    void tellFocus();
    void tellChanged(const Place& place);

    BoundPlan* m_plan;
    RowListModel* m_model;
    States* m_states = nullptr;
    bool m_editing = false;
    double m_zoom = 1.0;
    bool m_labelled = false; // some row has a label: room is kept for them
    double m_originX = 0;
    int m_generation = 0;
    bool m_fitted = true; // zoom follows the size until zoomed by hand
    QString m_emptyText;
    QString m_besideCaption;
    Place m_cursor;
    int m_selected = -1; // the row drawn selected
    Place m_picked;
    Place m_pressed;
    std::vector<int> m_group;
    std::unordered_set<int> m_grouped;
};
