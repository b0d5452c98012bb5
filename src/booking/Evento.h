#pragma once

#include "core/seats/SeatSummary.h"
#include "core/store/ListRef.h"
#include "core/store/StoreFailure.h"
#include "kit/ScreenWindow.h"

#include <QStringList>

#include <optional>

class EventPlanPanel;
class HintLine;
class PictureButton;
class QLabel;
class QLineEdit;
class QPushButton;
class RowListModel;
class RowListView;
class SharedListLink;
class TfrmPrenota_Posto;

/// The working screen of one event: its seat list, filled, booked,
/// searched, summarised, printed and saved back to the event archive.
class TfrmEvento : public ScreenWindow {
    Q_OBJECT
public:
    TfrmEvento();
    ~TfrmEvento() override;

    /// The event to show next, as the chooser listed it, and where its store
    /// keeps it (for a folder, the archive's full path); its name is shown in
    /// the title band. Set before the screen is shown.
    void SetEvent(const QString& path, const ListRef& event);
    /// The event of that name, as its store finds it by name.
    void SetEvent(const QString& path, const QString& name) { SetEvent(path, ListRef::Event(name)); }
    const ListRef& event() const { return m_event; }
    QString archivePath() const;
    QString eventName() const;

    RowListModel* records() const { return m_records; }
    /// The seat plan beside or instead of the list.
    EventPlanPanel* planPanel() const { return m_plan; }

    /// What the work section shows: the list, the plan, or both side by side.
    enum class View { List, Plan, Both };
    void ShowView(View view);
    View shownView() const { return m_view; }

    PictureButton* btnGuida;
    PictureButton* btnImporta;
    PictureButton* btnAggiungi;
    PictureButton* btnElimina;
    PictureButton* btnCancellaLista;
    PictureButton* btnStampa;
    PictureButton* btnPrenota;
    PictureButton* btnSalva_e_Chiudi;
    PictureButton* btnImportaFile;
    PictureButton* btnEsporta;
    PictureButton* btnCronologia;
    QLineEdit* txtTrova;
    QPushButton* btnTrova;
    QPushButton* btnContaPosti;
    RowListView* lstRecords;
    // The switch of the work section: the list, the plan, or both.
    QPushButton* btnVistaElenco;
    QPushButton* btnVistaPianta;
    QPushButton* btnVistaEntrambi;
    QLabel* panInfo;

protected:
    void FormShow() override;
    bool FormCloseQuery() override;
    void FormClose() override;

private:
    void buildBands();
    void buildTitle();
    void buildCommands();
    void buildExchangeCommands();
    void buildSearch();
    void buildInfo();
    void addHints();
    void connectCommands();
    PictureButton* addCommand(const char* name, const QString& label, const QString& icon, QRect place);

    void btnImportaClick();
    void btnAggiungiClick();
    void btnEliminaClick();
    void btnCancellaListaClick();
    void btnPrenotaClick();
    void btnTrovaClick();
    void btnContaPostiClick();
    void btnStampaClick();
    void btnSalva_e_ChiudiClick();
    void btnGuidaClick();
    void btnImportaFileClick();
    void btnEsportaClick();
    void btnCronologiaClick();
    void archiveUnreadable(const std::optional<StoreFailure>& failure);
    void buildPlan();
    void openPlan();

    // Hidden: the archive's path; shown: the event name.
    QLabel* lblFile;
    QLabel* lblNome;
    ListRef m_event = ListRef::Event(QString());
    RowListModel* m_records;
    HintLine* m_hint = nullptr;
    QList<QWidget*> m_backgrounds;
    // The archive behind the list, shared with other workstations.
    SharedListLink* m_link;
    // Made at the first booking and kept: a desk books one seat after
    // another, and the dialog then opens in the time of a paint.
    TfrmPrenota_Posto* m_booking = nullptr;
    // The summary as seats are booked, the loaded rows counted once.
    SeatTally m_tally;
    EventPlanPanel* m_plan = nullptr;
    View m_view = View::List;
    bool m_showingView = false; // the switch's buttons are being set, not pressed
    // The view the operator chose for events with a plan, kept for the run.
    std::optional<View> m_chosenView;
};
