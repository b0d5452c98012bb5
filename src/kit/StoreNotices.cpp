/*
 * Turns a StoreFailure into the Italian sentence to show the operator. Describe() picks the
 * wording by the failure's kind and fills it with the fields that kind uses. The helpers before it
 * supply the parts that vary, such as a tidied reason, a table's name, a fault in the settings or
 * the list of missing steps. They return fragments without a final full stop, because the
 * surrounding sentence adds its own punctuation.
 */
#include "StoreNotices.h"

#include "kit/FileNotices.h"

#include <QFileInfo>
#include <QStringList>

#include <map>

namespace {

// libpq ends its reasons with a full stop or a line end; the sentence adds its own.
QString reasonOf(const QString& text)
{
    // simplified() has to come first: it trims the ends and folds line breaks into spaces, so a
    // full stop followed by a line end becomes the last character and the loop can remove it.
    QString reason = text.simplified();
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    // A text of nothing but blanks and full stops also ends up empty here, and the sentence would
    // otherwise break off after its colon.
    return reason.isEmpty() ? QStringLiteral("motivo sconosciuto") : reason;
}

QString seconds(int count)
{
    return count == 1 ? QStringLiteral("1 secondo") : QStringLiteral("%1 secondi").arg(count);
}

// The table a lock was waited for, in the words of an administrator.
QString tableOf(StoreFailure::Held held)
{
    switch (held) {
    case StoreFailure::Held::Rows:
        return QStringLiteral("la tabella delle righe degli elenchi (velmora.rows)");
    case StoreFailure::Held::Copies:
        return QStringLiteral(
            "la tabella delle modifiche non ancora salvate delle postazioni (velmora.copies)");
    case StoreFailure::Held::Presence:
        return QStringLiteral("la tabella delle postazioni che hanno aperto gli elenchi (velmora.presence)");
    case StoreFailure::Held::Saves:
        return QStringLiteral("la tabella del registro dei salvataggi (velmora.saves)");
    case StoreFailure::Held::Lists:
        return QStringLiteral("la tabella degli elenchi (velmora.lists)");
    // Leaves the switch for the general name, so the caller's sentence still has a subject. With
    // no default label, compilers can warn when a new enumerator is not handled.
    case StoreFailure::Held::Nothing:
        break;
    }
    return QStringLiteral("una tabella di Velmora");
}

// What is wrong with the installation's settings file, as the sentence
// after "Attenzione:" says it.
QString settingsFault(const StoreFailure& failure)
{
    using Fault = StoreFailure::SettingsFault;
    const QString& file = failure.fileName;
    switch (failure.settings) {
    case Fault::Unreadable:
        // Without a file error there is no reason to put after the colon, so the failure's own
        // cause is used after the switch instead.
        if (!failure.file.failed())
            break;
        return QStringLiteral("non è stato possibile leggere %1: %2").arg(file, FileNotices::Reason(failure.file));
    case Fault::Password:
        // Names the key and leaves its value out, so the password does not appear in the message.
        return QStringLiteral("%1 contiene la chiave %2: la password del database non si scrive nella "
                              "cartella del programma (usare il file .pgpass dell'utente, un "
                              "certificato del client o un file di servizio di PostgreSQL)")
            .arg(file, failure.key);
    // Here key holds the section's name, not that of a setting.
    case Fault::NoSection:
        return QStringLiteral("%1 non ha la sezione [%2]").arg(file, failure.key);
    case Fault::UnknownKey:
        return QStringLiteral("%1 contiene la chiave sconosciuta %2").arg(file, failure.key);
    case Fault::RepeatedKey:
        return QStringLiteral("in %1 la chiave %2 compare più volte").arg(file, failure.key);
    case Fault::BadValue:
        return QStringLiteral("il valore \"%1\" di %2 non è valido").arg(failure.value, failure.key);
    case Fault::PortsPerHost:
        return QStringLiteral("Port deve indicare una porta sola o una per ogni server di Host");
    case Fault::NoServer:
        return QStringLiteral("%1 non indica il server: manca Host (o Service)").arg(file);
    }
    // A store made without a settings file's facts: its own words, if any.
    return failure.cause;
}

// The steps of the tables a server lacks, each with what it brings: "1
// (elenchi, righe e versioni), 2 (…)".
QString stepsText(const QList<int>& steps)
{
    // Built once, on the first call. A new step needs an entry here to be explained; without one
    // its bare number is shown, so steps 3 and 9 give "3 (piante dei posti), 9".
    static const std::map<int, const char*> brings{
        {1, "elenchi, righe e versioni"},
        {2, "postazioni, copie di lavoro e righe eliminate"},
        {3, "piante dei posti"},
        {4, "cronologia delle modifiche"},
        {5, "registro dei salvataggi, versione delle tabelle riservata al proprietario"},
    };
    QStringList named;
    for (int step : steps) {
        const auto found = brings.find(step);
        named.append(found == brings.end() ? QString::number(step)
                                           : QStringLiteral("%1 (%2)").arg(step).arg(QString::fromUtf8(found->second)));
    }
    return named.join(QStringLiteral(", "));
}

} // namespace

