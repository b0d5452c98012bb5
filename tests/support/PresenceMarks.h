#pragma once

#include "core/files/FileStore.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QString>

#include <unistd.h>

/// The host name of a workstation other than this one.
inline QString OtherWorkstation()
{
    return QStringLiteral("PC-LONTANO");
}

/// A live process of this workstation other than the test: the one that
/// started it.
inline qint64 LiveProcessHere()
{
    return qint64(::getppid());
}

/// Leaves the mark another window leaves beside a list file it has open: tag
/// (six hex digits) tells the marks apart. The mark is held, as its window
/// holds it, for as long as the test runs.
inline void WriteVisitorMark(const QString& dataPath, const char* tag, const QString& host, qint64 pid,
                             const QDateTime& since = QDateTime::currentDateTime())
{
    const int held = FileStore::ReplaceHeld(
        FileStore::SideFilePath(dataPath, QStringLiteral("-%1.p").arg(QLatin1String(tag))),
        host.toUtf8() + '\n' + QByteArray::number(pid) + '\n' + since.toString(Qt::ISODate).toLatin1() + '\n',
        FileStore::HeldSync::Never);
    Q_UNUSED(held); // closed when the test ends
}
