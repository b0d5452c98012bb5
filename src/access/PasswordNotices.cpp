/*
 * Turns a failed password store write into the short Italian reason that the build step prints
 * after a colon.
 */
#include "PasswordNotices.h"

#include "kit/FileNotices.h"

namespace PasswordNotices {

QString WriteReason(const PasswordStore::WriteFailure& failure)
{
    using Cause = PasswordStore::WriteFailure::Cause;
    switch (failure.cause) {
    case Cause::None:
        break;
    case Cause::Held:
        // An empty holder gives "il file è in uso da un'altra postazione".
        return QStringLiteral("il file è in uso da %1")
            .arg(failure.holder.isEmpty() ? QStringLiteral("un'altra postazione") : failure.holder);
    case Cause::Unlocked:
        return QStringLiteral("blocco non ottenuto");
    case Cause::File:
        // A failed read takes precedence; the write's reason is used only when the read did not
        // fail.
        return failure.file.read.failed() ? FileNotices::Reason(failure.file.read)
                                          : FileNotices::Reason(failure.file.write);
    }
    return QString();
}

} // namespace PasswordNotices
