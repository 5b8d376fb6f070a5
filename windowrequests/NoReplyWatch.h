#pragma once
// Says so in the monitor when a request of the window gets no reply: when
// not a byte has come in kWaitMs after the request was written (its write
// has ended when SendCommand returns, so slow rates are not cut short).
// Each request is watched for its own second, also when a later one was
// written before it was up: three presses on a silent line, three lines.
// It only watches: the field stays as the button left it, no box is shown,
// and a reply that comes later goes through the pipeline as any other.
// Auto-find's probes never pass through here.

#include "base/Clock.h"
#include "base/Event.h"
#include "base/MonitorSink.h"
#include "serial/cComm.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace velt::windowrequests {

inline constexpr char kNoReplyLine[] = "无应答 (1000 ms)";

class NoReplyWatch {
public:
    static constexpr int kWaitMs = 1000;

    NoReplyWatch(const serial::cComm& oComm, Clock& clock, MonitorSink& monitor);

    // A request has just been written.
    void requestWritten();
    // Forget the requests (the port closed, or someone else took the line).
    void cancel();
    bool watching() const { return !pending_.empty(); }

private:
    struct Pending {
        std::uint32_t writtenAt;        // tick count
        std::uint64_t receivedAtWrite;  // the port's byte count then
    };
    void deadline();
    void armForOldest();

    const serial::cComm& oComm_;
    Clock& clock_;
    MonitorSink& monitor_;
    std::unique_ptr<Timer> timer_;
    Connection tick_;
    std::deque<Pending> pending_; // oldest first
};

} // namespace velt::windowrequests
