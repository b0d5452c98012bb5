/*
 * Asks for a name, makes a seat row from it and lets the subclass place that row. Enter in the
 * field only moves the focus to the apply button, so applying takes a second key press or a click.
 * The dialog is accepted only after placeRow has returned true.
 */
#include "SeatNameDialog.h"

#include "core/rows/Rows.h"
#include "kit/KeyFilter.h"
#include "kit/MessageBox.h"
#include "kit/PictureButton.h"
#include "kit/VelmoraFont.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <exception>

SeatNameDialog::SeatNameDialog(QWidget* owner, const QString& caption, const QString& instruction,
                               RowListModel* rows)
    : SeatDialog(owner, caption, rows)
{
    addInstruction(instruction, QRect(150, 64, 500, 22));
    txtNomePosto = new QLineEdit(this);
    txtNomePosto->setObjectName(QStringLiteral("txtNomePosto"));
    txtNomePosto->setAccessibleName(QStringLiteral("Nome del posto"));
    txtNomePosto->setFont(VelmoraFont(QStringLiteral("Verdana"), 12, true));
    // Limits typing to the width of a seat name in a row.
    txtNomePosto->setMaxLength(Rows::SeatWidth);
    placeField(txtNomePosto, QRect(150, 90, 500, 44), QRect(158, 98, 484, 24));
    KeyFilter::install(txtNomePosto, [this](QKeyEvent* event) { return txtNomePostoKeyDown(event); });
}

void SeatNameDialog::FormShow()
{
    txtNomePosto->setFocus(Qt::OtherFocusReason);
}

// True swallows the key; false leaves it to the field.
bool SeatNameDialog::txtNomePostoKeyDown(QKeyEvent* event)
{
    if (!IsEnterKey(event))
        return false;
    MoveFocusByKeyboard(btnApplica);
    return true;
}

void SeatNameDialog::btnApplicaClick()
{
    // Trimmed before the test, so a name of blanks alone is refused and the stored name has no
    // outer blanks.
    const QString name = Rows::Trim(txtNomePosto->text());
    if (Rows::IsBlankSeat(name)) {
        ShowWarning(QStringLiteral("Attenzione: non è stato indicato alcun nome da attribuire al posto."));
        txtNomePosto->setFocus(Qt::OtherFocusReason);
        return;
    }
    try {
        if (!placeRow(Rows::MakeSeatRow(name)))
            return;
    } catch (const std::exception&) {
        return; // the row could not be placed: the dialog stays open
    }
    accept();
}