namespace StoreNotices {

QString Describe(const StoreFailure& failure)
{
    // Each kind reads its own fields, which must be filled in for its message to be complete.
    // Chained arg() calls replace the lowest remaining placeholder one at a time, so their order
    // matters. One arg() with several strings replaces them together, so a percent sign and digit
    // inside one of them is not taken for a placeholder of that call.
    switch (failure.kind) {
    case StoreFailure::Kind::FileRefused: {
        // An empty name stands for the seat list here, and in the Unreadable and BrokenRow cases
        // too.
        const bool seatList = failure.name.isEmpty();
        const QString file = !failure.fileName.isEmpty() ? failure.fileName
                             : seatList                  ? ListRef::SeatList().fileName()
                                                         : ListRef::Event(failure.name).fileName();
        return FileNotices::Unreadable(seatList ? ListKind::SeatList : ListKind::Event, file, failure.file);
    }
    case StoreFailure::Kind::LockObstructed: {
        const QString what = failure.obstacle == SaveLock::Obstacle::Folder ? QStringLiteral("una cartella")
                             : failure.obstacle == SaveLock::Obstacle::Link ? QStringLiteral("un collegamento")
                                                                             : QStringLiteral("un file speciale");
        return QStringLiteral("Attenzione: il sistema non permette di salvare i dati, perché al posto del file "
                              "di blocco \u00AB%1\u00BB, nella cartella del programma, c'è %2.\r\n\r\n"
                              "Rimuoverlo quando nessuna postazione usa Velmora, poi salvare di nuovo.")
            .arg(failure.lockFile, what);
    }
    case StoreFailure::Kind::Unreachable:
        return QStringLiteral("Attenzione: non è stato possibile collegarsi al server PostgreSQL %1: %2.")
            .arg(failure.server, reasonOf(failure.cause));
    case StoreFailure::Kind::Refused:
        return QStringLiteral("Attenzione: il server PostgreSQL %1 non ha eseguito l'operazione: %2.")
            .arg(failure.server, reasonOf(failure.cause));
    case StoreFailure::Kind::Settings:
        // settingsFault() returns a clause without a full stop, made to fit between the colon and
        // the stop here.
        return QStringLiteral("Attenzione: %1.").arg(settingsFault(failure));
    case StoreFailure::Kind::MissingEvent:
        return QStringLiteral("Attenzione: l'evento %1 non è sul server PostgreSQL %2.")
            .arg(failure.name, failure.server);
    case StoreFailure::Kind::Unreadable:
        // A file error is worded by FileNotices; otherwise the cause is inserted as it stands,
        // without reasonOf().
        return QStringLiteral("Attenzione: %1 sul server PostgreSQL %2 non è leggibile: %3.")
            .arg(failure.name.isEmpty() ? QStringLiteral("l'elenco dei posti")
                                        : QStringLiteral("l'evento %1").arg(failure.name),
                 failure.server,
                 failure.file.failed() ? FileNotices::ListReason(failure.file) : failure.cause);
    case StoreFailure::Kind::NoRights:
        return QStringLiteral("Attenzione: l'utente %1 non ha i permessi sulle tabelle di Velmora del "
                              "server PostgreSQL %2: chiedere all'amministratore del database di "
                              "concederli.")
            .arg(failure.user, failure.server);
    case StoreFailure::Kind::NewerTables:
        // %2 is the version found and %3 the latest this program knows; MissingTables below has
        // them the other way round, so the two arg() chains cannot be swapped.
        return QStringLiteral("Attenzione: le tabelle di Velmora sul server PostgreSQL %1 sono alla "
                              "versione %2, più recente di questo programma (versione %3): "
                              "aggiornare Velmora su questa postazione.")
            .arg(failure.server)
            .arg(failure.found)
            .arg(failure.latest);
    case StoreFailure::Kind::MissingTables:
        // The first three values go in one by one, then the steps and the user fill %4 and %5
        // together. With latest 5, found 3 and steps 4 and 5 the text asks for version 5, gives 3
        // as present and explains both steps.
        return QStringLiteral("Attenzione: sul server PostgreSQL %1 mancano le tabelle di Velmora "
                              "alla versione %2 (presente: %3; mancano i passi %4) e l'utente %5 "
                              "non può crearle: avviare Velmora una volta con l'utente "
                              "proprietario dello schema velmora.")
            .arg(failure.server)
            .arg(failure.latest)
            .arg(failure.found)
            .arg(stepsText(failure.missingSteps), failure.user);
    case StoreFailure::Kind::Unprepared:
        return QStringLiteral("Attenzione: non è stato possibile preparare le tabelle di Velmora sul "
                              "server PostgreSQL %1: %2.")
            .arg(failure.server, failure.cause);
    case StoreFailure::Kind::LeftBehind:
        // host is the server that fell behind, while server names what it shares with the one that
        // took over. With timeline 3 and seenTimeline 4 the text says this one stayed at 3 while
        // another is already at 4.
        return QStringLiteral("Attenzione: il server PostgreSQL %1 non è più quello principale: è rimasto "
                              "alla linea temporale %2, mentre un altro server di %3 è già alla %4 (il "
                              "suo standby ha preso il suo posto). Velmora non vi salva nulla: collegarsi "
                              "al nuovo server principale, e ricostruire questo come suo standby.")
            .arg(failure.host)
            .arg(failure.timeline)
            .arg(failure.server)
            .arg(failure.seenTimeline);
    // The operation was cancelled, which sets this apart from NoAnswer below, where the cancel
    // request went unanswered too and the connection was closed.
    case StoreFailure::Kind::TimedOut:
        return QStringLiteral("Attenzione: il server PostgreSQL %1 non ha risposto entro %2 secondi: "
                              "l'operazione è stata annullata.")
            .arg(failure.server)
            .arg(failure.seconds);
    case StoreFailure::Kind::NoAnswer:
        return QStringLiteral("Attenzione: il server PostgreSQL %1 non ha risposto entro %2 secondi, "
                              "nemmeno alla richiesta di annullare l'operazione: la rete può essere "
                              "interrotta. La connessione è stata chiusa e sarà riaperta al prossimo passo.")
            .arg(failure.server)
            .arg(failure.seconds);
    // Not a failed save: the main server has recorded it, and the text warns that it can still be
    // lost until the standby confirms.
    case StoreFailure::Kind::Unconfirmed:
        return QStringLiteral("Attenzione: il server PostgreSQL %1 ha registrato il salvataggio, ma il suo "
                              "standby non lo ha confermato entro %2 secondi: finché non lo conferma, un "
                              "guasto del server principale può farlo perdere.")
            .arg(failure.server)
            .arg(failure.seconds);
    case StoreFailure::Kind::BrokenRow:
        return QStringLiteral("Attenzione: %1 sul server PostgreSQL %2 non è leggibile: la riga %3 contiene "
                              "un a capo o un carattere nullo, che la riga di un elenco non può contenere.")
            .arg(failure.name.isEmpty() ? QStringLiteral("l'elenco dei posti")
                                        : QStringLiteral("l'evento %1").arg(failure.name),
                 failure.server)
            .arg(failure.row);
    case StoreFailure::Kind::Locked:
        return QStringLiteral(
                   "Attenzione: sul server PostgreSQL %1 %2 è rimasta bloccata da un'altra operazione "
                   "del database, non da una postazione che salva, per più di %3 (l'attesa "
                   "concessa a ogni passo): l'operazione è stata annullata. Riprovare più tardi; "
                   "se il blocco resta, avvisare l'amministratore del database.")
            .arg(failure.server, tableOf(failure.held), seconds(failure.seconds));
    // The outcome is unknown, so the text neither claims nor denies the save and sends the
    // operator to reopen the list, where the result can be seen.
    case StoreFailure::Kind::Unsettled:
        return QStringLiteral(
                   "Attenzione: la risposta del server PostgreSQL %1 al salvataggio è andata persa e "
                   "non si può sapere se il salvataggio è stato registrato (%2). Riaprire l'elenco "
                   "per vederlo.")
            .arg(failure.server, reasonOf(failure.cause));
    // The text states that nothing was saved, so this kind fits a stop known to have left nothing
    // recorded; a lost answer to a save belongs to Unsettled above.
    case StoreFailure::Kind::GivenUp:
        return QStringLiteral(
                   "L'operazione è stata interrotta prima che il server PostgreSQL %1 rispondesse: "
                   "non è stato salvato nulla.")
            .arg(failure.server);
    case StoreFailure::Kind::NoServerLibrary:
        // An empty cause is worded as the library missing from the program's folder; otherwise it
        // could not be loaded, and the cause says why.
        if (failure.cause.isEmpty())
            return QStringLiteral("Attenzione: per usare un server PostgreSQL Velmora ha bisogno di %1, che "
                                  "manca nella cartella del programma: installare di nuovo il programma.")
                .arg(failure.fileName);
        return QStringLiteral("Attenzione: per usare un server PostgreSQL Velmora ha bisogno di %1, che non si "
                              "può caricare: %2. Installare di nuovo il programma.")
            .arg(failure.fileName, reasonOf(failure.cause));
    }
    // Reached only by a kind value outside the cases above, since each of them returns.
    return QString();
}

} // namespace StoreNotices
