/*
 * Keeps one process-wide override, which Path() reads at each call and prefers to the executable's
 * folder.
 */
#include "ProgramFolder.h"

#include <QCoreApplication>

namespace {

QString& overridden()
{
    static QString folder;
    return folder;
}

} // namespace

namespace ProgramFolder {

QString Path()
{
    QString folder = overridden();
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    // "/data" becomes "/data/", while the root "/" stays as it is.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void SetForTesting(const QString& folder)
{
    overridden() = folder;
}

} // namespace ProgramFolder
