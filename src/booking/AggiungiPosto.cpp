/*
 * Asks for a seat name and appends one row to the caller's list. The list is held by reference, so
 * it must outlive the dialog, and it changes only when a usable name is applied; cancelling leaves
 * it as it was.
 */
#include "AggiungiPosto.h"

#include "booking/BookingLook.h"
#include "booking/CaptionStrip.h"

#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "kit/MessageBox.h"
#include "kit/Picture.h"

#include <QLineEdit>
#include <QPushButton>

TfrmAggiungiPosto::TfrmAggiungiPosto(QWidget* owner, RowListModel& list)
    : DialogWindow(owner, QStringLiteral(" Aggiungi posto"), QSize(690, 241)), m_list(list)
{
    setObjectName(QStringLiteral("frmAggiungiPosto"));
    auto* icoPosto = new Picture(QStringLiteral(":/booking/posto.svg"), this);
    icoPosto->setObjectName(QStringLiteral("icoPosto"));
    icoPosto->setGeometry(24, 26, 118, 140);
    auto* icoNomePosto = BookingLook::InstructionStrip(
        QStringLiteral("Indicare il nome da attribuire al posto e premere Applica e chiudi"), this);
    icoNomePosto->setObjectName(QStringLiteral("icoNomePosto"));
    icoNomePosto->setGeometry(160, 40, 506, 34);

    // The seat width of the rows is the field's length limit, so a longer name cannot be typed.
    txtNomePosto = BookingLook::Field(QStringLiteral("txtNomePosto"), QStringLiteral("Nome del posto"),
                                      Rows::SeatWidth, this);
    txtNomePosto->setGeometry(160, 86, 506, 36);
    btnAnnulla = BookingLook::DialogButton(QStringLiteral("btnAnnulla"), QStringLiteral("Annulla"), this);
    btnAnnulla->setGeometry(24, 188, 160, 34);
    btnApplica =
        BookingLook::DialogButton(QStringLiteral("btnApplica"), QStringLiteral("Applica e chiudi"), this);
    btnApplica->setGeometry(506, 188, 160, 34);
    // Annulla is created before Applica, so without these two calls Tab would go from the field to
    // Annulla first.
    setTabOrder(txtNomePosto, btnApplica);
    setTabOrder(btnApplica, btnAnnulla);

    // Enter in the field only moves the focus to Applica; the seat is added when that button is
    // pressed.
    BookingLook::MoveFocusOnEnter(txtNomePosto, btnApplica);
    connect(btnApplica, &QPushButton::clicked, this, &TfrmAggiungiPosto::btnApplicaClick);
    connect(btnAnnulla, &QPushButton::clicked, this, &TfrmAggiungiPosto::btnAnnullaClick);
}

void TfrmAggiungiPosto::FormShow()
{
    txtNomePosto->setFocus();
}

void TfrmAggiungiPosto::btnApplicaClick()
{
    const QString name = Rows::Trim(txtNomePosto->text());
    // A blank name keeps the dialog open with the list untouched and the focus back in the field.
    if (Rows::IsBlankSeat(name)) {
        ShowWarning(QStringLiteral("Attenzione: non è stato indicato alcun nome da attribuire al posto."));
        txtNomePosto->setFocus();
        return;
    }
    // Appended before accept(), so the new row is in the list when the dialog reports success.
    m_list.append(Rows::MakeSeatRow(name));
    accept();
}

void TfrmAggiungiPosto::btnAnnullaClick()
{
    reject();
}
