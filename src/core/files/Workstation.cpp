#include "Workstation.h"

#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace {

std::mutex& hostMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString& hostForTesting()
{
    static QString name;
    return name;
}

std::optional<QByteArray> readSmall(const char* path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    return file.read(4096);
}

QByteArray bootIdentity()
{
    static const QByteArray boot =
        readSmall("/proc/sys/kernel/random/boot_id").value_or(QByteArray()).trimmed();
    return boot;
}

// Field 22 of /proc/<pid>/stat; the name before it (in brackets) may hold
// blanks and brackets of its own, so the fields are counted from the last ')'.
qint64 startOf(qint64 pid)
{
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/stat";
    const std::optional<QByteArray> stat = readSmall(path.constData());
    if (!stat)
        return 0;
    const qsizetype close = stat->lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = stat->mid(close + 2).split(' ');
    // After the name: state is field 3, start time field 22.
    return fields.size() > 19 ? fields[19].toLongLong() : 0;
}

} // namespace

namespace Workstation {

QString HostName()
{
    {
        const std::lock_guard lock(hostMutex());
        if (!hostForTesting().isEmpty())
            return hostForTesting();
    }
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("?") : name;
}

void SetHostNameForTesting(const QString& name)
{
    const std::lock_guard lock(hostMutex());
    hostForTesting() = name;
}

Process Self()
{
    Process self;
    self.pid = qint64(::getpid());
    self.boot = bootIdentity();
    // A forked child is another program: its start is looked up again.
    static std::mutex mutex;
    static qint64 startedPid = 0;
    static qint64 started = 0;
    const std::lock_guard lock(mutex);
    if (startedPid != self.pid) {
        started = startOf(self.pid);
        startedPid = self.pid;
    }
    self.started = started;
    return self;
}

bool Gone(const Process& process)
{
    if (process.pid <= 0)
        return true;
    const QByteArray boot = bootIdentity();
    if (!process.boot.isEmpty() && !boot.isEmpty() && process.boot != boot)
        return true;
    if (::kill(pid_t(process.pid), 0) != 0 && errno == ESRCH)
        return true;
    if (process.started != 0) {
        const qint64 now = startOf(process.pid);
        if (now != 0 && now != process.started)
            return true;
    }
    return false;
}

} // namespace Workstation
