/*
 * Lays out a fixed-size dialog with one large figure and one button that closes it. The
 * constructor builds everything from back to front, since later children lie above earlier ones.
 * The figure starts as "0" and this class does not change it afterwards, so the total to show has
 * to be written into the public txtTotale.
 */
#include "Conta_Posti.h"

#include "seats/SeatDialog.h"

#include "kit/FigureLabel.h"
#include "kit/Picture.h"
#include "kit/PictureButton.h"
#include "kit/Shape.h"
#include "kit/VelmoraFont.h"

#include <QLabel>

TfrmConta_Posti::TfrmConta_Posti(QWidget* owner)
    : DialogWindow(owner, QStringLiteral(" Totale posti in elenco"), QSize(556, 387))
{
    setObjectName(QStringLiteral("frmConta_Posti"));
    auto* body = new Shape(Qt::white, this);
    body->setGeometry(28, 28, 500, 284);

    auto* heading = new QLabel(QStringLiteral("TOTALE POSTI IN ELENCO"), this);
    heading->setFont(VelmoraFont(QStringLiteral("Tahoma"), 24, true));
    heading->setStyleSheet(QStringLiteral("color: #2F5F8A;"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setGeometry(36, 36, 484, 43);

    // Made after the white body and before the figure, so it lies between them; the figure keeps
    // 10 pixels of the blue box on each side.
    auto* box = new Shape(QColor(0x46, 0x82, 0xB4), this);
    box->setGeometry(36, 94, 484, 110);
    txtTotale = new FigureLabel(QStringLiteral("Totale posti in elenco"), QStringLiteral("0"), this);
    txtTotale->setObjectName(QStringLiteral("txtTotale"));
    txtTotale->setFont(VelmoraFont(QStringLiteral("Tahoma"), 48, true));
    txtTotale->setStyleSheet(QStringLiteral("color: white;"));
    txtTotale->setAlignment(Qt::AlignCenter);
    txtTotale->setGeometry(46, 104, 464, 90);

    auto* seats = new Picture(QStringLiteral(":/seats/seats_row.svg"), this);
    seats->setGeometry(124, 224, 313, 67);

    btnConta_Posti = MakeDialogButton(QStringLiteral("Chiudi"), true, this);
    btnConta_Posti->setObjectName(QStringLiteral("btnConta_Posti"));
    btnConta_Posti->setGeometry(198, 338, 161, 33);
    connect(btnConta_Posti, &QAbstractButton::clicked, this, &TfrmConta_Posti::btnConta_PostiClick);
}

// Puts the keyboard on the only button, so the dialog can be closed without the mouse.
void TfrmConta_Posti::FormShow()
{
    btnConta_Posti->setFocus(Qt::OtherFocusReason);
}

void TfrmConta_Posti::btnConta_PostiClick()
{
    accept();
}
