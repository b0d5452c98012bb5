#pragma once

#include <QString>

class PictureButton;
class QLabel;
class QWidget;

/// The look the export and import dialogs share.
namespace ExchangeLook {

/// "Annulla" (plain) or the confirming button (blue).
PictureButton* DialogButton(const QString& name, const QString& label, bool confirming, QWidget* parent);
/// A heading on a dark strip.
QLabel* Heading(const QString& text, QWidget* parent);
/// A caption above a group of choices.
QLabel* Caption(const QString& text, QWidget* parent);
/// A line of text on the dialog's panel.
QLabel* Note(const QString& text, QWidget* parent);

} // namespace ExchangeLook
