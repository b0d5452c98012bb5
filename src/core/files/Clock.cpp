/*
 * Answers from the system's clocks, or, while one is installed, from a test clock that all threads
 * share. That clock is a single count of nanoseconds: the wall time is s_start plus the count, so
 * Sleep and Advance move both clocks together.
 */
#include "Clock.h"

#include <atomic>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

std::atomic<bool> s_installed{false};
std::atomic<qint64> s_monotonic{0};
std::mutex s_mutex;
QDateTime s_start; // the wall clock at s_monotonic == 0, under s_mutex

} // namespace

namespace Clock {

QDateTime Now()
{
    if (!s_installed)
        return QDateTime::currentDateTime();
    const std::lock_guard lock(s_mutex);
    return s_start.addMSecs(s_monotonic / 1000000);
}

Reading NowReading()
{
    if (s_installed) {
        const QDateTime now = Now();
        return {now.toMSecsSinceEpoch(), qint32(now.offsetFromUtc())};
    }
    Reading reading;
    reading.utcMilliseconds = QDateTime::currentMSecsSinceEpoch();
    const time_t seconds = time_t(reading.utcMilliseconds / 1000);
    struct tm local {};
    // If the local time cannot be worked out, the offset is given as 0, that is, UTC.
    reading.utcOffsetSeconds = ::localtime_r(&seconds, &local) ? qint32(local.tm_gmtoff) : 0;
    return reading;
}

QDateTime NowUtc()
{
    return Now().toUTC();
}

qint64 MonotonicNanoseconds()
{
    if (s_installed)
        return s_monotonic;
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + qint64(now.tv_nsec);
}

void Sleep(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    if (s_installed) {
        s_monotonic += qint64(milliseconds) * 1000000;
        // Lets other threads run, since no real time is spent waiting.
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace Seam {

void Install(const QDateTime& now)
{
    const std::lock_guard lock(s_mutex);
    s_start = now;
    // Far from 0, so that a time a step back is still a time.
    s_monotonic = qint64(1000000) * 1000000000;
    // The count starts at 10^15 ns, so the start is set 10^9 ms back and Now() first gives exactly
    // the time passed in.
    s_start = s_start.addMSecs(-s_monotonic / 1000000);
    // Set last, so a thread that sees the flag finds the start and the count ready.
    s_installed = true;
}

void Uninstall()
{
    s_installed = false;
}

bool IsInstalled()
{
    return s_installed;
}

void Advance(qint64 milliseconds)
{
    s_monotonic += milliseconds * 1000000;
}

} // namespace Seam

} // namespace Clock
