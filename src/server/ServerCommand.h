#pragma once

#include "server/ServerTransfer.h"

#include <QString>
#include <QStringList>

#include <cstring>
#include <optional>

class QTextStream;

namespace Server {

/// The executable's options that move lists between a program folder and
/// the server, run without a window:
///
///     velmora --server-import FOLDER
///     velmora --server-export FOLDER
///
/// The server is the one the installation's settings file names.
class Command {
public:
    enum class Action { Import, Export };

    /// Whether the arguments ask for a server command (any argument starting
    /// with "--server-"), before any application object exists. Inline: the
    /// program asks before it loads the server's library.
    static bool Requested(int argc, char** argv)
    {
        static constexpr char Prefix[] = "--server-";
        for (int i = 1; i < argc; ++i) {
            if (std::strncmp(argv[i], Prefix, sizeof(Prefix) - 1) == 0)
                return true;
        }
        return false;
    }
    /// The command the arguments (the program's name first) ask for; nothing,
    /// with the reason, when they are not exactly one option and a folder.
    static std::optional<Command> Parse(const QStringList& arguments, QString* error = nullptr);
    /// Parses and runs, printing to standard output and error, failures of
    /// the server and the causes worded by words; the exit code.
    static int Main(const QStringList& arguments, const Transfer::Words& words);

    Action action() const { return m_action; }
    /// Absolute.
    const QString& folder() const { return m_folder; }

    /// Connects, prepares the tables and moves the lists, printing a line for
    /// each list and one at the end. 0 when every list was moved or skipped
    /// by name, 1 when some failed, 2 when nothing could start (no settings,
    /// no connection).
    int run(QTextStream& out, const Transfer::Words& words) const;

    /// The closing line of a transfer, each count agreeing with its noun.
    static QString SummaryLine(Action action, const Transfer::Summary& summary);

private:
    Command(Action action, QString folder) : m_action(action), m_folder(std::move(folder)) {}

    Action m_action;
    QString m_folder;
};

} // namespace Server
