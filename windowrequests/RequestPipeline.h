#pragma once
// The path of every request of the main window: a button sets
// PendingRequest and hands a command text to SendCommand, which frames,
// sends and logs it. The port object reports a completed burst (OnComm);
// Timer1 lets it settle one interval, then HandleResponse takes the bytes,
// drops a short or bad-CRC reply, decodes it by PendingRequest and logs it.

#include "base/Clock.h"
#include "base/Event.h"
#include "base/MessageSink.h"
#include "protocol/FrameCodec.h"
#include "protocol/ModuleSchema.h"
#include "base/MonitorSink.h"
#include "serial/cComm.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace velt::windowrequests {

class RequestPipeline {
public:
    static constexpr std::int32_t kAutoFindOwnsPort = code(protocol::RequestKind::AutoFindOwnsPort);
    static constexpr int kSettleMs = 300;

    enum class SendResult { Sent, PortClosed, Malformed };
    // Shows a checked, non-exception reply in the window by request kind.
    using Decoder = std::function<void(std::int32_t kind, const protocol::Bytes& reply)>;

    // Subscribes to oComm's reports and Timer1's ticks, in that order, so
    // that later subscribers to Timer1 (the auto-detector) run after it.
    RequestPipeline(serial::cComm& oComm, Timer& Timer1, MonitorSink& monitor, MessageSink& messages);

    SendResult SendCommand(std::string_view text);
    void HandleResponse();
    void setDecoder(Decoder decoder) { decoder_ = std::move(decoder); }

    std::int32_t PendingRequest = 0;
    bool AllowMonitor = false;
    protocol::Bytes RxFrame;

private:
    void oComm_OnComm();
    void Timer1_Tick();

    serial::cComm& oComm_;
    Timer& Timer1_;
    MonitorSink& monitor_;
    MessageSink& messages_;
    Decoder decoder_;
    Connection onComm_;
    Connection onTick_;
};

} // namespace velt::windowrequests
