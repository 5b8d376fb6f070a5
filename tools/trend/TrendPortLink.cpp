#include "TrendPortLink.h"

#include "engine/Request.h"
#include "protocol/FrameCodec.h"

namespace velt {

RegisterReply trendReply(const engine::Outcome& outcome)
{
    if (outcome.ok()) return RegisterReply{ReadOutcome::Ok, outcome.registers(), 0};
    using engine::ErrorKind;
    switch (outcome.failure->kind) {
    case ErrorKind::Timeout: return {ReadOutcome::NoReply, {}, 0};
    case ErrorKind::Exception: return {ReadOutcome::Exception, {}, outcome.failure->exceptionCode};
    case ErrorKind::BadCrc:
    case ErrorKind::WrongAddress:
    case ErrorKind::WrongFunction:
    case ErrorKind::WrongLength: return {ReadOutcome::BadReply, {}, 0};
    case ErrorKind::PortLost:
    case ErrorKind::PortClosed:
    case ErrorKind::Cancelled: return {ReadOutcome::PortLost, {}, 0};
    }
    return {ReadOutcome::NoReply, {}, 0};
}

TrendPortLink::TrendPortLink(Clock& clock, SerialLibrary& library, cComm& comm, std::function<std::uint8_t()> station,
                             MonitorSink& monitor)
    : clock_(clock),
      library_(library),
      comm_(comm),
      station_(std::move(station)),
      monitor_(monitor),
      releaseLater_(clock.createTimer()),
      self_(std::make_shared<TrendPortLink*>(this))
{
    releaseLater_->setInterval(1);
    releaseTick_ = releaseLater_->Tick.subscribe([this] {
        releaseLater_->stop();
        release();
    });
}

TrendPortLink::~TrendPortLink()
{
    *self_ = nullptr;
    release();
}

ReadRegisters TrendPortLink::reader()
{
    std::weak_ptr<TrendPortLink*> weak = self_;
    return [weak](std::uint16_t first, std::uint16_t count, ReplyHandler done) {
        auto self = weak.lock();
        if (self && *self) (*self)->read(first, count, std::move(done));
        else done(RegisterReply{ReadOutcome::PortLost, {}, 0});
    };
}

void TrendPortLink::borrow()
{
    line_ = std::make_unique<engine::SerialLine>(library_, comm_);
    engine::Settings settings;
    // The window's parity and stop bits are not ours to know: the longest
    // character (parity and two stop bits) keeps the silence long enough.
    settings.silenceMicros = engine::silenceOf(library_, comm_, engine::Parity::Even, 2);
    engine_ = std::make_unique<engine::TransactionEngine>(clock_, *line_, settings);
    sent_ = engine_->FrameSent.subscribe([this](const Bytes& frame) {
        if (logFrames_()) monitor_.AppendMonitor("发送: \r\n" + BytesToHex(frame));
    });
    received_ = engine_->ReplyReceived.subscribe([this](const Bytes& frame) {
        if (logFrames_() && !frame.empty()) monitor_.AppendMonitor("接收: \r\n" + BytesToHex(frame));
    });
}

void TrendPortLink::release()
{
    // Not while the engine still owes a callback: it ends it first, and
    // the port goes back just after.
    if (!engine_) return;
    if (inFlight_ > 0) {
        releasePending_ = true;
        engine_->cancelAll();
        return;
    }
    releasePending_ = false;
    sent_.disconnect();
    received_.disconnect();
    engine_.reset();
    line_.reset();
}

void TrendPortLink::read(std::uint16_t first, std::uint16_t count, ReplyHandler done)
{
    if (!comm_.PortOpen()) {
        if (inFlight_ == 0) release();
        done(RegisterReply{ReadOutcome::PortLost, {}, 0});
        return;
    }
    if (!engine_) borrow();
    auto request = engine::readRegisters(station_(), engine::kReadHolding, first, count);
    if (!request) {
        done(RegisterReply{ReadOutcome::BadReply, {}, 0});
        return;
    }
    ++inFlight_;
    std::weak_ptr<TrendPortLink*> weak = self_;
    engine_->submit(*request, [weak, done = std::move(done)](const engine::Outcome& outcome) {
        auto self = weak.lock();
        if (self && *self) --(*self)->inFlight_;
        done(trendReply(outcome));
        self = weak.lock();
        if (self && *self && (*self)->releasePending_ && (*self)->inFlight_ == 0) (*self)->releaseLater_->start();
    });
}

} // namespace velt
