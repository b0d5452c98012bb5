/*
 * Takes the password typed at start and reports the outcome by signal, leaving it to the receiver
 * to open the next window. The constructor builds title, prompt and commands first, because its
 * last steps use their widgets. Each text change switches OK on or off, and OK or Enter runs the
 * check with lblMemory as scratch space. Only a match emits passwordAccepted; the other results
 * show a message and stay here.
 */
#include "Password.h"

#include "VelmoraSettings.h"
#include "access/AccessLook.h"
#include "access/FocusWatch.h"
#include "access/StoredPassword.h"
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

TfrmPassword::TfrmPassword()
    : ScreenWindow(QStringLiteral(" Velmora - Accesso"), ScreenWindow::Kind::FixedCentred, QSize(388, 405),
                   QSize(0, 0))
{
    setObjectName(QStringLiteral("frmPassword"));
    setBackground(AccessLook::SteelBlue(), Qt::white);
    buildTitle();
    buildPrompt();
    buildCommands();
    lblMemory = AccessLook::MakeMemory(container());
    // A new field is empty and has sent no textChanged yet, so OK's first state is set by hand.
    // The call needs txtPassword and cmdOK, hence its place after the build steps.
    txtPasswordChange();
}

TfrmPassword::~TfrmPassword()
{
    // The handlers capture this, so they must be stopped while the window is still whole; the
    // child widgets go only after this body has run.
    FocusWatch::Release(this);
}

void TfrmPassword::buildTitle()
{
    // The initial password is put into rich text, so it is escaped first: a less-than sign in it
    // would otherwise be read as the start of a tag and the text shown would differ from the
    // password.
    AccessLook::MakeTitle(
        container(), QStringLiteral(":/access/padlock.svg"), QRect(12, 12, 364, 146), QRect(26, 30, 86, 100),
        QStringLiteral("<b>Accesso protetto</b><br><br>Proteggi l'accesso al programma con una password "
                       "di tua scelta. Per il primo accesso usa la password iniziale <b>%1</b>.")
            .arg(VelmoraSettings::InitialPassword().toHtmlEscaped()),
        QRect(126, 20, 240, 130));
}

void TfrmPassword::buildPrompt()
{
    AccessLook::MakeBand(container(), "shpSfondo", QColor(0x62, 0x96, 0xC9), QColor(0x2B, 0x5B, 0x8B),
                         QRect(12, 168, 364, 150));
    const QRect field(34, 214, 320, 38);
    effPassword = AccessLook::MakeFocusFrame(container(), "effPassword", field);
    txtPassword = AccessLook::MakePasswordEdit(container(), "txtPassword", QStringLiteral("Password"), field);
    AccessLook::MakeCaption(container(), "lblRigo05", QStringLiteral("Immetti la password e premi OK."),
                            QRect(30, 180, 330, 24), txtPassword);
    FocusWatch::install(
        txtPassword, [this] { txtPasswordEnter(); }, [this] { txtPasswordExit(); });
    KeyFilter::install(txtPassword, [this](QKeyEvent* event) { return txtPasswordKeyDown(event); });
    connect(txtPassword, &QLineEdit::textChanged, this, &TfrmPassword::txtPasswordChange);
}

void TfrmPassword::buildCommands()
{
    cmdOK = AccessLook::MakeCommand(container(), "cmdOK", QStringLiteral("OK"), QRect(254, 266, 100, 36));
    btnCambiaPassword = AccessLook::MakeCommand(container(), "btnCambiaPassword",
                                                QStringLiteral("Cambia password"), QRect(12, 336, 190, 38));
    cmdEsci =
        AccessLook::MakeCommand(container(), "cmdEsci", QStringLiteral("Esci"), QRect(276, 336, 100, 38));
    connect(cmdOK, &QAbstractButton::clicked, this, &TfrmPassword::cmdOKClick);
    connect(btnCambiaPassword, &QAbstractButton::clicked, this, &TfrmPassword::btnCambiaPasswordClick);
    connect(cmdEsci, &QAbstractButton::clicked, this, &TfrmPassword::cmdEsciClick);
}

void TfrmPassword::FormShow()
{
    txtPassword->setFocus();
}

// The login is the main window: closing it ends the program.
void TfrmPassword::FormClose()
{
    emit endWanted();
}

void TfrmPassword::ShowEmptied(QWidget* from)
{
    // Clearing a filled field fires textChanged, so OK is already disabled when the window shows.
    txtPassword->clear();
    lblMemory->clear();
    Navigate(from, this);
    txtPassword->setFocus();
}

void TfrmPassword::txtPasswordEnter()
{
    effPassword->show();
}

void TfrmPassword::txtPasswordExit()
{
    effPassword->hide();
}

void TfrmPassword::txtPasswordChange()
{
    AccessLook::SetCommandEnabled(cmdOK, !Rows::Trim(txtPassword->text()).isEmpty());
}

bool TfrmPassword::txtPasswordKeyDown(QKeyEvent* event)
{
    // Enter does not pass through cmdOK, so its disabled state cannot stop a blank entry here; the
    // test of txtPasswordChange is repeated.
    if (IsEnterKey(event) && !Rows::Trim(txtPassword->text()).isEmpty())
        cmdOKClick();
    return false;
}

void TfrmPassword::cmdOKClick()
{
    switch (CheckStoredPassword(lblMemory, txtPassword->text())) {
    case PasswordCheck::Match:
        emit passwordAccepted();
        break;
    case PasswordCheck::NoMatch:
        ShowPlainMessage(QStringLiteral("Attenzione: password errata."));
        // Runs once the message has been shown; emptying the field also disables OK until
        // something new is typed.
        txtPassword->clear();
        txtPassword->setFocus();
        break;
    case PasswordCheck::Unreadable:
        ShowPlainMessage(
            QStringLiteral("Attenzione: si è verificato un errore durante la procedura di lettura "
                           "della password. Si consiglia di reinstallare il software."));
        // The typed text stays, since the fault lies in the store and not in what was typed.
        break;
    }
}

void TfrmPassword::cmdEsciClick()
{
    close();
}

void TfrmPassword::btnCambiaPasswordClick()
{
    emit passwordChangeWanted();
}
