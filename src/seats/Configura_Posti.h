#pragma once

#include "kit/ScreenWindow.h"


#include <QStringList>

class HintLine;
class PictureButton;
class QLabel;
class RowListModel;
class RowListView;
class SharedListLink;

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
    void btnCronologiaClick();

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
    void refuseUnreadableList();

    RowListModel* m_rows;
    HintLine* m_hint = nullptr;
    // "Elenco_Posti.lst", shared with other workstations.
    SharedListLink* m_link;
};
