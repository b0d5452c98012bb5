/*
 * Builds the two small dialogs the plan editor opens: one asks for the sizes of a ready layout,
 * the other for a line of text. The size dialog proposes sizes from the number of seats, and each
 * change of a box runs showPlaces(), which rewrites the line saying how many seats fit. Nothing is
 * built until plan() is called, which reads the boxes as they stand. Both dialogs close through
 * accept or reject, and the opener reads the answer from the dialog afterwards, so it must still
 * exist then.
 */
#include "PlanDialogs.h"

#include "core/plan/PlanLayouts.h"
#include "kit/FieldStyle.h"
#include "kit/PictureButton.h"
#include "kit/Shape.h"
#include "kit/VelmoraFont.h"
#include "seats/SeatDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <cmath>

namespace {

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(VelmoraFont(QStringLiteral("Verdana"), 12));
    label->setStyleSheet(QStringLiteral("color: #1F3A57; background: transparent;"));
    return label;
}

// Starting sizes for the seats there are: a coach taking them all, a hall
// of rows up to thirty wide.
int coachRows(int seats)
{
    // The back row takes five and the others four each, rounded up: 53 seats give 48 / 4 = 12
    // rows, 54 give 13. With five seats or fewer the quotient is zero or below, and max keeps one
    // row.
    return std::max(1, int(std::ceil((seats - 5) / 4.0)));
}

int hallWidth(int seats)
{
    // Never 0, even for an empty list, because the hall's row count is divided by this width.
    return std::clamp(seats, 1, 30);
}

} // namespace

