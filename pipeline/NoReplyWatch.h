#pragma once
// Says so in the monitor when a request of the window gets no reply: when
// not a byte has come in kWaitMs after the request was written (its write
// has ended when SendCommand returns, so slow rates are not cut short).
// It only watches: the field stays as the button left it, no box is shown,
// and a reply that comes later goes through the pipeline as any other.
// Auto-find's probes never pass through here.

#include "base/Clock.h"
#include "base/Event.h"
#include "pipeline/MonitorSink.h"
#include "serial/cComm.h"

#include <cstdint>
#include <memory>

namespace velt {

inline constexpr char kNoReplyLine[] = "无应答 (1000 ms)";

class NoReplyWatch {
public:
    static constexpr int kWaitMs = 1000;

    NoReplyWatch(const cComm& oComm, Clock& clock, MonitorSink& monitor);

    // A request has just been written; a later one replaces it.
    void requestWritten();
    // Forget the request (the port closed, or someone else took the line).
    void cancel();
    bool watching() const { return timer_->enabled(); }

private:
    void deadline();

    const cComm& oComm_;
    MonitorSink& monitor_;
    std::unique_ptr<Timer> timer_;
    Connection tick_;
    std::uint64_t receivedAtWrite_ = 0;
};

} // namespace velt
