#pragma once

#include <QByteArray>
#include <QString>

/// This workstation and the programs on it, as the files Velmora leaves
/// beside a list (locks, marks, working copies) and a server's tables name
/// them: one host name and one way to tell that a program stopped.
namespace Workstation {

/// This workstation's name ("?" when it has none).
QString HostName();
/// Lets a test run as another workstation; empty restores the machine's name.
void SetHostNameForTesting(const QString& name);

/// A program as this workstation tells it from every other that had, or
/// will have, its process id: the boot it runs in, its id, and when it
/// started (in clock ticks since the boot).
struct Process {
    qint64 pid = 0;
    QByteArray boot;    // empty when unknown
    qint64 started = 0; // 0 when unknown
};
/// This program.
Process Self();
/// Whether a program of this workstation is gone: it names no process, ran
/// in another boot, no process has its id, or the process of its id started
/// at another time.
bool Gone(const Process& process);

} // namespace Workstation
