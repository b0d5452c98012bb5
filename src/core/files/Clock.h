#pragma once

#include <QDateTime>

/// The one clock the program reads, so that a test can answer for it: the
/// wall clock for what a person reads (the times written in files and said
/// in messages), a clock that only goes forward for waits and for judging
/// how long something stayed as it was, and the waiting itself.
namespace Clock {

QDateTime Now();
QDateTime NowUtc();
/// Nanoseconds of this machine's monotonic clock: comparable only with
/// each other, on this machine, in this boot.
qint64 MonotonicNanoseconds();
inline qint64 MonotonicMilliseconds()
{
    return MonotonicNanoseconds() / 1000000;
}
/// Waits that long (while a test's clock stands in: moves it on instead).
void Sleep(int milliseconds);

/// Lets a test stand a clock of its own in for the system's, for every
/// thread: Now and the monotonic clock read it, and only Advance and Sleep
/// move it.
namespace Seam {
void Install(const QDateTime& now);
void Uninstall();
bool IsInstalled();
void Advance(qint64 milliseconds);
} // namespace Seam

} // namespace Clock
