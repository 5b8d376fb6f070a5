#include "cAutoComm.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace velt::autofind {
namespace {

constexpr std::string_view kBaudListText = "300,600,1200,2400,4800,9600,19200,38400,56000,57600,115200";

std::vector<std::int32_t> parseBaudList(std::string_view text)
{
    std::vector<std::int32_t> out;
    for (;;) {
        const auto comma = text.find(',');
        const auto piece = text.substr(0, comma);
        std::int32_t value = 0;
        std::from_chars(piece.data(), piece.data() + piece.size(), value);
        out.push_back(value);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

} // namespace

std::int32_t ReplyWaitMs(std::size_t frameBytes, std::int32_t rate)
{
    if (rate <= 0) return cAutoComm::kMinReplyWaitMs;
    // 10 bits a byte, 4.5 times over, in ms: 45000 * bytes / rate, exactly.
    const auto num = static_cast<std::int64_t>(45000) * static_cast<std::int64_t>(frameBytes);
    std::int64_t q = num / rate;
    const std::int64_t twiceRest = 2 * (num % rate);
    if (twiceRest > rate || (twiceRest == rate && (q & 1))) ++q;
    q = std::clamp<std::int64_t>(q, cAutoComm::kMinReplyWaitMs, std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(q);
}

std::shared_ptr<cAutoComm> cAutoComm::create(Clock& clock)
{
    return std::make_shared<cAutoComm>(Token{}, clock);
}

cAutoComm::cAutoComm(Token, Clock& clock) : clock_(clock), BaudList_(parseBaudList(kBaudListText)) {}

std::int32_t cAutoComm::Baudrate() const
{
    if (BaudIndex_ < 0 || static_cast<std::size_t>(BaudIndex_) >= BaudList_.size()) return 0;
    return BaudList_[static_cast<std::size_t>(BaudIndex_)];
}

void cAutoComm::InitComm(serial::cComm& oFrmComm, Timer& oFrmTimer, const protocol::Bytes& arrSendBuff)
{
    oFrmComm.CloseComm();
    oFrmTimer.stop();
    oFrmTimer.setInterval(kFirstStepMs);
    oComm_ = &oFrmComm;
    oTimer_ = &oFrmTimer;
    // The owner subscribed to the timer before us, so its handler (which
    // stops the timer) runs first and ours may start it again.
    onComm_ = oFrmComm.OnComm.subscribe([this] { oComm_OnComm(); });
    onTick_ = oFrmTimer.Tick.subscribe([this] { oTimer_Tick(); });
    ProbeFrame_ = arrSendBuff;
    DetectState_ = DetectStep::Idle;
    port_ = 0;
    BaudIndex_ = -1;
    scanning_ = false;
}

void cAutoComm::StartAutoDetect()
{
    if (!oTimer_) return;
    DetectState_ = DetectStep::NextProbe;
    port_ = 0;
    BaudIndex_ = -1;
    scanning_ = true;
    oTimer_->start();
}

bool cAutoComm::CheckCRC(const protocol::Bytes& Data, std::int32_t Nums)
{
    return protocol::CheckFrame(Data, Nums);
}

void cAutoComm::GetCRC(const protocol::Bytes& Data, std::int32_t Nums, std::uint8_t& crcL, std::uint8_t& crcH)
{
    protocol::ModbusCRC(Data, Nums, crcL, crcH);
}

std::string cAutoComm::GetHEXString(const protocol::Bytes& bData)
{
    return protocol::BytesToHex(bData);
}

std::optional<protocol::Bytes> cAutoComm::GetByteArrForHexString(std::string_view inHexString, std::string_view Delimiter)
{
    return protocol::HexToBytes(inHexString, Delimiter);
}

void cAutoComm::restartTimer(int ms)
{
    oTimer_->stop();
    oTimer_->setInterval(ms);
    oTimer_->start();
}

void cAutoComm::rearm()
{
    restartTimer(kNextStepMs);
    DetectState_ = DetectStep::NextProbe;
}

void cAutoComm::finishScan()
{
    scanning_ = false;
    AllOK();
}

// A report outside a scan (before StartAutoDetect, after AllOK) is not a
// reply to any probe of ours and must not raise a second AllOK.
void cAutoComm::oComm_OnComm()
{
    if (!scanning_) return;
    restartTimer(kSettleMs);
    DetectState_ = DetectStep::ReplySettling;
}

void cAutoComm::oTimer_Tick()
{
    if (!scanning_) return;
    const Self self = shared_from_this();
    oTimer_->stop();
    switch (DetectState_) {
    case DetectStep::NextProbe: stepNextProbe(self); break;
    case DetectStep::AwaitingReply: stepWaitOver(); break;
    case DetectStep::ReplySettling: stepReply(self); break;
    case DetectStep::Idle: break;
    }
}

void cAutoComm::stepNextProbe(const Self& self)
{
    const auto last = static_cast<std::int32_t>(BaudList_.size()) - 1;
    const bool oneProbe = oneProbe_ && port_ > 0 && oneProbe_(port_);
    if (BaudIndex_ == last || port_ == 0 || (oneProbe && BaudIndex_ >= 0)) {
        BaudIndex_ = -1;
        if (++port_ > kLastPort) {
            finishScan();
            return;
        }
    }
    ++BaudIndex_;
    if (BaudIndex_ == 0 && oneProbe_ && oneProbe_(port_)) {
        const auto at = std::find(BaudList_.begin(), BaudList_.end(), 9600);
        if (at != BaudList_.end()) BaudIndex_ = static_cast<std::int32_t>(at - BaudList_.begin());
    }
    StartDetect(port_, Baudrate());
    if (released(self)) return;

    oComm_->CloseComm();
    clock_.runPendingEvents();
    if (released(self)) return;
    const std::int32_t code = oComm_->OpenComm(port_, Baudrate(), 0, 0);
    if (oComm_->PortOpen()) {
        oComm_->SendData(ProbeFrame_);
        clock_.runPendingEvents();
        if (released(self)) return;
        // Supersedes a report that came during the two event passes; its
        // bytes stay gathered and join the next reply taken.
        DetectState_ = DetectStep::AwaitingReply;
        restartTimer(ReplyWaitMs(ProbeFrame_.size(), Baudrate()));
        return;
    }

    EndDetect(port_, Baudrate(), false);
    if (released(self)) return;
    // A rate the port object has no setting for says nothing about the
    // port: try its next rate. A port that does not open skips the rest.
    if (code != serial::cComm::BaudNotSupported) BaudIndex_ = last;
    rearm();
}

void cAutoComm::stepWaitOver()
{
    // The port object reports a burst only after 100 quiet ms, longer than
    // the wait at 2400 baud and up: bytes already gathered are this probe's
    // reply, not yet reported. Keep the port open and settle as on a report,
    // so the reply is credited to this rate, not to the next one.
    if (oComm_->DataLen() > 0) {
        restartTimer(kSettleMs);
        DetectState_ = DetectStep::ReplySettling;
        return;
    }
    oComm_->CloseComm();
    rearm();
    EndDetect(port_, Baudrate(), false);
}

void cAutoComm::stepReply(const Self& self)
{
    RecvBuffer_ = oComm_->GetData();
    ContinueScan_ = false;
    oComm_->CloseComm();
    RecvData(RecvBuffer_, ContinueScan_);
    if (released(self)) return;
    EndDetect(port_, Baudrate(), true);
    if (released(self)) return;
    if (!ContinueScan_) {
        finishScan();
        return;
    }
    rearm();
}

} // namespace velt::autofind
