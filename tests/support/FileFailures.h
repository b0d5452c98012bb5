#pragma once

#include "core/files/FileStore.h"

#include <QString>

/// A finding of the file layer as a line of a test's log: the cause by its
/// number, and the system's error number with the system's words for it.
inline QString Logged(const FileStore::ReadFailure& failure)
{
    return QStringLiteral("read cause %1, code %2 (%3), limit %4")
        .arg(int(failure.cause))
        .arg(failure.code)
        .arg(qt_error_string(failure.code))
        .arg(failure.limit);
}

inline QString Logged(const FileStore::WriteFailure& failure)
{
    return QStringLiteral("write cause %1, code %2 (%3), limit %4")
        .arg(int(failure.cause))
        .arg(failure.code)
        .arg(qt_error_string(failure.code))
        .arg(failure.limit);
}
