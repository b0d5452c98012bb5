#pragma once

#include "core/files/Clock.h"

/// The program's clock answered by the test while this lives: waits take no
/// time, and the test moves the clock on itself.
class ClockStandIn {
public:
    explicit ClockStandIn(const QDateTime& now = QDateTime::currentDateTime()) { Clock::Seam::Install(now); }
    ~ClockStandIn() { Clock::Seam::Uninstall(); }
    ClockStandIn(const ClockStandIn&) = delete;
    ClockStandIn& operator=(const ClockStandIn&) = delete;
    void advance(qint64 milliseconds) { Clock::Seam::Advance(milliseconds); }
};
