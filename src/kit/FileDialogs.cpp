/*
 * Puts a save or open request either to a real file dialog or, while a handler is installed, to
 * that handler, and hands back one path or an empty string. Both routes meet in Ask, which keeps
 * the folder of a non-empty answer for StartFolder to offer later. The handler, its records and
 * that folder are unlocked statics, so calls belong on the GUI thread.
 */
#include "FileDialogs.h"

#include "kit/MinimiseGuard.h"
#include "kit/ModalDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

struct SeamState {
    FileDialogs::Seam::Handler handler;
    int asked = 0;
    FileDialogs::Request last;
};

SeamState& seam()
{
    static SeamState state;
    return state;
}

// The folder of the last file chosen, for the next dialog of the run.
QString& lastFolder()
{
    static QString folder;
    return folder;
}

QString shown(QWidget* owner, const FileDialogs::Request& request)
{
    const bool save = request.kind == FileDialogs::Request::Kind::Save;
    QFileDialog dialog(owner, request.caption);
    dialog.setObjectName(QStringLiteral("FileDialog"));
    RestoreWhenMinimised(&dialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(request.filters);
    if (save) {
        dialog.setDefaultSuffix(request.defaultSuffix);
        const QFileInfo proposed(request.proposed);
        // The full path is split: "/dati/Lista.xlsx" opens "/dati" with "Lista.xlsx" filled in.
        // The folder goes first, since the bare name is taken relative to it.
        dialog.setDirectory(proposed.absolutePath());
        dialog.selectFile(proposed.fileName());
    } else {
        dialog.setDirectory(request.proposed);
    }
    if (Modal::Exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

namespace FileDialogs {

QString Ask(QWidget* owner, const Request& request)
{
    QString chosen;
    if (seam().handler) {
        // Recorded before the call, so a handler that reads asked() already finds itself counted.
        ++seam().asked;
        seam().last = request;
        chosen = seam().handler(request);
    } else {
        chosen = shown(owner, request);
    }
    if (!chosen.isEmpty())
        lastFolder() = QFileInfo(chosen).absolutePath();
    return chosen;
}

QString StartFolder()
{
    // The folder may have gone since the file was chosen, so it is checked on each call.
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir())
        return lastFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QFileInfo folder(documents);
    if (!documents.isEmpty() && folder.isDir() && folder.isWritable())
        return documents;
    return QDir::homePath();
}

void Seam::install(Handler handler)
{
    // Replacing the whole state also resets the count and the last request; clearing the folder
    // keeps one test's choice out of the next.
    seam() = SeamState{std::move(handler), 0, {}};
    lastFolder().clear();
}

void Seam::uninstall()
{
    seam() = SeamState{};
    lastFolder().clear();
}

bool Seam::isInstalled()
{
    return bool(seam().handler);
}

int Seam::asked()
{
    return seam().asked;
}

const Request& Seam::lastRequest()
{
    return seam().last;
}

Seam::Handler Seam::Choose(const QString& path)
{
    return [path](const Request&) { return path; };
}

Seam::Handler Seam::Cancel()
{
    return [](const Request&) { return QString(); };
}

} // namespace FileDialogs
