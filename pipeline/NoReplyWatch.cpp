#include "NoReplyWatch.h"

namespace velt {

NoReplyWatch::NoReplyWatch(const cComm& oComm, Clock& clock, MonitorSink& monitor)
    : oComm_(oComm), monitor_(monitor), timer_(clock.createTimer())
{
    timer_->setInterval(kWaitMs);
    tick_ = timer_->Tick.subscribe([this] { deadline(); });
}

void NoReplyWatch::requestWritten()
{
    receivedAtWrite_ = oComm_.ReceivedTotal();
    timer_->stop();
    timer_->start();
}

void NoReplyWatch::cancel()
{
    timer_->stop();
}

void NoReplyWatch::deadline()
{
    timer_->stop();
    // A closed port cannot answer; that is said where it was closed.
    if (!oComm_.PortOpen()) return;
    if (oComm_.ReceivedTotal() == receivedAtWrite_) monitor_.AppendMonitor(kNoReplyLine);
}

} // namespace velt
