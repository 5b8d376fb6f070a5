#pragma once
// The time seam. Everything that waits does so through timers made by a
// Clock, and reads the millisecond tick counter from it, so that tests can
// run the same code on virtual time.

#include "Event.h"

#include <cstdint>
#include <memory>

namespace velt {

// A window timer: an enabled flag, an interval in ms and a tick event.
// It repeats while enabled; code that wants one tick stops it in the handler.
// Enabling a disabled timer starts a fresh interval; changing the interval
// of an enabled timer restarts it. An interval of 0 or less never ticks.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void setEnabled(bool on) = 0;
    virtual bool enabled() const = 0;
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;

    void stop() { setEnabled(false); }
    void start() { setEnabled(true); }

    Event<> Tick;
};

// Local calendar time; weekday runs Monday 1 to Sunday 7.
struct LocalTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 6;
    bool operator==(const LocalTime&) const = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    // The system's 32-bit millisecond counter; it wraps.
    virtual std::uint32_t GetTickCount() const = 0;
    // A monotonic microsecond count, for timing below a millisecond (the
    // silence between frames at fast rates). Clocks that know no better
    // derive it from the tick counter.
    virtual std::uint64_t microsecondsNow() const { return std::uint64_t{GetTickCount()} * 1000; }
    virtual std::unique_ptr<Timer> createTimer() = 0;
    // Runs the pending window events once and returns.
    virtual void runPendingEvents() = 0;
    virtual LocalTime localNow() const = 0;
};

} // namespace velt
