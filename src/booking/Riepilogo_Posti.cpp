/*
 * Shows three seat counts on coloured bands, each under its own title. The constructor builds the
 * bands with 0 in them and keeps the three number labels; ShowCounts then writes the figures, so
 * it has to be called before the dialog is run. The figures are shown as given, with no check that
 * booked and free add up to the total.
 */
#include "Riepilogo_Posti.h"

#include "booking/BookingLook.h"
#include "booking/CaptionStrip.h"
#include "core/seats/SeatSummary.h"

#include "kit/FigureLabel.h"
#include "kit/Picture.h"
#include "kit/Shape.h"
#include "kit/VelmoraFont.h"

#include <QLabel>
#include <QPushButton>

TfrmRiepilogo_Posti::TfrmRiepilogo_Posti(QWidget* owner)
    : DialogWindow(owner, QStringLiteral(" Riepilogo posti in elenco"), QSize(556, 520),
                   BookingLook::SteelBlue)
{
    setObjectName(QStringLiteral("frmRiepilogo_Posti"));
    auto* panel = new Shape(Qt::white, this);
    panel->setObjectName(QStringLiteral("shpPannello"));
    panel->setRadius(8);
    panel->setGeometry(20, 20, 516, 430);
    auto* heading = BookingLook::InstructionStrip(QStringLiteral("RIEPILOGO POSTI"), this);
    heading->setObjectName(QStringLiteral("IcoIntestazione"));
    heading->setFont(VelmoraFont(QStringLiteral("Verdana"), 18, true));
    heading->setGeometry(40, 36, 476, 44);

    txtTotale = addBand(0, QStringLiteral("POSTI TOTALI"), QStringLiteral("Totale"),
                        QStringLiteral("Posti totali"), BookingLook::SteelBlue);
    txtPrenotati = addBand(1, QStringLiteral("POSTI PRENOTATI"), QStringLiteral("Prenotati"),
                           QStringLiteral("Posti prenotati"), BookingLook::Amber);
    txtLiberi = addBand(2, QStringLiteral("POSTI LIBERI"), QStringLiteral("Liberi"),
                        QStringLiteral("Posti liberi"), BookingLook::DarkGreen);
    auto* icoPosti = new Picture(QStringLiteral(":/booking/sedie.svg"), this);
    icoPosti->setObjectName(QStringLiteral("icoPosti"));
    icoPosti->setGeometry(364, 150, 160, 200);

    btnConta_Posti =
        BookingLook::DialogButton(QStringLiteral("btnConta_Posti"), QStringLiteral("Chiudi"), this);
    // Centred in the dialog: (556 - 160) / 2 is 198.
    btnConta_Posti->setGeometry(198, 468, 160, 34);
    btnConta_Posti->setFocus();
    connect(btnConta_Posti, &QPushButton::clicked, this, &TfrmRiepilogo_Posti::btnConta_PostiClick);
}

QLabel* TfrmRiepilogo_Posti::addBand(int index, const QString& title, const QString& name,
                                     const QString& accessible, const QColor& fill)
{
    // Bands repeat every 114 pixels, at 100, 214 and 328. The last coloured part runs from 358 to
    // 422, inside the white panel that ends at 450; a fourth would not fit.
    const int top = 100 + index * 114;
    // The fill is the white of the panel behind it, so only the title text can be seen.
    auto* strip = new CaptionStrip(title, Qt::white, QColor(0xFF1F2F3Fu),
                                   VelmoraFont(QStringLiteral("Verdana"), 14, true), this);
    strip->setObjectName(QStringLiteral("tit") + name);
    strip->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    strip->setGeometry(40, top, 300, 28);
    auto* band = new Shape(fill, this);
    band->setRadius(6);
    band->setGeometry(40, top + 30, 300, 64);
    auto* number = new FigureLabel(accessible, QStringLiteral("0"), this);
    // The shared stem names both widgets: "Totale" gives titTotale and txtTotale.
    number->setObjectName(QStringLiteral("txt") + name);
    number->setAlignment(Qt::AlignCenter);
    number->setFont(VelmoraFont(QStringLiteral("Tahoma"), 28, true));
    number->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // The number covers exactly the coloured band. It is made after the band and has a transparent
    // background, so the colour shows around the digits.
    number->setGeometry(band->geometry());
    return number;
}

void TfrmRiepilogo_Posti::ShowCounts(const SeatSummary& summary)
{
    // setNum replaces the text of the label, so a second call overwrites the earlier figures.
    txtTotale->setNum(summary.total);
    txtPrenotati->setNum(summary.booked);
    txtLiberi->setNum(summary.free);
}

void TfrmRiepilogo_Posti::btnConta_PostiClick()
{
    accept();
}
