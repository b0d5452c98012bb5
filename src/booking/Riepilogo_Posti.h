#pragma once

#include "kit/DialogWindow.h"

class QLabel;
class QPushButton;
struct SeatSummary;

/// Shows how many seats the event list holds, how many are booked and free.
class TfrmRiepilogo_Posti : public DialogWindow {
    Q_OBJECT
public:
    explicit TfrmRiepilogo_Posti(QWidget* owner);

    /// Writes the three numbers into their bands.
    void ShowCounts(const SeatSummary& summary);

    QLabel* txtTotale;
    QLabel* txtPrenotati;
    QLabel* txtLiberi;
    QPushButton* btnConta_Posti;

private:
    QLabel* addBand(int index, const QString& title, const QString& name, const QString& accessible,
                    const QColor& fill);
    void btnConta_PostiClick();
};
