#pragma once

#include <QString>

/// The folder of the running executable, where every data file of an
/// installation lives.
namespace ProgramFolder {

/// The folder, ending with '/'. Found afresh at every call so a relocated
/// folder keeps working.
QString Path();
/// Lets tests point the program at a folder of their own; empty restores
/// the executable's folder.
void SetForTesting(const QString& folder);

} // namespace ProgramFolder
