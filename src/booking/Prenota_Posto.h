#pragma once

#include "kit/DialogWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;
class RowListModel;

/// Books the selected seat of the event list to a person, cancels its
/// booking, or renames it, by putting a new row in its place.
class TfrmPrenota_Posto : public DialogWindow {
    Q_OBJECT
public:
    TfrmPrenota_Posto(QWidget* owner, RowListModel& list);

    QLineEdit* txtNomePosto;
    QLineEdit* txtPersona;
    QLineEdit* txtRecapito;
    QPushButton* btnAnnulla;
    QPushButton* btnApplica;

protected:
    void FormShow() override;

private:
    void buildFields();
    QLineEdit* addField(int index, const QString& caption, const QString& name, const QString& accessible,
                        int maxLength);
    void btnApplicaClick();
    void btnAnnullaClick();

    RowListModel& m_list;
};
