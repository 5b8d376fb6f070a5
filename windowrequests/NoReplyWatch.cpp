/*
 * Queues each written request with its tick and the port's byte total, and keeps one timer aimed
 * at the oldest entry's deadline. Each firing pops every due entry and reports it only if the port
 * is open and no byte has arrived since its write, then re-aims the timer.
 */
#include "NoReplyWatch.h"

namespace velt::windowrequests {

NoReplyWatch::NoReplyWatch(const serial::cComm& oComm, Clock& clock, MonitorSink& monitor)
    : oComm_(oComm), clock_(clock), monitor_(monitor), timer_(clock.createTimer())
{
    tick_ = timer_->Tick.subscribe([this] { deadline(); });
}

void NoReplyWatch::requestWritten()
{
    pending_.push_back({clock_.GetTickCount(), oComm_.ReceivedTotal()});
    // Later entries wait behind the timer that is already running for the front one.
    if (pending_.size() == 1) armForOldest();
}

void NoReplyWatch::cancel()
{
    pending_.clear();
    timer_->stop();
}

// One timer, set for the oldest request's second.
void NoReplyWatch::armForOldest()
{
    timer_->stop();
    if (pending_.empty()) return;
    const std::uint32_t waited = clock_.GetTickCount() - pending_.front().writtenAt;
    // If it was written at 200 and now is 950, 750 ms are left; an overdue entry gets 1 ms.
    timer_->setInterval(waited >= std::uint32_t(kWaitMs) ? 1 : kWaitMs - static_cast<int>(waited));
    timer_->start();
}

void NoReplyWatch::deadline()
{
    const std::uint32_t now = clock_.GetTickCount();
    while (!pending_.empty() && now - pending_.front().writtenAt >= std::uint32_t(kWaitMs)) {
        const Pending due = pending_.front();
        pending_.pop_front();
        // A closed port cannot answer; that is said where it was closed.
        if (oComm_.PortOpen() && oComm_.ReceivedTotal() == due.receivedAtWrite) monitor_.AppendMonitor(kNoReplyLine);
    }
    armForOldest();
}

} // namespace velt::windowrequests
