/*
 * Puts the cause of a failed file read or write into a short Italian phrase. Causes with a wording
 * of their own return it from the switch; the others leave the switch and get the system's message
 * for the failure's code. Cause::None gives an empty string.
 */
#include "FileWords.h"

namespace FileWords {

QString Of(const FileStore::ReadFailure& failure)
{
    using Cause = FileStore::ReadFailure::Cause;
    // There is no default, so a compiler that warns about unhandled enumerators can point out a
    // newly added cause.
    switch (failure.cause) {
    case Cause::None:
        return {};
    case Cause::Link:
        return QStringLiteral("il file è un collegamento a un altro file");
    case Cause::Special:
        return QStringLiteral("non è un file normale");
    case Cause::TooLarge:
        return QStringLiteral("il file è troppo grande");
    case Cause::TextAfterNul:
        return QStringLiteral("il file contiene altro testo dopo un carattere nullo");
    // These causes come with a system error code, whose message is used instead of a fixed phrase.
    case Cause::Missing:
    case Cause::Denied:
    case Cause::System:
        break;
    }
    return qt_error_string(failure.code);
}

QString Of(const FileStore::WriteFailure& failure)
{
    using Cause = FileStore::WriteFailure::Cause;
    switch (failure.cause) {
    case Cause::None:
        return {};
    case Cause::Link:
        return QStringLiteral("il file è un collegamento a un altro file");
    case Cause::Special:
        return QStringLiteral("non è un file normale");
    case Cause::ReadOnly:
        return QStringLiteral("il file è di sola lettura");
    case Cause::LockLost:
        return QStringLiteral("il blocco del file è passato a un'altra postazione");
    case Cause::PathTooLong:
        // The limit is taken from the failure itself, so the phrase holds no number of its own.
        return QStringLiteral("il percorso del file supera i %1 caratteri").arg(failure.limit);
    case Cause::NoName:
        return QStringLiteral("non è stato indicato il nome del file");
    case Cause::Reserved:
        return QStringLiteral("il nome del file è riservato al programma");
    case Cause::NoFolder:
        return QStringLiteral("la cartella non esiste");
    case Cause::IsFolder:
        return QStringLiteral("esiste già una cartella con questo nome");
    case Cause::System:
        break;
    }
    return qt_error_string(failure.code);
}

} // namespace FileWords
