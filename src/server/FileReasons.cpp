#include "FileReasons.h"

namespace Server::FileReasons {

QString Of(const FileStore::ReadFailure& failure)
{
    using Cause = FileStore::ReadFailure::Cause;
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
        return QStringLiteral("il percorso del file supera i %1 caratteri").arg(failure.limit);
    case Cause::NoName:
    case Cause::Reserved:
    case Cause::NoFolder:
    case Cause::IsFolder:
    case Cause::System:
        break;
    }
    return qt_error_string(failure.code);
}

} // namespace Server::FileReasons
