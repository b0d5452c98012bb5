#pragma once

#include "core/plan/SeatPlan.h"
#include "kit/DialogWindow.h"

#include <QStringList>

class PictureButton;
class QLabel;
class QLineEdit;
class QSpinBox;

/// A ready layout of the plan's editor, asked for with its sizes: a coach
/// (rows of four and a back row of five), a hall (rows, seats per row,
/// aisles) or an empty grid for free arrangement. The seats go on it in list
/// order.
class TfrmSchemaPianta : public DialogWindow {
    Q_OBJECT
public:
    enum class Layout { Coach, Hall, Free };
    TfrmSchemaPianta(QWidget* owner, Layout layout, const QStringList& seats);

    /// The plan the sizes make, with the seats on it.
    SeatPlan plan() const;

    QSpinBox* txtFile;
    QSpinBox* txtPosti;    // seats per row (hall), columns (grid); hidden for a coach
    QSpinBox* txtCorridoi; // aisles (hall) only
    QLabel* lblPosti;      // how many places the sizes make
    PictureButton* btnApplica;
    PictureButton* btnAnnulla;

protected:
    void FormShow() override;

private:
    QSpinBox* addSize(const QString& name, const QString& caption, int top, int maximum, int value);
    void showPlaces();

    Layout m_layout;
    QStringList m_seats;
};

/// One line of text for the plan: a mark's words or a row's label.
class TfrmTestoPianta : public DialogWindow {
    Q_OBJECT
public:
    TfrmTestoPianta(QWidget* owner, const QString& caption, const QString& prompt, const QString& text,
                    int maxLength);

    QLineEdit* txtTesto;
    PictureButton* btnApplica;
    PictureButton* btnAnnulla;

protected:
    void FormShow() override;
};
