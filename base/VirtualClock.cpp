/*
 * Runs virtual time for tests. Each VTimer adds itself to its clock's list. advance() then picks
 * whichever is earlier: the next scheduled action or the earliest enabled timer with a positive
 * interval. It runs that one at its own instant. Timers and actions draw their tie-break numbers
 * from one shared counter.
 */
#include "VirtualClock.h"

#include <algorithm>
#include <limits>

namespace velt {

class VirtualClock::VTimer : public Timer {
public:
    explicit VTimer(VirtualClock* clock) : clock_(clock) { clock_->timers_.push_back(this); }
    ~VTimer() override
    {
        // clock_ is null once the clock is gone, and the list no longer exists.
        if (clock_) std::erase(clock_->timers_, this);
    }
    void setEnabled(bool on) override
    {
        // A due time is set only when the timer goes from off to on. Enabling a timer that is
        // already on leaves its due time alone.
        if (on && !enabled_) arm();
        enabled_ = on;
    }
    bool enabled() const override { return enabled_; }
    void setInterval(int ms) override
    {
        interval_ = ms;
        if (enabled_) arm();
    }
    int interval() const override { return interval_; }

    bool runnable() const { return clock_ && enabled_ && interval_ > 0; }
    void arm()
    {
        if (!clock_) return;
        // Sets the due time to now plus the interval. Example: armed at 40 with interval 10, it is
        // due at 50.
        due_ = clock_->now_ + static_cast<std::uint64_t>(std::max(interval_, 0));
        seq_ = ++clock_->seq_;
    }

    VirtualClock* clock_;
    bool enabled_ = false;
    int interval_ = 0;
    std::uint64_t due_ = 0;
    std::uint64_t seq_ = 0;
};

VirtualClock::VirtualClock(std::uint32_t startTick) : startTick_(startTick) {}

VirtualClock::~VirtualClock()
{
    // Detaches surviving timers, so they never tick again or touch the freed list.
    for (auto* t : timers_) t->clock_ = nullptr;
}

std::uint32_t VirtualClock::GetTickCount() const
{
    return static_cast<std::uint32_t>(startTick_ + now_);
}

std::unique_ptr<Timer> VirtualClock::createTimer()
{
    return std::make_unique<VTimer>(this);
}

void VirtualClock::runPendingEvents()
{
    ++pendingEventRuns_;
    if (onRunPendingEvents) onRunPendingEvents();
}

void VirtualClock::schedule(std::uint64_t delayMs, std::function<void()> fn)
{
    actions_.push_back(Action{now_ + delayMs, ++seq_, std::move(fn)});
}

void VirtualClock::advance(std::uint64_t ms)
{
    // Example: advance(25) from 0 with a 10 ms timer ticks it at 10 and 20, then stops at 25.
    const std::uint64_t target = now_ + ms;
    for (;;) {
        // The earliest action, then the earliest runnable timer.
        auto action = std::min_element(actions_.begin(), actions_.end(), [](const Action& a, const Action& b) {
            return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        });
        VTimer* timer = nullptr;
        for (auto* t : timers_) {
            if (!t->runnable()) continue;
            if (!timer || t->due_ < timer->due_ || (t->due_ == timer->due_ && t->seq_ < timer->seq_)) timer = t;
        }
        const std::uint64_t actionDue = action != actions_.end() ? action->due : std::numeric_limits<std::uint64_t>::max();
        const std::uint64_t timerDue = timer ? timer->due_ : std::numeric_limits<std::uint64_t>::max();
        const std::uint64_t next = std::min(actionDue, timerDue);
        if (next > target) break;
        now_ = next;
        // On a tie, the action runs before the timer.
        if (actionDue <= timerDue) {
            auto fn = std::move(action->fn);
            // The action is erased before it runs, so fn may schedule more without invalidating
            // the iterator.
            actions_.erase(action);
            fn();
        } else {
            // Re-arming before Tick lets a handler's stop or setInterval take effect.
            timer->arm(); // the next interval counts from this tick
            timer->Tick();
        }
    }
    now_ = target;
}

} // namespace velt
