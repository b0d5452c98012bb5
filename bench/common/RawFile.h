#pragma once

// The plainest way to read a list file and find its lines, and to write one
// as durably as a save does: the yardsticks the loader and the saver are
// measured against.

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace RawFile {

/// The whole file in one buffer sized from the file, filled by read() in a loop.
inline std::optional<QByteArray> ReadWhole(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += got;
    }
    ::close(fd);
    bytes.truncate(filled);
    return bytes;
}

/// Start offsets of every line ('\n' ends a line; a last line without one
/// counts too). The index is reserved from the line length of the first
/// 64 KiB, so it seldom grows.
inline std::vector<qsizetype> LineStarts(QByteArrayView bytes)
{
    std::vector<qsizetype> starts;
    if (bytes.isEmpty())
        return starts;
    const char* const begin = bytes.data();
    const qsizetype sample = qMin<qsizetype>(bytes.size(), 64 * 1024);
    const qsizetype sampleLines = std::count(begin, begin + sample, '\n');
    starts.reserve(size_t(bytes.size() * (sampleLines + 1) / sample + 16));
    const char* const end = begin + bytes.size();
    const char* line = begin;
    while (line < end) {
        starts.push_back(line - begin);
        const void* newline = std::memchr(line, '\n', size_t(end - line));
        if (!newline)
            break;
        line = static_cast<const char*>(newline) + 1;
    }
    return starts;
}

inline bool WriteAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size_t(size));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        size -= done;
    }
    return true;
}

/// Replaces target with bytes the way a save makes it durable: a temporary
/// file beside it written in 1 MiB pieces, fdatasync, rename over the
/// target, fsync of the folder.
inline bool ReplaceFlushed(const QString& target, const QString& temporary, const QString& folder,
                           const QByteArray& bytes)
{
    const QByteArray to = QFile::encodeName(target);
    const QByteArray from = QFile::encodeName(temporary);
    ::unlink(from.constData());
    const int fd = ::open(from.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    constexpr qsizetype piece = 1024 * 1024;
    bool written = true;
    for (qsizetype at = 0; written && at < bytes.size(); at += piece)
        written = WriteAll(fd, bytes.constData() + at, qMin(piece, bytes.size() - at));
    written = written && ::fdatasync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(from.constData(), to.constData()) != 0) {
        ::unlink(from.constData());
        return false;
    }
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

/// A field of /proc/self/status in kilobytes (VmRSS, VmHWM), -1 if unknown.
inline qint64 StatusKilobytes(const char* field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

/// Makes the peak resident size the present one, so a later VmHWM is the
/// peak of what came after.
inline void ResetPeak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

} // namespace RawFile
