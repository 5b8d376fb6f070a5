/*
 * Frames and sends command texts, and turns each burst the port reports into one handled reply:
 * every report restarts Timer1, so HandleResponse runs only after a quiet interval. While
 * PendingRequest is kAutoFindOwnsPort, both the restart and the handling are skipped.
 */
#include "RequestPipeline.h"

#include "protocol/ModbusException.h"

namespace velt::windowrequests {

RequestPipeline::RequestPipeline(serial::cComm& oComm, Timer& Timer1, MonitorSink& monitor, MessageSink& messages)
    : oComm_(oComm), Timer1_(Timer1), monitor_(monitor), messages_(messages)
{
    onComm_ = oComm_.OnComm.subscribe([this] { oComm_OnComm(); });
    onTick_ = Timer1_.Tick.subscribe([this] { Timer1_Tick(); });
}

RequestPipeline::SendResult RequestPipeline::SendCommand(std::string_view text)
{
    const auto frame = protocol::MakeFrame(text);
    // Malformed text is refused before the port check, with no message.
    if (!frame) return SendResult::Malformed;
    if (!oComm_.PortOpen()) {
        messages_.showMessage("串口未打开!", MessageIcon::Information, "");
        return SendResult::PortClosed;
    }
    oComm_.SendData(*frame);
    if (AllowMonitor) monitor_.AppendMonitor("发送: \r\n" + protocol::BytesToHex(*frame));
    return SendResult::Sent;
}

void RequestPipeline::oComm_OnComm()
{
    if (PendingRequest == kAutoFindOwnsPort) return;
    // Stopping first makes start run the full interval again, so each report postpones handling.
    Timer1_.stop();
    Timer1_.start();
}

void RequestPipeline::Timer1_Tick()
{
    Timer1_.stop();
    if (PendingRequest != kAutoFindOwnsPort) HandleResponse();
}

void RequestPipeline::HandleResponse()
{
    if (PendingRequest == kAutoFindOwnsPort) return;
    RxFrame = oComm_.GetData();
    if (RxFrame.size() < 2) return;
    if (!protocol::CheckFrame(RxFrame, static_cast<int>(RxFrame.size()))) return;

    const auto exception = protocol::describeExceptionReply(RxFrame);
    // An exception reply bypasses the decoder and is only described in the monitor, when
    // monitoring is on.
    if (!exception && decoder_) decoder_(PendingRequest, RxFrame);
    if (AllowMonitor) {
        monitor_.AppendMonitor("接收: \r\n" + protocol::BytesToHex(RxFrame));
        if (exception) monitor_.AppendMonitor(*exception);
    }
}

} // namespace velt::windowrequests
