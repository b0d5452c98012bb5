/*
 * Checks the old password against the stored one and writes the new one in its place. Editing a
 * field runs txtChange(), which allows OK only while all three fields are filled. OK then takes
 * the checks in order, stops at the first that fails and empties only the fields to be typed
 * again. The scratch label lblMemory is handed to both the stored-password check and the write,
 * and is emptied after a write and on every show.
 */
#include "CambiaPassword.h"

#include "access/AccessLook.h"
#include "access/FocusWatch.h"
#include "access/StoredPassword.h"
#include "core/access/Crypt.h"
#include "core/access/PasswordStore.h"
#include "core/rows/Rows.h"
#include "kit/KeyFilter.h"
#include "kit/MessageBox.h"
#include "kit/Picture.h"
#include "kit/PictureButton.h"
#include "kit/RowListView.h"
#include "kit/Shape.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

// Enter only moves on to the next field, never presses OK.
void moveOnWithEnter(QLineEdit* field, QLineEdit* next)
{
    KeyFilter::install(field, [next](QKeyEvent* event) {
        // Other keys return false and are left to the field; Enter returns true once the focus has
        // moved.
        if (!IsEnterKey(event))
            return false;
        MoveFocusByKeyboard(next);
        return true;
    });
}

} // namespace

TfrmCambiaPassword::TfrmCambiaPassword()
    : ScreenWindow(QStringLiteral(" Cambia password"), ScreenWindow::Kind::FixedCentred, QSize(411, 418),
                   QSize(0, 0))
{
    setObjectName(QStringLiteral("frmCambiaPassword"));
    setBackground(AccessLook::SteelBlue(), Qt::white);
    buildTitle();
    buildFields();
    buildCommands();
    lblMemory = AccessLook::MakeMemory(container());
    // Starts with OK disabled, as the fields are empty. It reads the three fields and cmdOK, so it
    // must come after both are built.
    txtChange();
}

TfrmCambiaPassword::~TfrmCambiaPassword()
{
    // The base class deletes the children after this body. A field losing the focus at that point
    // would otherwise run a handler on a frame that may already be gone.
    FocusWatch::Release(this);
}

void TfrmCambiaPassword::buildTitle()
{
    AccessLook::MakeTitle(
        container(), QStringLiteral(":/access/padlock_change.svg"), QRect(12, 12, 387, 116),
        QRect(28, 20, 84, 98),
        QStringLiteral("<span style=\"font-size:18px\"><b>Cambia password</b></span><br><br>"
                       "Per cambiare la password compila i campi qui sotto e premi OK."),
        QRect(128, 20, 260, 100));
}

QLineEdit* TfrmCambiaPassword::addField(const char* editName, const char* frameName, const char* captionName,
                                        const QString& caption, int top)
{
    // The field starts 24 pixels below its caption. With top = 148 the caption covers 148 to 170
    // and the field 172 to 206, which leaves room for the frame before the next caption at 216.
    const QRect field(34, top + 24, 343, 34);
    Shape* frame = AccessLook::MakeFocusFrame(container(), frameName, field);
    // The accessible name is the caption without its last character, so "Vecchia password:"
    // becomes "Vecchia password". A caption must therefore end in a colon.
    QLineEdit* edit =
        AccessLook::MakePasswordEdit(container(), editName, Rows::Trim(caption).chopped(1), field);
    AccessLook::MakeCaption(container(), captionName, caption, QRect(30, top, 350, 22), edit);
    FocusWatch::install(
        edit, [frame] { frame->show(); }, [frame] { frame->hide(); });
    connect(edit, &QLineEdit::textChanged, this, &TfrmCambiaPassword::txtChange);
    return edit;
}

void TfrmCambiaPassword::buildFields()
{
    // Comes before the fields so they lie on it. The last field ends at 284 + 24 + 34 = 342 and
    // its frame at 347, inside the band's lower edge at 356.
    AccessLook::MakeBand(container(), "shpSfondo", QColor(0x62, 0x96, 0xC9), QColor(0x2B, 0x5B, 0x8B),
                         QRect(12, 138, 387, 218));
    txtPasswordOld =
        addField("txtPasswordOld", "effPasswordOld", "lblRigo05", QStringLiteral("Vecchia password:"), 148);
    txtPasswordNew =
        addField("txtPasswordNew", "effPasswordNew", "lblRigo06", QStringLiteral("Nuova password:"), 216);
    txtConferma =
        addField("txtConferma", "effConferma", "lblRigo07", QStringLiteral("Conferma nuova password:"), 284);
    moveOnWithEnter(txtPasswordOld, txtPasswordNew);
    moveOnWithEnter(txtPasswordNew, txtConferma);
    // Closes the circle: Enter in the last field leads back to the first.
    moveOnWithEnter(txtConferma, txtPasswordOld);
}

