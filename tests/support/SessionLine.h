#pragma once
// The engine's line to the simulator's own session on virtual time: what
// is written reaches the session at once, and its replies come a little
// later, announced. Benches take the module away (silent) or the adapter
// (lost) to see what the engine makes of it.

#include "base/VirtualClock.h"
#include "engine/Line.h"
#include "sim/SimSession.h"

#include <deque>
#include <functional>

namespace velt::test {

class SessionLine : public engine::Line {
public:
    explicit SessionLine(VirtualClock& clock) : clock_(clock) {}
    bool isOpen() const override { return true; }
    int read(std::uint8_t* buf, int len) override
    {
        int n = 0;
        while (n < len && !rx_.empty()) {
            buf[n++] = rx_.front();
            rx_.pop_front();
        }
        return n;
    }
    bool write(std::span<const std::uint8_t> bytes) override
    {
        if (beforeWrite) beforeWrite(bytes);
        if (lost) return false;
        if (!silent) session->receive(bytes);
        return true;
    }
    bool notifiesArrival() const override { return true; }
    // The module's reply, a little after it went out.
    void reply(std::span<const std::uint8_t> bytes)
    {
        clock_.schedule(replyDelayMs, [this, b = protocol::Bytes(bytes.begin(), bytes.end())] {
            rx_.insert(rx_.end(), b.begin(), b.end());
            BytesArrived();
        });
    }

    sim::SimSession* session = nullptr;
    std::function<void(std::span<const std::uint8_t>)> beforeWrite;
    bool lost = false;   // the adapter pulled: every write fails
    bool silent = false; // the module taken away: nothing answers
    std::uint64_t replyDelayMs = 2;

private:
    VirtualClock& clock_;
    std::deque<std::uint8_t> rx_;
};

} // namespace velt::test
