/*
 * Drives one port through the serial library. OpenComm turns the caller's settings into codes,
 * opens the port and configures it through the sio routines. InitObject hands the owner's timer to
 * PollComm, which moves arrived bytes into the accumulation and raises OnComm once a burst has
 * gone quiet; GetData drains the accumulation. The timer runs only while an open has succeeded.
 * SendData widens the write timeout for each frame and then puts the old one back.
 */
#include "cComm.h"

#include "serial/LineTables.h"
#include "serial/PortMap.h"

#include <algorithm>
#include <cmath>

namespace velt::serial {
namespace {

// Bit time in ms; a rate the library cannot give counts as 1 ms per bit at
// most, so a bad reading never divides by zero.
double bitTimeMs(long baud)
{
    return baud > 0 ? 1000.0 / static_cast<double>(baud) : 1.0;
}

// Nearest integer, halves to the even neighbour.
long roundHalfEven(double v)
{
    return std::lrint(v);
}

} // namespace

cComm::cComm(SerialLibrary& library, const Clock& clock) : lib_(library), clock_(clock)
{
    // Runs once per object, before OpenComm or ReopenComm can look up a rate.
    InitLineTables();
}

cComm::~cComm()
{
    // The timer is stopped and its tick dropped before the close, so no PollComm can run while the
    // object is being torn down.
    setTimerEnabled(false);
    timerTick_.disconnect();
    CloseComm();
}

void cComm::InitObject(Timer& oFrmTimer)
{
    oFrmTimer.setEnabled(false);
    oFrmTimer.setInterval(kPollIntervalMs);
    oTimer_ = &oFrmTimer;
    // The subscription is kept so the destructor can cut it; the timer stays off until an open
    // succeeds.
    timerTick_ = oFrmTimer.Tick.subscribe([this] { PollComm(); });
}

void cComm::setTimerEnabled(bool on)
{
    if (oTimer_) oTimer_->setEnabled(on);
}

std::int32_t cComm::GetComPortList(std::vector<std::int32_t>& outComPortList)
{
    outComPortList.assign(kMaxPorts, 0);
    std::int32_t count = 0;
    for (int n = 1; n <= kMaxPorts; ++n) {
        // Each number is probed by an open and then a close, and the close is sent even when the
        // open failed; numbers that opened fill the list from the front.
        if (lib_.sio_open(n) == 0) outComPortList[static_cast<std::size_t>(count++)] = n;
        lib_.sio_close(n);
    }
    return count;
}

std::int32_t cComm::OpenComm(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit, std::int32_t Parity)
{
    // An open port is never reopened here; ReopenComm closes it first.
    if (portOpen_) return AlreadyOpen;
    PortNo_ = ComPort;
    BaudCode_ = static_cast<std::int16_t>(LookupBaudCode(Baudrate));
    // Values other than those listed leave the previous code in place; for example, Parity 3 keeps
    // the parity of the last open.
    if (StopBit == 0) StopBitsCode_ = 0;
    else if (StopBit == 1) StopBitsCode_ = 4;
    if (Parity == 0) ParityCode_ = 0;
    else if (Parity == 1) ParityCode_ = 8;
    else if (Parity == 2) ParityCode_ = 24;
    // The codes are stored before this check, so a refused rate still changes PortNo_ and the stop
    // and parity codes.
    if (BaudCode_ == -1) return BaudNotSupported;

    setTimerEnabled(false);
    // The close is sent on either failure; the port stays marked closed and the timer stays off.
    if (lib_.sio_open(PortNo_) != 0 || !ConfigurePort()) {
        lib_.sio_close(PortNo_);
        return OpenFailed;
    }
    portOpen_ = true;
    setTimerEnabled(true);
    return OpenOk;
}

bool cComm::ConfigurePort()
{
    // The mode is the OR of parity, data and stop codes; the defaults give 0|3|0 = 3 (8 data bits,
    // one stop bit, no parity), and even parity with two stop bits gives 24|3|4 = 31.
    if (lib_.sio_ioctl(PortNo_, BaudCode_, ParityCode_ | DataBitsCode_ | StopBitsCode_) != 0) return false;
    const int flow = (HardwareFlow_ == 1 ? 3 : 0) | (SoftwareFlow_ == 1 ? 12 : 0);
    if (lib_.sio_flowctrl(PortNo_, flow) != 0) return false;
    if (lib_.sio_DTR(PortNo_, DtrState_) != 0) return false;
    // With RTS/CTS on, RTS is left to the flow control.
    if (HardwareFlow_ == 0 && lib_.sio_RTS(PortNo_, RtsState_) != 0) return false;

    // Three bit times, at least 100 ms: at 9600 bit/s the bit time of 0.104 ms rounds to 0,
    // becomes 1, then 3, then 100; at 10 bit/s it gives 300.
    long d = roundHalfEven(bitTimeMs(lib_.sio_getbaud(PortNo_)));
    d = std::max(d, 1L) * 3;
    d = std::max(d, 100L);
    lib_.sio_SetWriteTimeouts(PortNo_, static_cast<std::uint32_t>(d));
    return true;
}

std::int32_t cComm::ReopenComm(std::int32_t Baudrate, std::int32_t StopBit, std::int32_t Parity)
{
    if (LookupBaudCode(Baudrate) == -1) return BaudNotSupported;
    CloseComm();
    return OpenComm(PortNo_, Baudrate, StopBit, Parity);
}

void cComm::CloseComm()
{
    // Sends the close for the last port number even when nothing is open.
    lib_.sio_close(PortNo_);
    portOpen_ = false;
}

void cComm::SendData(const std::vector<std::uint8_t>& arrData)
{
    if (!arrData.empty()) {
        std::uint32_t saved = 0;
        lib_.sio_GetWriteTimeouts(PortNo_, saved);
        const double t = std::max(bitTimeMs(lib_.sio_getbaud(PortNo_)), 1.0);
        // The budget is 512 bit times, at least 512 ms: at 300 bit/s, 3.33 ms × 512 rounds to
        // 1707.
        lib_.sio_SetWriteTimeouts(PortNo_, static_cast<std::uint32_t>(roundHalfEven(t * 256 * 2)));
        lib_.sio_write(PortNo_, arrData.data(), static_cast<int>(arrData.size()));
        lib_.sio_SetWriteTimeouts(PortNo_, saved);
    }
    // Raised for an empty frame too, and whatever the write returned.
    OnSend(arrData);
}

void cComm::PollComm()
{
    // While standing aside n is 0, yet the quiet-gap check below still runs.
    const int n = standAside_ ? 0 : lib_.sio_read(PortNo_, arrReadBuff_.data(), kReadBuffSize);
    // The portOpen_ test keeps a second loss report from following the first.
    if (n == SerialLibrary::kDeviceLost && portOpen_) {
        // Polling a vanished device would fail every tick and every write
        // would go nowhere: close it and say so once.
        CloseComm();
        OnPortLost();
    }
    if (n > 0) {
        receivedTotal_ += static_cast<std::uint64_t>(n);
        // A full accumulation keeps what it has; the surplus of this poll is dropped.
        const int take = std::min({n, kReadBuffSize, kRecvBuffSize - byteCount_});
        std::copy_n(arrReadBuff_.begin(), take, arrRecvBuff_.begin() + byteCount_);
        byteCount_ += take;
        BurstReported_ = false;
        LastRecvTick_ = clock_.GetTickCount();
    }
    if (BurstReported_) return;
    // Unsigned difference: right across the counter's wrap.
    const std::uint32_t elapsed = clock_.GetTickCount() - LastRecvTick_;
    // With the last bytes at tick 1000 and a gap of 100, a poll at 1100 waits and a poll at 1150
    // raises OnComm.
    if (elapsed > static_cast<std::uint32_t>(QuietGap_)) {
        BurstReported_ = true;
        OnComm();
    }
}

std::vector<std::uint8_t> cComm::GetData()
{
    // k + 1 elements: a count of 5 gives 5, a count of 0 gives 1.
    const std::int32_t k = std::max(byteCount_ - 1, 0);
    std::vector<std::uint8_t> result(arrRecvBuff_.begin(), arrRecvBuff_.begin() + k + 1);
    byteCount_ = 0;
    return result;
}

} // namespace velt::serial
