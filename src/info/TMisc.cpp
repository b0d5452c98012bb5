/*
 * Turns a command into a URL and passes it to the desktop, or only records it while the seam is
 * installed. Open() checks the seam first, so a recorded command has not been unquoted or parsed.
 * The seam's state is a single static shared by the whole program; installing again drops what was
 * recorded.
 */
#include "TMisc.h"

#include <QDesktopServices>
#include <QDir>

namespace {

struct SeamState {
    bool installed = false;
    QStringList commands;
};

SeamState& seam()
{
    static SeamState state;
    return state;
}

QString Unquoted(const QString& command)
{
    const QLatin1Char quote('"');
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    if (command.size() >= 2 && command.startsWith(quote) && command.endsWith(quote))
        return command.mid(1, command.size() - 2);
    return command;
}

// A scheme of one letter would be a drive, so only longer ones count.
bool IsAddress(const QString& text)
{
    if (text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return true;
    const QUrl url(text, QUrl::TolerantMode);
    // "C:/guide.pdf" parses with the scheme "c" and is left to be opened as a file.
    return url.isValid() && url.scheme().size() > 1 && !QDir::isAbsolutePath(text);
}

} // namespace

QUrl TMisc::UrlFor(const QString& sCommand)
{
    const QString target = Unquoted(sCommand);
    if (IsAddress(target))
        return QUrl(target, QUrl::TolerantMode);
    return QUrl::fromLocalFile(target);
}

void TMisc::Open(const QString& sCommand)
{
    if (seam().installed) {
        seam().commands.append(sCommand);
        return;
    }
    QDesktopServices::openUrl(UrlFor(sCommand));
}

void TMisc::Seam::install()
{
    seam() = SeamState{true, {}};
}

void TMisc::Seam::uninstall()
{
    seam() = SeamState{};
}

bool TMisc::Seam::isInstalled()
{
    return seam().installed;
}

const QStringList& TMisc::Seam::commands()
{
    return seam().commands;
}

void TMisc::Seam::clear()
{
    seam().commands.clear();
}
