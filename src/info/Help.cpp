#include "Help.h"

// Filled by the help and information windows.
void ShowHelp(QWidget*, HelpTopic) {}
void ShowInfoWindow(QWidget*) {}
void ShowCreditsWindow(QWidget*) {}
void OpenMakerWebSite() {}
