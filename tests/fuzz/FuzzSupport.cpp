/*
 * Gives the fuzz targets their file access and their one way to fail. File errors end in Fail like
 * a broken property, so callers get no error result to check.
 */
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace Fuzz {

QString ScratchPath(const char* name)
{
    // Created on the first call and shared by later ones; abort skips static destructors, so a
    // failing run leaves its files behind.
    static QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/velmora-fuzz-XXXXXX"));
    if (!scratch.isValid())
        Fail("scratch.isValid()", QDir::tempPath());
    return scratch.filePath(QString::fromLatin1(name));
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        Fail("file written", path + QStringLiteral(": ") + file.errorString());
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail("file read", path + QStringLiteral(": ") + file.errorString());
    return file.readAll();
}

void Fail(const char* property, const QString& detail)
{
    std::fprintf(stderr, "Broken: %s\n%s\n", property, detail.toUtf8().constData());
    // abort need not flush open streams.
    std::fflush(stderr);
    std::abort();
}

} // namespace Fuzz
