/*
 * Passes both calls straight on to the info area's own seam.
 */
#include "support/DesktopCommands.h"

#include "info/TMisc.h"

void DesktopCommands::Install()
{
    TMisc::Seam::install();
}

void DesktopCommands::Uninstall()
{
    TMisc::Seam::uninstall();
}
