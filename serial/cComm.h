#pragma once
// The port object: opens and configures one port through the serial
// library, writes frames, and receives by polling. A poll timer supplied by
// the owner ticks every 50 ms; each tick moves what has arrived into the
// accumulation, and once the line has been quiet for more than QuietGap ms
// after the last bytes, OnComm is raised, once per burst. It never shows a
// message: it reports through return codes, Booleans and events.

#include "base/Clock.h"
#include "base/Event.h"
#include "serial/SerialLibrary.h"

#include <array>
#include <cstdint>
#include <vector>

namespace velt::serial {

class cComm {
public:
    // OpenComm's return codes.
    enum : std::int32_t { OpenOk = 0, OpenFailed = 1, AlreadyOpen = 2, BaudNotSupported = 3 };
    static constexpr int kReadBuffSize = 1024;
    static constexpr int kRecvBuffSize = 20480;
    static constexpr int kPollIntervalMs = 50;

    cComm(SerialLibrary& library, const Clock& clock);
    ~cComm();
    cComm(const cComm&) = delete;
    cComm& operator=(const cComm&) = delete;

    // Takes the owner's timer as the poll timer: stops it and sets 50 ms.
    void InitObject(Timer& oFrmTimer);
    // Numbers of the ports 1 to 100 that open; the list always has 100
    // elements, zero past the returned count.
    std::int32_t GetComPortList(std::vector<std::int32_t>& outComPortList);
    // StopBit: 0 one, 1 two. Parity: 0 none, 1 odd, 2 even.
    std::int32_t OpenComm(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit, std::int32_t Parity);
    void CloseComm();
    // The same port again at other line settings, at once: closed and
    // opened (OpenComm's codes). A rate the tables lack leaves it as it was.
    std::int32_t ReopenComm(std::int32_t Baudrate, std::int32_t StopBit, std::int32_t Parity);
    void SendData(const std::vector<std::uint8_t>& arrData);
    // The accumulated bytes, emptying the accumulation. With nothing
    // accumulated: one element, the first cell of the accumulation.
    std::vector<std::uint8_t> GetData();
    std::int32_t DataLen() const { return byteCount_; }
    bool PortOpen() const { return portOpen_; }
    std::int32_t PortNo() const { return PortNo_; }
    // Parity, data and stop bits of the open port, as sio_ioctl took them.
    std::int32_t LineMode() const { return ParityCode_ | DataBitsCode_ | StopBitsCode_; }
    // Bytes taken from the port since the object was made, kept or not; it
    // only grows, so a watcher can tell whether anything came since a send.
    std::uint64_t ReceivedTotal() const { return receivedTotal_; }
    // While standing aside, polls leave the port's input to another reader
    // (the transaction engine, which borrows the open port); the poll timer,
    // the accumulation and the burst reporting go on exactly as before.
    void SetStandAside(bool on) { standAside_ = on; }
    bool StandingAside() const { return standAside_; }

    Event<> OnComm;
    Event<const std::vector<std::uint8_t>&> OnSend;
    // The device behind the open port went away; the port has been closed.
    // Raised once per loss.
    Event<> OnPortLost;

private:
    bool ConfigurePort();
    void PollComm();
    void setTimerEnabled(bool on);

    SerialLibrary& lib_;
    const Clock& clock_;

    std::int32_t PortNo_ = 1;
    std::int16_t BaudCode_ = 12;
    std::int16_t ParityCode_ = 0;
    std::int16_t DataBitsCode_ = 3;
    std::int16_t StopBitsCode_ = 0;
    std::int16_t HardwareFlow_ = 0;
    std::int16_t SoftwareFlow_ = 0;
    std::int16_t DtrState_ = 1;
    std::int16_t RtsState_ = 1;
    bool portOpen_ = false;
    std::int32_t byteCount_ = 0;
    std::uint64_t receivedTotal_ = 0;
    std::array<std::uint8_t, kReadBuffSize> arrReadBuff_{};
    std::array<std::uint8_t, kRecvBuffSize> arrRecvBuff_{};
    std::uint32_t LastRecvTick_ = 0;
    bool BurstReported_ = true;
    bool standAside_ = false;
    std::int32_t QuietGap_ = 100;
    Timer* oTimer_ = nullptr;
    Connection timerTick_;
};

} // namespace velt::serial
