#include "Numera_Posti.h"

#include "core/seats/SeatNumbering.h"

#include "core/rows/RowListModel.h"
#include "kit/KeyFilter.h"
#include "kit/MessageBox.h"
#include "kit/PictureButton.h"
#include "kit/VelmoraFont.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <exception>

TfrmNumera_Posti::TfrmNumera_Posti(QWidget* owner, RowListModel* rows)
    : SeatDialog(owner, QStringLiteral(" Aggiungi posti numerati a partire da 1"), rows)
{
    setObjectName(QStringLiteral("frmNumera_Posti"));
    addInstruction(
        QStringLiteral("È possibile aggiungere all'elenco posti numerati a partire da 1.\n"
                       "Digitare il numero totale dei posti e premere \u00ABApplica e chiudi\u00BB."),
        QRect(150, 38, 500, 41));
    txtNomePosto = new QLineEdit(QStringLiteral("1"), this);
    txtNomePosto->setObjectName(QStringLiteral("txtNomePosto"));
    txtNomePosto->setAccessibleName(QStringLiteral("Numero totale dei posti"));
    txtNomePosto->setFont(VelmoraFont(QStringLiteral("Verdana"), 36, true));
    txtNomePosto->setAlignment(Qt::AlignCenter);
    txtNomePosto->setMaxLength(3);
    placeField(txtNomePosto, QRect(150, 84, 500, 72), QRect(158, 92, 484, 53));
    KeyFilter::install(txtNomePosto, [this](QKeyEvent* event) { return txtNomePostoKeyDown(event); });
    txtNomePosto->installEventFilter(this);
}

void TfrmNumera_Posti::FormShow()
{
    txtNomePosto->setFocus(Qt::OtherFocusReason);
}

bool TfrmNumera_Posti::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtNomePosto && event->type() == QEvent::FocusOut)
        txtNomePostoExit();
    return SeatDialog::eventFilter(watched, event);
}

// Digits and the editing keys only. Tab passes so the window can move the
// focus; shortcuts such as paste are swallowed with everything else.
bool TfrmNumera_Posti::txtNomePostoKeyDown(QKeyEvent* event)
{
    if (IsEnterKey(event)) {
        MoveFocusByKeyboard(btnApplica);
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return false;
    default:
        break;
    }
    const Qt::KeyboardModifiers chords = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const QString typed = event->text();
    const bool digit = typed.size() == 1 && typed[0] >= QLatin1Char('0') && typed[0] <= QLatin1Char('9');
    return !digit || (event->modifiers() & chords);
}

void TfrmNumera_Posti::txtNomePostoExit()
{
    const QString text = SeatNumbering::TextOnExit(txtNomePosto->text());
    if (text != txtNomePosto->text())
        txtNomePosto->setText(text);
}

// The total is checked before the list is touched, and the new rows replace
// the old ones in one step, so the list is never left empty half-way.
void TfrmNumera_Posti::btnApplicaClick()
{
    const std::optional<int> total = SeatNumbering::ParseTotal(txtNomePosto->text());
    if (!total) {
        ShowWarning(
            QStringLiteral("Attenzione: non è stato indicato il numero totale dei posti da aggiungere."));
        txtNomePosto->setFocus(Qt::OtherFocusReason);
        return;
    }
    try {
        rows()->setRows(SeatNumbering::NumberedRows(*total));
    } catch (const std::exception&) {
        return; // the rows could not be built: the dialog stays open, the list as it was
    }
    accept();
}
