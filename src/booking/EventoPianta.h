#pragma once

#include "core/plan/ChangedSeats.h"
#include "kit/SeatPlanView.h"

#include <QHash>
#include <QTimer>
#include <QWidget>

#include <memory>

class BoundPlan;
class PictureButton;
class RowListModel;
class SharedListLink;
class SharedPlan;
class SharedPlanLink;

/// The event screen's seat plan: the plan of the event over its rows, with
/// the commands that go with it (Posti vicini, zoom, Modifica pianta, Stampa
/// pianta). It shares the screen's row model, so the list and the plan have
/// one selection; a double click or Enter on a seat asks the screen to book
/// it. Seats changed here and not saved are read off the screen's shared
/// list (its loaded version); seats another desk is changing are asked of it
/// now and then, a few of those in view at a time, since each question reads
/// the other desks' unsaved changes.
class EventPlanPanel : public QWidget, private SeatPlanView::States {
    Q_OBJECT
public:
    EventPlanPanel(RowListModel* records, SharedListLink* link, QWidget* parent);
    ~EventPlanPanel() override;

    SeatPlanView* grdPianta;
    PictureButton* btnPostiVicini;
    PictureButton* btnAdatta;
    PictureButton* btnIngrandisci;
    PictureButton* btnRiduci;
    PictureButton* btnModificaPianta;
    PictureButton* btnStampaPianta;

    BoundPlan* plan() const { return m_plan; }
    bool hasPlan() const;
    /// The event's plan, read when the screen opens the event; the name is
    /// the event's, for titles.
    void open(std::unique_ptr<SharedPlan> stored, const QString& eventName);
    /// "Importa posti": the master list's plan comes along (none if it has none).
    void takeMasterPlan();
    bool hasUnsavedChanges() const;
    /// After the rows are saved: the plan, if changed here. True to close.
    bool save();
    void closed();
    /// Other desks' saves came in: their plan too, unless changed here.
    void rowsTakenIn();

    /// How often seats in view are asked whether another desk holds them,
    /// and how many at a time.
    static constexpr int HoldLookMilliseconds = 2000;
    static constexpr int HoldsPerLook = 16;

signals:
    /// A seat of the plan is to be booked or cancelled (it is selected).
    void seatActivated(int row);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool changedHere(int row) override;
    QString heldBy(int row) override;

    void build();
    PictureButton* addTool(const char* name, const QString& label, const QString& spoken, int x, int width);
    void btnPostiViciniClick();
    void btnModificaPiantaClick();
    void btnStampaPiantaClick();
    void rowRewritten(int row);
    void lookForHolds();

    RowListModel* m_records;
    SharedListLink* m_link;
    BoundPlan* m_plan;
    SharedPlanLink* m_planLink;
    QString m_eventName;
    ChangedSeats m_changed;
    QHash<int, QString> m_held; // by row, the workstation holding it
    int m_holdCursor = 0;
    QTimer m_holdTimer;
};
