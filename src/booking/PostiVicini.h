#pragma once

#include "kit/DialogWindow.h"

class QCheckBox;
class QPushButton;
class QSpinBox;

/// "Posti vicini": how many seats a group needs side by side, and whether
/// they may stand across an aisle.
class TfrmPostiVicini : public DialogWindow {
    Q_OBJECT
public:
    explicit TfrmPostiVicini(QWidget* owner);

    QSpinBox* txtQuanti;
    QCheckBox* chkCorridoio;
    QPushButton* btnApplica;
    QPushButton* btnAnnulla;

    /// The largest group looked for at once.
    static constexpr int MaxSeats = 60;

protected:
    void FormShow() override;
};
