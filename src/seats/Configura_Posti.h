#pragma once

#include "core/sharing/Presence.h"
#include "kit/ScreenWindow.h"

#include "core/rows/RowList.h"

#include <QStringList>

class HintLine;
class PictureButton;
class QLabel;
class RowListModel;
class RowListView;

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

protected:
    void FormShow() override;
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
    // The list as loaded (or last saved), against which another
    // workstation's save is detected and merged; a missing file is empty.
    RowList m_loaded;
    bool m_loadedExisted = false;
    Presence::Mark m_presence;
};
