/*
 * Carries out a one-shot transfer of lists between a folder and the PostgreSQL server, from the
 * command line. Main parses the arguments into an action and an absolute folder, then run checks
 * the settings, connects, prepares the schema and hands the open connection to Transfer. Each
 * stage needs the one before it, and a failure before the transfer begins ends with exit code 2.
 */
#include "ServerCommand.h"

#include "server/ServerConnection.h"
#include "server/ServerSchema.h"
#include "server/ServerSettings.h"
#include "server/ServerTransfer.h"

#include "core/files/Text.h"

#include <QDir>
#include <QTextStream>

#include <cstdio>

namespace Server {

namespace {

QString usage()
{
    return QStringLiteral("uso: velmora --server-import CARTELLA | velmora --server-export CARTELLA");
}

} // namespace

std::optional<Command> Command::Parse(const QStringList& arguments, QString* error)
{
    // The reason is written only when the caller passed somewhere to put it; the result is empty
    // either way.
    const auto refuse = [error](const QString& reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    QStringList rest = arguments.mid(1);
    // "--option=FOLDER" is the same as "--option FOLDER".
    if (rest.size() == 1 && rest[0].contains(QLatin1Char('='))) {
        // Split at the first equals sign, so a folder may contain others: "--server-export=/a=b"
        // gives "--server-export" and "/a=b".
        const qsizetype equals = rest[0].indexOf(QLatin1Char('='));
        rest = QStringList{rest[0].left(equals), rest[0].mid(equals + 1)};
    }
    // An empty folder, as in "--server-import=", is refused here because QDir would take it for
    // the working directory.
    if (rest.size() != 2 || rest[1].isEmpty())
        return refuse(usage());
    Action action;
    if (rest[0] == QLatin1String("--server-import"))
        action = Action::Import;
    else if (rest[0] == QLatin1String("--server-export"))
        action = Action::Export;
    else
        return refuse(QStringLiteral("opzione sconosciuta %1; %2").arg(rest[0], usage()));
    return Command(action, QDir(rest[1]).absolutePath());
}

int Command::Main(const QStringList& arguments, const Transfer::Words& words)
{
    QString error;
    const std::optional<Command> command = Parse(arguments, &error);
    if (!command) {
        // Refused arguments go to standard error, while run reports its own failures on the stream
        // it is given.
        QTextStream(stderr) << error << Qt::endl;
        return 2;
    }
    QTextStream out(stdout);
    return command->run(out, words);
}

int Command::run(QTextStream& out, const Transfer::Words& words) const
{
    if (!Configured()) {
        out << QStringLiteral(
                   "Attenzione: questa installazione non usa un server PostgreSQL: nella cartella del "
                   "programma manca il file %1.")
                   .arg(SettingsFileName)
            << Qt::endl;
        return 2;
    }
    StoreFailure unusable;
    const std::optional<Settings> settings = ReadSettings(SettingsPath(), &unusable);
    if (!settings) {
        out << words.failure(unusable) << Qt::endl;
        return 2;
    }
    Connection connection;
    StoreFailure failure;
    // Prepare runs only once open has succeeded, and both report through the same failure.
    if (!connection.open(*settings, &failure) || !Schema::Prepare(connection, &failure)) {
        out << words.failure(failure) << Qt::endl;
        return 2;
    }
    const Transfer::Progress progress = [&out](const QString& line) { out << line << Qt::endl; };
    const bool importing = m_action == Action::Import;
    // The markers are numbered, so the folder is %1 and the server %2 in both sentences although
    // their order differs. Both are filled in one pass, which leaves a "%2" inside a folder name
    // as it is.
    out << (importing ? QStringLiteral("Importazione da %1 al server PostgreSQL %2.")
                      : QStringLiteral("Esportazione dal server PostgreSQL %2 in %1."))
               .arg(QDir::toNativeSeparators(m_folder), settings->serverName())
        << Qt::endl;
    const Transfer::Summary summary = importing ? Transfer::Import(connection, m_folder, progress, words)
                                                : Transfer::Export(connection, m_folder, progress, words);
    out << SummaryLine(m_action, summary) << Qt::endl;
    // Skipped lists don't count against the transfer: 5 done, 2 skipped and 0 failed gives 0.
    return summary.failed == 0 ? 0 : 1;
}

QString Command::SummaryLine(Action action, const Transfer::Summary& summary)
{
    const bool importing = action == Action::Import;
    const QString done = importing ? Text::Counted(summary.done, u"elenco importato", u"elenchi importati")
                                   : Text::Counted(summary.done, u"elenco esportato", u"elenchi esportati");
    return QStringLiteral("%1 terminata: %2, %3, %4.")
        .arg(importing ? QStringLiteral("Importazione") : QStringLiteral("Esportazione"), done,
             Text::Counted(summary.skipped, u"saltato", u"saltati"),
             Text::Counted(summary.failed, u"non riuscito", u"non riusciti"));
}

} // namespace Server
