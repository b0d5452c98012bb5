#pragma once

#include "core/exchange/ImportPlan.h"
#include "kit/DialogWindow.h"

class ImportModel;
class PictureButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QTableView;
class SheetTable;

/// The preview of an import: which column is the seat, the person and the
/// phone (guessed from the header, changeable), and for every row of the
/// sheet what applying will do. Applying is the caller's: the dialog only
/// works out the plan and is accepted.
class TfrmImporta : public DialogWindow {
    Q_OBJECT
public:
    /// about: what was read ("Excel (.xlsx), foglio «Iscritti»").
    TfrmImporta(QWidget* owner, const SheetTable& sheet, ImportPlan& plan, ImportPlan::Kind kind,
                const QString& fileName, const QString& about);

    QComboBox* cmbPosto;
    QComboBox* cmbPersona;
    QComboBox* cmbTelefono;
    QCheckBox* chkIntestazione;
    QCheckBox* chkSostituisci;
    QTableView* tblAnteprima;
    QLabel* lblRiepilogo;
    QLabel* lblAvvisi;
    PictureButton* btnApplica;
    PictureButton* btnAnnulla;

private:
    QComboBox* addColumnChoice(const QString& name, const QString& caption, bool optional, int x, bool shown);
    void fillColumnNames();
    void choiceChanged();
    void replan();
    void btnApplicaClick();

    const SheetTable& m_sheet;
    ImportPlan& m_plan;
    ImportPlan::Kind m_kind;
    ImportModel* m_model;
    bool m_filling = false;
};
