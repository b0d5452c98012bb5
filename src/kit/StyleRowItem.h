#pragma once

class QListView;

/// Applies the row presentation: Courier New at fontSize, opaque black,
/// none of the theme's text settings. Every row of the view looks alike,
/// whether loaded, appended or written in place, selected or not.
void StyleRowItem(QListView* view, int fontSize);
