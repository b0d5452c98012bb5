/*
 * Builds the parts the seat dialogs have in common and wires their two buttons. A subclass
 * constructor adds its instruction and hands its own field to placeField, which puts the field on
 * a frame and at the head of the tab order. Annulla rejects the dialog here, while applying is
 * left to the subclass.
 */
#include "SeatDialog.h"

#include "kit/Picture.h"
#include "kit/PictureButton.h"
#include "kit/Shape.h"
#include "kit/VelmoraFont.h"

#include <QLabel>
#include <QLineEdit>

namespace {
const QColor SteelBlue(0x46, 0x82, 0xB4);
}

PictureButton* MakeDialogButton(const QString& label, bool confirming, QWidget* parent)
{
    PictureButton::Face face;
    // A confirming button keeps the default colours of Face; the other kind gets greys.
    if (!confirming) {
        face.top = QColor(0xFA, 0xFA, 0xFA);
        face.bottom = QColor(0xD9, 0xDE, 0xE4);
        face.border = QColor(0x8A, 0x99, 0xA8);
        face.text = QColor(0x22, 0x33, 0x44);
    }
    face.font = VelmoraFont(QStringLiteral("Verdana"), 12, true);
    return new PictureButton(label, face, parent);
}

SeatDialog::SeatDialog(QWidget* owner, const QString& caption, RowListModel* rows)
    : DialogWindow(owner, caption, QSize(690, 241)), m_rows(rows)
{
    auto* frame = new Shape(Qt::white, this);
    frame->setGeometry(22, 22, 646, 154);
    auto* seat = new Picture(QStringLiteral(":/seats/seat.svg"), this);
    seat->setGeometry(36, 38, 99, 115);

    btnApplica = MakeDialogButton(QStringLiteral("Applica e chiudi"), true, this);
    btnApplica->setObjectName(QStringLiteral("btnApplica"));
    btnApplica->setGeometry(515, 194, 161, 30);
    btnAnnulla = MakeDialogButton(QStringLiteral("Annulla"), false, this);
    btnAnnulla->setObjectName(QStringLiteral("btnAnnulla"));
    btnAnnulla->setGeometry(14, 194, 161, 30);
    setTabOrder(btnApplica, btnAnnulla);

    // The call through this pointer is virtual, so a click runs the subclass's btnApplicaClick.
    connect(btnApplica, &QAbstractButton::clicked, this, &SeatDialog::btnApplicaClick);
    connect(btnAnnulla, &QAbstractButton::clicked, this, &SeatDialog::btnAnnullaClick);
}

void SeatDialog::btnAnnullaClick()
{
    reject();
}

QLabel* SeatDialog::addInstruction(const QString& text, const QRect& geometry)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("lblIstruzioni"));
    label->setFont(VelmoraFont(QStringLiteral("Verdana"), 12));
    label->setStyleSheet(QStringLiteral("color: #1F3A57;"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setGeometry(geometry);
    return label;
}

// The field has to be a child of this dialog already: stacking works only among siblings.
void SeatDialog::placeField(QLineEdit* field, const QRect& frame, const QRect& geometry)
{
    auto* back = new Shape(SteelBlue, Qt::white, this);
    back->setGeometry(frame);
    // The frame is made after the field and would otherwise cover it.
    back->stackUnder(field);
    field->setGeometry(geometry);
    field->raise();
    setTabOrder(field, btnApplica);
    // Repeated from the constructor, because moving btnApplica behind the field can part it from
    // btnAnnulla.
    setTabOrder(btnApplica, btnAnnulla);
}
