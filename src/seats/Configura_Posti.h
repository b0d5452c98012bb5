#pragma once

#include "core/store/StoreFailure.h"
#include "kit/ScreenWindow.h"


#include <QStringList>

#include <optional>

class BoundPlan;
class HintLine;
class PictureButton;
class QLabel;
class RowListModel;
class RowListView;
class SharedListLink;
class SharedPlanLink;

/// The master seat list of the venue: loaded from "Elenco_Posti.lst" at each
/// showing, edited in memory, written back only by "Salva e chiudi".
class TfrmConfigura_Posti : public ScreenWindow {
    Q_OBJECT
public:
    TfrmConfigura_Posti();
    ~TfrmConfigura_Posti() override;

    RowListModel* rows() const { return m_rows; }

    RowListView* lstRecords;
    PictureButton* btnNumera;
    PictureButton* btnAggiungi;
    PictureButton* btnModifica;
    PictureButton* btnElimina;
    PictureButton* btnCancellaLista;
    PictureButton* btnStampa;
    PictureButton* btnContaPosti;
    PictureButton* btnChiudi;
    PictureButton* btnGuida;
    PictureButton* btnPianta;
    PictureButton* btnImportaFile;
    PictureButton* btnEsporta;
    PictureButton* btnCronologia;
    QLabel* panInfo;

    void btnNumeraClick();
    void btnAggiungiClick();
    void btnModificaClick();
    void btnEliminaClick();
    void btnCancellaListaClick();
    void btnStampaClick();
    void btnContaPostiClick();
    void btnChiudiClick();
    void btnGuidaClick();
    void btnPiantaClick();
    void btnImportaFileClick();
    void btnEsportaClick();
    void btnCronologiaClick();

    /// The plan of the venue, over the rows shown.
    BoundPlan* plan() const { return m_plan; }

protected:
    void FormShow() override;
    bool FormCloseQuery() override;
    void FormClose() override;

private:
    void buildHeading();
    void buildList();
    void buildCommands();
    void buildSidePanel();
    void buildHintLine();
    void buildPlanCommand();
    void buildExchangeCommands();
    void refuseUnreadableList(const std::optional<StoreFailure>& failure);

    RowListModel* m_rows;
    HintLine* m_hint = nullptr;
    // "Elenco_Posti.lst", shared with other workstations.
    SharedListLink* m_link;
    // Its plan, kept beside it and saved with it.
    BoundPlan* m_plan;
    SharedPlanLink* m_planLink;
};
