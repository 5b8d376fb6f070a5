#pragma once
// The auto-detector: walks COM1 to COM16 and, on each, a list of baud rates;
// at each rate it opens the port object, sends the probe and waits for a
// reply report or a wait computed from the rate, then closes the port. It
// is driven only by the ticks of a one-shot timer it borrows from its owner
// and by the port object's OnComm; it reports through four events.
//
// It is always held by a shared_ptr (create()). While one of its handlers
// runs it holds itself, so the owner may drop it from inside any of its
// events (typically AllOK): it then finishes the running handler without
// touching the port or the timer again, and dies when the handler returns,
// which ends its subscriptions.

#include "base/Clock.h"
#include "base/Event.h"
#include "protocol/FrameCodec.h"
#include "serial/cComm.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velt::autofind {

// The reply wait for a frame of frameBytes bytes at rate baud: 4.5 times
// the frame's time on the line at ten bits a byte, in whole ms rounded half
// to even, and never under 100 ms.
std::int32_t ReplyWaitMs(std::size_t frameBytes, std::int32_t rate);

class cAutoComm : public std::enable_shared_from_this<cAutoComm> {
    struct Token {};

public:
    // What the next timer tick does.
    enum class DetectStep : std::int32_t {
        Idle = 0,          // before the scan starts
        NextProbe = 1,     // probe the next rate or port
        AwaitingReply = 2, // the reply wait ran out
        ReplySettling = 3, // a reply was reported and has settled
    };

    static constexpr int kLastPort = 16;
    static constexpr int kFirstStepMs = 300;
    static constexpr int kSettleMs = 300;
    static constexpr int kNextStepMs = 10;
    static constexpr std::int32_t kMinReplyWaitMs = 100;

    // The clock supplies "run pending window events once".
    static std::shared_ptr<cAutoComm> create(Clock& clock);
    cAutoComm(Token, Clock& clock);
    cAutoComm(const cAutoComm&) = delete;
    cAutoComm& operator=(const cAutoComm&) = delete;

    void InitComm(serial::cComm& oFrmComm, Timer& oFrmTimer, const protocol::Bytes& arrSendBuff);
    void StartAutoDetect();

    // The frame codec's routines, for callers that hold a detector.
    static bool CheckCRC(const protocol::Bytes& Data, std::int32_t Nums);
    static void GetCRC(const protocol::Bytes& Data, std::int32_t Nums, std::uint8_t& crcL, std::uint8_t& crcH);
    static std::string GetHEXString(const protocol::Bytes& bData);
    static std::optional<protocol::Bytes> GetByteArrForHexString(std::string_view inHexString, std::string_view Delimiter);

    // 0 before the first step, 1 to 16 while scanning, 17 once the ports ran out.
    std::int32_t ComPort() const { return port_; }
    // The rate being probed; 0 while there is none (before a port's first rate).
    std::int32_t Baudrate() const;
    DetectStep DetectState() const { return DetectState_; }
    std::int32_t BaudIndex() const { return BaudIndex_; }
    const std::vector<std::int32_t>& BaudList() const { return BaudList_; }
    // Ports where the rate means nothing (a network line): probed once, at
    // 9600, instead of at every rate of the list.
    void setOneProbePorts(std::function<bool(std::int32_t port)> oneProbe) { oneProbe_ = std::move(oneProbe); }

    Event<const protocol::Bytes&, bool&> RecvData;
    Event<std::int32_t, std::int32_t> StartDetect;
    Event<std::int32_t, std::int32_t, bool> EndDetect;
    Event<> AllOK;

private:
    using Self = std::shared_ptr<cAutoComm>;

    void oComm_OnComm();
    void oTimer_Tick();
    void stepNextProbe(const Self& self);
    void stepWaitOver();
    void stepReply(const Self& self);
    void restartTimer(int ms);
    void rearm();
    void finishScan();
    // True once the owner has let go of this detector.
    static bool released(const Self& self) { return self.use_count() <= 1; }

    Clock& clock_;
    serial::cComm* oComm_ = nullptr;
    Timer* oTimer_ = nullptr;
    std::vector<std::int32_t> BaudList_;
    std::function<bool(std::int32_t)> oneProbe_;
    std::int32_t BaudIndex_ = -1;
    std::int32_t port_ = 0;
    DetectStep DetectState_ = DetectStep::Idle;
    bool scanning_ = false; // from StartAutoDetect to AllOK
    protocol::Bytes ProbeFrame_;
    protocol::Bytes RecvBuffer_;
    bool ContinueScan_ = false;
    Connection onComm_;
    Connection onTick_;
};

} // namespace velt::autofind
