#pragma once
// A clock that only moves when told to. Due timers and scheduled actions
// fire in time order (ties: the one armed first), each at its own instant,
// so timing behaviour is tested exactly and without sleeping.

#include "Clock.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace velt {

class VirtualClock : public Clock {
public:
    explicit VirtualClock(std::uint32_t startTick = 0);
    ~VirtualClock() override;
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    std::uint32_t GetTickCount() const override;
    std::uint64_t microsecondsNow() const override { return now_ * 1000; }
    std::unique_ptr<Timer> createTimer() override;
    void runPendingEvents() override;
    LocalTime localNow() const override { return localTime_; }

    // Virtual milliseconds since the clock was made.
    std::uint64_t now() const { return now_; }
    void advance(std::uint64_t ms);
    // Runs fn once, delayMs from now (before timers due at the same instant).
    void schedule(std::uint64_t delayMs, std::function<void()> fn);

    void setLocalTime(const LocalTime& t) { localTime_ = t; }
    // What runPendingEvents() does; by default nothing.
    std::function<void()> onRunPendingEvents;
    int pendingEventRuns() const { return pendingEventRuns_; }

private:
    class VTimer;
    struct Action {
        std::uint64_t due;
        std::uint64_t seq;
        std::function<void()> fn;
    };
    friend class VTimer;

    std::uint64_t now_ = 0;
    std::uint32_t startTick_;
    std::uint64_t seq_ = 0;
    std::vector<VTimer*> timers_;
    std::vector<Action> actions_;
    LocalTime localTime_;
    int pendingEventRuns_ = 0;
};

} // namespace velt