TfrmSchemaPianta::TfrmSchemaPianta(QWidget* owner, Layout layout, const QStringList& seats)
    : DialogWindow(owner,
                   layout == Layout::Coach  ? QStringLiteral(" Pianta di un pullman")
                   : layout == Layout::Hall ? QStringLiteral(" Pianta di una sala")
                                            : QStringLiteral(" Griglia vuota"),
                   QSize(560, 300)),
      m_layout(layout), m_seats(seats)
{
    setObjectName(QStringLiteral("frmSchemaPianta"));
    // Made before the labels and boxes, since Qt stacks later siblings above earlier ones; made
    // last, the white frame would cover them.
    auto* frame = new Shape(Qt::white, this);
    frame->setGeometry(16, 16, 528, 214);
    const int count = int(seats.size());
    const QString lead =
        layout == Layout::Coach
            ? QStringLiteral(
                  "Due posti, il corridoio, due posti; in fondo una fila da cinque; davanti l'autista "
                  "e la porta.")
        : layout == Layout::Hall
            ? QStringLiteral("File indicate con le lettere A, B, C..., divise dai corridoi.")
            : QStringLiteral("Una griglia di celle vuote su cui disporre i posti a mano.");
    auto* intro = caption(lead, this);
    intro->setWordWrap(true);
    intro->setGeometry(30, 24, 500, 44);
    if (layout == Layout::Coach) {
        txtFile = addSize(QStringLiteral("txtFile"), QStringLiteral("File da quattro posti:"), 76, 200,
                          coachRows(count));
        // A layout without a box leaves its pointer null. The members have no initial value, so
        // each branch must set all three; the loops below and the readers of the sizes depend on
        // it.
        txtPosti = nullptr;
        txtCorridoi = nullptr;
    } else if (layout == Layout::Hall) {
        const int width = hallWidth(count);
        // The cast keeps the fraction for ceil: 100 seats at width 30 give 3.33 and so 4 rows,
        // where whole division would give 3 and leave ten seats out.
        txtFile = addSize(QStringLiteral("txtFile"), QStringLiteral("File:"), 76, SeatPlan::MaxRows,
                          std::max(1, int(std::ceil(double(count) / width))));
        txtPosti = addSize(QStringLiteral("txtPosti"), QStringLiteral("Posti per fila:"), 112, 900, width);
        txtCorridoi =
            addSize(QStringLiteral("txtCorridoi"), QStringLiteral("Corridoi:"), 148, 50, width >= 20 ? 2 : 1);
        // addSize() starts every range at 1, but a hall may have no aisle at all.
        txtCorridoi->setMinimum(0);
    } else {
        txtFile = addSize(QStringLiteral("txtFile"), QStringLiteral("File:"), 76, SeatPlan::MaxRows, 10);
        txtPosti =
            addSize(QStringLiteral("txtPosti"), QStringLiteral("Colonne:"), 112, SeatPlan::MaxColumns, 12);
        txtCorridoi = nullptr;
    }
    // The sizes asked for, then what they make, then the buttons.
    const int sizes = layout == Layout::Hall ? 3 : layout == Layout::Free ? 2 : 1;
    // Follows the tops given to addSize(), 76, 112 and 148, at 36 a row: 112 for the coach, 148
    // for the grid, 184 for the hall. The frame, buttons and window height all hang from it, so
    // the coach dialog ends up 216 high and the hall 288. This replaces the sizes set at the
    // start.
    const int below = 76 + sizes * 36;
    lblPosti = caption(QString(), this);
    lblPosti->setObjectName(QStringLiteral("lblPosti"));
    lblPosti->setWordWrap(true);
    lblPosti->setGeometry(30, below + 4, 500, 40);
    frame->setGeometry(16, 16, 528, below + 36);
    setFixedSize(560, below + 104);
    // Connected only now because showPlaces() writes to lblPosti, which has to exist first. The
    // starting values were set before anyone listened, hence the direct call after the loop.
    for (QSpinBox* size : {txtFile, txtPosti, txtCorridoi})
        if (size)
            connect(size, &QSpinBox::valueChanged, this, &TfrmSchemaPianta::showPlaces);
    showPlaces();

    btnAnnulla = MakeDialogButton(QStringLiteral("Annulla"), false, this);
    btnAnnulla->setObjectName(QStringLiteral("btnAnnulla"));
    btnAnnulla->setGeometry(16, below + 66, 161, 32);
    btnApplica = MakeDialogButton(QStringLiteral("Applica e chiudi"), true, this);
    btnApplica->setObjectName(QStringLiteral("btnApplica"));
    btnApplica->setGeometry(383, below + 66, 161, 32);
    connect(btnApplica, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(btnAnnulla, &QAbstractButton::clicked, this, &QDialog::reject);
    // The chain can start from txtFile because every layout has it; boxes the layout lacks are
    // passed over.
    QWidget* previous = txtFile;
    for (QWidget* next : std::initializer_list<QWidget*>{txtPosti, txtCorridoi, btnApplica, btnAnnulla}) {
        if (!next)
            continue;
        setTabOrder(previous, next);
        previous = next;
    }
}

QSpinBox* TfrmSchemaPianta::addSize(const QString& name, const QString& text, int top, int maximum, int value)
{
    auto* label = caption(text, this);
    label->setGeometry(30, top, 260, 30);
    auto* size = new QSpinBox(this);
    size->setObjectName(name);
    size->setRange(1, maximum);
    // A proposed size may exceed the box: 900 seats ask for 224 coach rows and get 200.
    // showPlaces() then reports the seats left out.
    size->setValue(std::clamp(value, 1, maximum));
    size->setFont(VelmoraFont(QStringLiteral("Verdana"), 12, true));
    size->setAccessibleName(QString(text).remove(QLatin1Char(':')));
    size->setGeometry(300, top, 120, 30);
    label->setBuddy(size);
    return size;
}

// The second and third boxes are read only under the layouts that create them. Free gets no seats,
// so they all remain to be placed by hand, as showPlaces() tells the user.
SeatPlan TfrmSchemaPianta::plan() const
{
    switch (m_layout) {
    case Layout::Coach:
        return PlanLayouts::Coach(txtFile->value(), m_seats);
    case Layout::Hall:
        return PlanLayouts::Hall(txtFile->value(), txtPosti->value(), txtCorridoi->value(), m_seats);
    case Layout::Free:
        break;
    }
    return PlanLayouts::Free(txtFile->value(), txtPosti->value());
}

// For a hall the places are rows times seats per row, and aisles don't count: 4 rows of 30 hold
// 100 seats, while 3 rows leave 10 out.
void TfrmSchemaPianta::showPlaces()
{
    int places = 0;
    if (m_layout == Layout::Coach)
        places = PlanLayouts::CoachPlaces(txtFile->value());
    else if (m_layout == Layout::Hall)
        places = txtFile->value() * txtPosti->value();
    const int seats = int(m_seats.size());
    // Tested before the comparison, because places stays 0 for a free grid and its seats would be
    // reported as not fitting.
    if (m_layout == Layout::Free)
        lblPosti->setText(QStringLiteral("I %1 posti dell'elenco restano da collocare.").arg(seats));
    else if (places >= seats)
        lblPosti->setText(
            QStringLiteral("Posti nello schema: %1; i %2 posti dell'elenco vi sono disposti in ordine.")
                .arg(places)
                .arg(seats));
    else
        lblPosti->setText(
            QStringLiteral("Posti nello schema: %1; gli altri %2 posti dell'elenco restano fuori "
                           "pianta.")
                .arg(places)
                .arg(seats - places));
    // Renewed with the text, since an accessible name once set is read in place of the label's own
    // words.
    lblPosti->setAccessibleName(lblPosti->text());
}

// Selecting the proposed number lets the first digit typed replace it.
void TfrmSchemaPianta::FormShow()
{
    txtFile->setFocus();
    txtFile->selectAll();
}

TfrmTestoPianta::TfrmTestoPianta(QWidget* owner, const QString& title, const QString& prompt,
                                 const QString& text, int maxLength)
    : DialogWindow(owner, title, QSize(560, 190))
{
    setObjectName(QStringLiteral("frmTestoPianta"));
    auto* frame = new Shape(Qt::white, this);
    frame->setGeometry(16, 16, 528, 104);
    auto* label = caption(prompt, this);
    label->setWordWrap(true);
    label->setGeometry(30, 22, 500, 40);
    txtTesto = new QLineEdit(text, this);
    txtTesto->setObjectName(QStringLiteral("txtTesto"));
    // Also cuts a starting text that is longer than the limit, not just what is typed later.
    txtTesto->setMaxLength(maxLength);
    txtTesto->setFont(VelmoraFont(QStringLiteral("Verdana"), 12, true));
    txtTesto->setAccessibleName(prompt);
    UseCachedFieldPanel(txtTesto);
    txtTesto->setGeometry(30, 70, 500, 34);
    label->setBuddy(txtTesto);
    btnAnnulla = MakeDialogButton(QStringLiteral("Annulla"), false, this);
    btnAnnulla->setObjectName(QStringLiteral("btnAnnulla"));
    btnAnnulla->setGeometry(16, 140, 161, 32);
    btnApplica = MakeDialogButton(QStringLiteral("Applica e chiudi"), true, this);
    btnApplica->setObjectName(QStringLiteral("btnApplica"));
    btnApplica->setGeometry(383, 140, 161, 32);
    setTabOrder(txtTesto, btnApplica);
    setTabOrder(btnApplica, btnAnnulla);
    connect(btnApplica, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(btnAnnulla, &QAbstractButton::clicked, this, &QDialog::reject);
    // Invio in the field moves the focus to Applica rather than accepting at once.
    connect(txtTesto, &QLineEdit::returnPressed, btnApplica, [this] { btnApplica->setFocus(); });
}

void TfrmTestoPianta::FormShow()
{
    txtTesto->setFocus();
    txtTesto->selectAll();
}
