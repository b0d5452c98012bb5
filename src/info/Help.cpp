/*
 * Opens the help, information and credits windows as local objects that last until Modal::Exec
 * returns, and passes the maker's web command to TMisc.
 */
#include "Help.h"

#include "core/content/MakerLinks.h"
#include "info/Guida.h"
#include "info/Info.h"
#include "info/Splash.h"
#include "info/TMisc.h"
#include "kit/ModalDialog.h"

#include <QLabel>
#include <QPlainTextEdit>

void ShowHelp(QWidget* owner, HelpTopic topic)
{
    TfrmGuida window(owner);
    // Filled before Exec, since a new window has only a placeholder title.
    window.lblTitolo->setText(HelpTopics::Title(topic));
    window.txtGuida->setPlainText(HelpTopics::Text(topic));
    Modal::Exec(window);
}

void ShowInfoWindow(QWidget* owner)
{
    TfrmInfo window(owner);
    Modal::Exec(window);
}

void ShowCreditsWindow(QWidget* owner)
{
    TfrmSplash window(owner);
    Modal::Exec(window);
}

void OpenMakerWebSite()
{
    TMisc::Open(MakerLinks::WebCommand());
}
