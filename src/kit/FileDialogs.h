#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

/// The save-file and open-file dialogs, shown through here so a test can
/// answer them in advance, as the print dialog and the message boxes are.
namespace FileDialogs {

struct Request {
    enum class Kind { Save, Open };
    Kind kind = Kind::Open;
    QString caption;
    /// Save: the proposed file, a full path. Open: the folder to start in.
    QString proposed;
    /// As the dialog lists them: "Excel (*.xlsx)".
    QStringList filters;
    /// Save: the extension added when the name typed has none.
    QString defaultSuffix;
};

/// The file chosen, as a full path; empty when the dialog was cancelled.
/// The folder of a file chosen is where the next dialog starts.
QString Ask(QWidget* owner, const Request& request);

/// Where a dialog starts: the folder of the last file chosen in this run,
/// else the user's documents folder when it is there to be written in,
/// else the home folder.
QString StartFolder();

/// While installed, Ask calls the handler instead of showing a dialog.
class Seam {
public:
    using Handler = std::function<QString(const Request&)>;
    static void install(Handler handler);
    static void uninstall();
    static bool isInstalled();
    /// Dialogs asked for since install(), and the last one.
    static int asked();
    static const Request& lastRequest();

    /// Chooses this file.
    static Handler Choose(const QString& path);
    /// Cancels the dialog.
    static Handler Cancel();
};

} // namespace FileDialogs