void TfrmCambiaPassword::buildCommands()
{
    cmdOK = AccessLook::MakeCommand(container(), "cmdOK", QStringLiteral("OK"), QRect(190, 368, 100, 38));
    cmdEsci =
        AccessLook::MakeCommand(container(), "cmdEsci", QStringLiteral("Chiudi"), QRect(299, 368, 100, 38));
    connect(cmdOK, &QAbstractButton::clicked, this, &TfrmCambiaPassword::cmdOKClick);
    connect(cmdEsci, &QAbstractButton::clicked, this, &TfrmCambiaPassword::cmdEsciClick);
}

void TfrmCambiaPassword::FormShow()
{
    txtPasswordOld->clear();
    txtPasswordNew->clear();
    txtConferma->clear();
    // Drops any text still in the label from a check that was not followed by a change.
    lblMemory->clear();
    // Clearing a field that is already empty sends no textChanged, so the state of OK is set here
    // in any case.
    txtChange();
    txtPasswordOld->setFocus();
}

void TfrmCambiaPassword::FormClose()
{
    emit leaving();
}

// The change handler of all three fields.
void TfrmCambiaPassword::txtChange()
{
    // A field holding only spaces counts as empty. cmdOKClick() trims the new password and its
    // confirmation in the same way before comparing them.
    const bool filled = !Rows::Trim(txtPasswordOld->text()).isEmpty() &&
                        !Rows::Trim(txtPasswordNew->text()).isEmpty() &&
                        !Rows::Trim(txtConferma->text()).isEmpty();
    AccessLook::SetCommandEnabled(cmdOK, filled);
}

void TfrmCambiaPassword::cmdEsciClick()
{
    close();
}

void TfrmCambiaPassword::cmdOKClick()
{
    // Comes first, so nothing is said about the new password until the old one has matched. An
    // unreadable store is told apart from a wrong password and leaves the fields as they are.
    const PasswordCheck check = CheckStoredPassword(lblMemory, txtPasswordOld->text());
    if (check == PasswordCheck::Unreadable) {
        showChangeError();
    } else if (check == PasswordCheck::NoMatch) {
        ShowPlainMessage(QStringLiteral("Attenzione: vecchia password errata."));
        txtPasswordOld->clear();
        txtPasswordOld->setFocus();
    } else if (Rows::Trim(txtPasswordNew->text()) != Rows::Trim(txtConferma->text())) {
        ShowPlainMessage(QStringLiteral("Attenzione: la nuova password non è stata confermata correttamente. "
                                        "E' necessario reinserire entrambi i valori."));
        // Either entry may hold the slip, so both are typed again; the old password has matched
        // and stays.
        txtPasswordNew->clear();
        txtConferma->clear();
        txtPasswordNew->setFocus();
    } else if (acceptNewPassword() && changeStoredPassword()) {
        // Reached only if the new password was accepted and then written. Each of those steps
        // shows its own message on failure, and the window stays open.
        ShowPlainMessage(QStringLiteral("Modifica della password completata con successo."));
        close();
    }
}

// Only a password the store can hold unchanged is taken, so every stored
// password can be typed again and matched.
bool TfrmCambiaPassword::acceptNewPassword()
{
    // Length and characters are judged on the normalised form, not on the text as typed.
    const QString password = PasswordStore::Normalise(txtPasswordNew->text());
    if (Crypt::CanCarry(password))
        return true;
    // Length is looked at first, so a password that is too long and also has characters that
    // cannot be stored gets only this message. Exactly MaxLength characters is not too long.
    if (password.size() > Crypt::MaxLength) {
        ShowWarning(QStringLiteral("Attenzione: la nuova password non può superare i %1 caratteri. "
                                   "E' necessario reinserire entrambi i valori.")
                        .arg(Crypt::MaxLength));
    } else {
        ShowWarning(
            QStringLiteral("Attenzione: la nuova password contiene caratteri che non possono essere "
                           "memorizzati. Sono ammessi solo lettere (anche accentate), cifre, spazi e "
                           "simboli dell'alfabeto latino. E' necessario reinserire entrambi i valori."));
    }
    txtPasswordNew->clear();
    txtConferma->clear();
    txtPasswordNew->setFocus();
    // Stops cmdOKClick() before changeStoredPassword(), so the stored password is left untouched.
    return false;
}

bool TfrmCambiaPassword::changeStoredPassword()
{
    const bool written = WriteStoredPassword(lblMemory, txtPasswordNew->text());
    // Emptied whether or not the write worked, and before any message, so the label holds nothing
    // while the user reads it.
    lblMemory->clear();
    if (!written)
        showChangeError();
    return written;
}

void TfrmCambiaPassword::showChangeError()
{
    ShowPlainMessage(QStringLiteral("Attenzione: si è verificato un errore durante la procedura di modifica "
                                    "della password. Si consiglia di reinstallare il software."));
}
