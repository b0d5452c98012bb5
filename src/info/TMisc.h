#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

/// Hands commands to the desktop: web addresses, pre-addressed e-mails and
/// documents open in the user's default program.
class TMisc {
public:
    /// Returns at once: the program neither waits for the opened program
    /// nor reports whether the desktop could open the command.
    static void Open(const QString& sCommand);
    /// What the desktop is asked to open for a command. A command in double
    /// quotes is the path or address between them.
    static QUrl UrlFor(const QString& sCommand);

    /// While installed, Open records each command unchanged instead of
    /// reaching the desktop.
    class Seam {
    public:
        static void install();
        static void uninstall();
        static bool isInstalled();
        static const QStringList& commands();
        static void clear();
    };
};
