#pragma once

#include <QString>

/// The print dialog answered for the tests of a screen that prints, which
/// may not include the print area's own seam. Installed through
/// ScreenFixture::AddSeam; until WriteTo, every dialog is cancelled.
namespace PrintAnswers {

void Install();
void Uninstall();
/// From now on the dialog is accepted with the report written to this PDF file.
void WriteTo(const QString& pdfPath);
/// How many times the dialog was asked for since the last Install or WriteTo.
int Asked();

} // namespace PrintAnswers
