/*
 * Turns a failure of the file store or the history into a short Italian phrase meant to follow
 * other words, so it has no capital or full stop. The overload is chosen by the failure's type. No
 * failure gives an empty string, and causes without a phrase fall through to the system's text for
 * the failure's code.
 */
#include "FileReasons.h"

#include <cstring>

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
    // Named one by one instead of under default, so a compiler that checks enum switches can point
    // out a new cause.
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
        // The limit comes with the failure: 200 there reads "supera i 200 caratteri".
        return QStringLiteral("il percorso del file supera i %1 caratteri").arg(failure.limit);
    // For these the code is the whole explanation, so it must be set when the failure is filled
    // in.
    case Cause::NoName:
    case Cause::Reserved:
    case Cause::NoFolder:
    case Cause::IsFolder:
    case Cause::System:
        break;
    }
    return qt_error_string(failure.code);
}

QString Of(const ::History::WriteFailure& failure)
{
    using Cause = ::History::WriteFailure::Cause;
    switch (failure.cause) {
    case Cause::None:
        return QString();
    case Cause::Link:
        return QStringLiteral("al suo posto c'è un collegamento");
    case Cause::NotAFile:
        return QStringLiteral("al suo posto c'è qualcosa che non è un file");
    case Cause::SealNotOpen:
        return QStringLiteral("il sigillo della cronologia non è aperto");
    case Cause::FileFull:
        return QStringLiteral("il file della cronologia di questa postazione ha raggiunto 4 GB");
    case Cause::RestoreTooLarge:
        return QStringLiteral("la cronologia supera 4 GB per una postazione");
    case Cause::System:
        break;
    }
    // Here the code is read as an errno value. strerror answers in the local encoding, and
    // fromLocal8Bit copies the text out of its buffer at once.
    return QString::fromLocal8Bit(std::strerror(failure.code));
}

} // namespace Server::FileReasons
