#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

/// The bytes of a list file holding rows, as the program writes them: a row
/// a line, each ended by "\r\n", a byte a character.
inline QByteArray ListFile(const QStringList& rows)
{
    QByteArray bytes;
    for (const QString& row : rows)
        bytes += row.toLatin1() + "\r\n";
    return bytes;
}

/// The whole content of a file, or "<unreadable>" when it cannot be opened:
/// a missing file never passes for an empty one.
inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

/// Writes a file a test starts from. A test that cannot set up its files
/// proves nothing, so the run stops there.
inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test file %s", qPrintable(path));
}
