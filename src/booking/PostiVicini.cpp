/*
 * Lays out the small dialog that asks how many adjacent seats a group needs and whether an aisle
 * may lie between them. It does no searching: its buttons only accept or reject, and
 * EventPlanPanel::btnPostiViciniClick reads the two public fields after an accepted run.
 */
#include "PostiVicini.h"

#include "booking/BookingLook.h"

#include "kit/Shape.h"
#include "kit/VelmoraFont.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

TfrmPostiVicini::TfrmPostiVicini(QWidget* owner)
    : DialogWindow(owner, QStringLiteral(" Posti vicini"), QSize(560, 230))
{
    setObjectName(QStringLiteral("frmPostiVicini"));
    auto* panel = new Shape(BookingLook::FieldPanel, this);
    // The panel covers y 16 to 162 and the buttons start at 180. The labels and fields are its
    // siblings, not its children, and are created later so that they stack above it.
    panel->setGeometry(20, 16, 520, 146);
    auto* intro =
        new QLabel(QStringLiteral("Per un gruppo: i primi posti liberi uno accanto all'altro in una "
                                  "stessa fila, a partire dalla prima. Verranno selezionati uno alla "
                                  "volta per essere prenotati."),
                   this);
    intro->setWordWrap(true);
    intro->setFont(VelmoraFont(QStringLiteral("Verdana"), 12));
    intro->setStyleSheet(QStringLiteral("color: #1F3A56; background: transparent;"));
    intro->setGeometry(34, 22, 492, 56);
    auto* caption = new QLabel(QStringLiteral("Quanti posti:"), this);
    caption->setFont(VelmoraFont(QStringLiteral("Verdana"), 12));
    caption->setStyleSheet(QStringLiteral("color: #DC143C; background: transparent;"));
    caption->setGeometry(34, 86, 200, 30);
    txtQuanti = new QSpinBox(this);
    txtQuanti->setObjectName(QStringLiteral("txtQuanti"));
    // The spin box itself enforces 1 to 60, so the caller does not check the number again.
    txtQuanti->setRange(1, MaxSeats);
    txtQuanti->setValue(2);
    txtQuanti->setFont(VelmoraFont(QStringLiteral("Verdana"), 12, true));
    txtQuanti->setAccessibleName(QStringLiteral("Quanti posti vicini"));
    txtQuanti->setGeometry(240, 86, 100, 30);
    caption->setBuddy(txtQuanti);
    chkCorridoio = new QCheckBox(QStringLiteral("Anche oltre un corridoio"), this);
    chkCorridoio->setObjectName(QStringLiteral("chkCorridoio"));
    chkCorridoio->setFont(VelmoraFont(QStringLiteral("Verdana"), 12));
    chkCorridoio->setGeometry(34, 124, 480, 30);
    btnAnnulla = BookingLook::DialogButton(QStringLiteral("btnAnnulla"), QStringLiteral("Annulla"), this);
    btnAnnulla->setGeometry(20, 180, 160, 32);
    btnApplica = BookingLook::DialogButton(QStringLiteral("btnApplica"), QStringLiteral("Cerca posti"), this);
    btnApplica->setGeometry(380, 180, 160, 32);
    // Tab reaches the search button before Annulla, although Annulla is created first and stands
    // on the left.
    setTabOrder(txtQuanti, chkCorridoio);
    setTabOrder(chkCorridoio, btnApplica);
    setTabOrder(btnApplica, btnAnnulla);
    BookingLook::MoveFocusOnEnter(txtQuanti, btnApplica);
    connect(btnApplica, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
}

// The whole number is selected, so typing replaces the 2 instead of adding digits to it.
void TfrmPostiVicini::FormShow()
{
    txtQuanti->setFocus();
    txtQuanti->selectAll();
}
