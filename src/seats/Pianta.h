#pragma once

#include "kit/DialogWindow.h"
#include "seats/PlanDialogs.h"

class BoundPlan;
class PictureButton;
class SeatPlanView;

/// The plan's editor: a grid on which the seats of the list are put, moved
/// and taken off, started from a ready layout (coach, hall, empty grid),
/// with marks on cells (the driver, the door) and labels for rows. It works
/// on a plan of its own; "Applica e chiudi" hands it to the screen, which
/// saves it with the list.
class TfrmPianta : public DialogWindow {
    Q_OBJECT
public:
    TfrmPianta(QWidget* owner, BoundPlan* plan, const QString& title);

    SeatPlanView* grdPianta;
    PictureButton* btnPullman;
    PictureButton* btnSala;
    PictureButton* btnGriglia;
    PictureButton* btnSegno;
    PictureButton* btnNomeFila;
    PictureButton* btnAggiungiFila;
    PictureButton* btnEliminaFila;
    PictureButton* btnAggiungiColonna;
    PictureButton* btnEliminaColonna;
    PictureButton* btnSvuota;
    PictureButton* btnAdatta;
    PictureButton* btnIngrandisci;
    PictureButton* btnRiduci;
    PictureButton* btnApplica;
    PictureButton* btnAnnulla;

    void btnSchemaClick(TfrmSchemaPianta::Layout layout);
    void btnSegnoClick();
    void btnNomeFilaClick();
    void btnFilaClick(bool add);
    void btnColonnaClick(bool add);
    void btnSvuotaClick();

protected:
    void FormShow() override;

private:
    PictureButton* addCommand(const char* name, const QString& label, const QString& spoken, QRect place);
    void buildCommands();
    /// The cell under the cursor, or the first one.
    SeatPlan::Position cursorCell() const;
    void edit(SeatPlan plan);

    BoundPlan* m_plan;
};
