#pragma once

#include "core/content/HelpTopics.h"

class QWidget;

/// Opens a fresh help window on the topic, modal over owner, destroyed after.
void ShowHelp(QWidget* owner, HelpTopic topic);
/// The information window, modal over owner.
void ShowInfoWindow(QWidget* owner);
/// The credits window, modal and centred over owner.
void ShowCreditsWindow(QWidget* owner);
/// Hands the maker's web site to the desktop.
void OpenMakerWebSite();
