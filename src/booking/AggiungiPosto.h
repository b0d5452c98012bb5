#pragma once

#include "kit/DialogWindow.h"

class QLineEdit;
class QPushButton;
class RowListModel;

/// Adds one free seat at the end of the event list.
class TfrmAggiungiPosto : public DialogWindow {
    Q_OBJECT
public:
    TfrmAggiungiPosto(QWidget* owner, RowListModel& list);

    QLineEdit* txtNomePosto;
    QPushButton* btnAnnulla;
    QPushButton* btnApplica;

protected:
    void FormShow() override;

private:
    void btnApplicaClick();
    void btnAnnullaClick();

    RowListModel& m_list;
};
