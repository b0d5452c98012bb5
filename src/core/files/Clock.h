#pragma once

#include <QDateTime>

/// The one clock the program reads, so that a test can answer for it: the
/// wall clock for what a person reads (the times written in files and said
/// in messages), a clock that only goes forward for waits and for judging
/// how long something stayed as it was, and the waiting itself.
namespace Clock {

QDateTime Now();
QDateTime NowUtc();
/// The wall clock now as a stamp keeps it: milliseconds since the epoch
/// and the local offset from UTC then. Cheaper than Now(): a save takes it
/// at every save, and Qt's time zones cost more than the save.
struct Reading {
    qint64 utcMilliseconds = 0;
    qint32 utcOffsetSeconds = 0;
};
Reading NowReading();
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
/// thread: Now (in the zone or offset the time was given in), NowReading
/// and the monotonic clock read it, and only Advance and Sleep move it.
namespace Seam {
void Install(const QDateTime& now);
void Uninstall();
bool IsInstalled();
void Advance(qint64 milliseconds);
} // namespace Seam

} // namespace Clock
