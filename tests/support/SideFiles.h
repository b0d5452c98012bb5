#pragma once

#include "core/files/FileStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

/// Every entry of a folder, hidden and special ones included, by name.
inline QStringList FolderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

/// Moves a file's time into the past by milliseconds, counted from the time
/// the file system gives a new file now, not from this process's clock.
inline bool SetFileAge(const QString& path, qint64 milliseconds)
{
    const QByteArray probe = QFile::encodeName(QFileInfo(path).path() + QStringLiteral("/probe"));
    struct stat info {};
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return false;
    ::close(fd);
    ::unlink(probe.constData());
    qint64 then = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000 - milliseconds;
    struct timespec times[2];
    times[0].tv_sec = time_t(then / 1000);
    times[0].tv_nsec = long((then % 1000) * 1000000);
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

/// Writers killed half-way leave temporary files of their own. Lays out such
/// leftovers beside the data file dataName of folder (old ones, a fresh
/// one, another file's, a look-alike, a link into outside), runs the save,
/// which must succeed and change the file, and checks that exactly the old
/// temporary files of the data file went when cleared says so.
inline void CheckLeftoverTemporaries(const QString& folder, const QString& outside, const QString& dataName,
                                     const QByteArray& old, int staleMilliseconds, bool cleared,
                                     const std::function<bool(QString* error)>& save)
{
    const auto path = [&folder](const QString& name) { return folder + QLatin1Char('/') + name; };
    const auto put = [&path](const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    };
    const auto read = [&path](const QString& name) {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    };
    const QString stem = QFileInfo(FileStore::SideFilePath(path(dataName), u"")).fileName();
    const QString otherStem =
        QFileInfo(FileStore::SideFilePath(path(QStringLiteral("b.eve")), u"")).fileName();
    put(dataName, old);
    constexpr qint64 hour = 3600 * 1000;
    const QString oldOwn = stem + QStringLiteral("-0a1b2c.t");
    const QString oldEarlier = stem + QStringLiteral(".tmp"); // the one name earlier versions used
    const QString freshOwn = stem + QStringLiteral("-fe00aa.t");
    const QString oldOther = otherStem + QStringLiteral("-0a1b2c.t");
    const QString lookAlike = stem + QStringLiteral("-0a1b2c.tmp");
    const QString oldLink = stem + QStringLiteral("-00ffee.t");
    for (const QString& name : {oldOwn, oldEarlier, freshOwn, oldOther, lookAlike})
        put(name, "half");
    QVERIFY(QFile::link(outside + QStringLiteral("/elsewhere"), path(oldLink)));
    for (const QString& name : {oldOwn, oldEarlier, oldOther, lookAlike, oldLink})
        QVERIFY(SetFileAge(path(name), hour));
    QVERIFY(SetFileAge(path(freshOwn), staleMilliseconds / 2));

    QString error;
    QVERIFY2(save(&error), qPrintable(error));
    QVERIFY(read(dataName) != old);
    QStringList expected{dataName, freshOwn, oldOther, lookAlike, oldLink};
    if (!cleared)
        expected << oldOwn << oldEarlier;
    expected.sort();
    QCOMPARE(FolderEntries(folder), expected);
    QCOMPARE(read(freshOwn), QByteArray("half"));
    QVERIFY(QFileInfo(path(oldLink)).isSymLink());
}
