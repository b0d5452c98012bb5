#pragma once

#include "core/seats/SeatSummary.h"
#include "kit/ScreenWindow.h"

#include <QStringList>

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

    /// The event to show next: the archive's full path and the event name
    /// shown in the title band. Set before the screen is shown.
    void SetEvent(const QString& path, const QString& name);
    QString archivePath() const;
    QString eventName() const;

    RowListModel* records() const { return m_records; }

    PictureButton* btnGuida;
    PictureButton* btnImporta;
    PictureButton* btnAggiungi;
    PictureButton* btnElimina;
    PictureButton* btnCancellaLista;
    PictureButton* btnStampa;
    PictureButton* btnPrenota;
    PictureButton* btnSalva_e_Chiudi;
    PictureButton* btnCronologia;
    QLineEdit* txtTrova;
    QPushButton* btnTrova;
    QPushButton* btnContaPosti;
    RowListView* lstRecords;
    QLabel* panInfo;

protected:
    void FormShow() override;
    bool FormCloseQuery() override;
    void FormClose() override;

private:
    void buildBands();
    void buildTitle();
    void buildCommands();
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
    void btnCronologiaClick();
    void archiveUnreadable();

    // Hidden: the archive's path; shown: the event name.
    QLabel* lblFile;
    QLabel* lblNome;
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
};
