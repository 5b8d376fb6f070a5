#pragma once
// A port of the engine's own, for programs without a window: opened and
// configured by a port object exactly as the window opens its port (same
// return codes), then lent to the engine for as long as it is open.

#include "base/Clock.h"
#include "engine/LineTiming.h"
#include "engine/SerialLine.h"
#include "serial/SerialLibrary.h"
#include "serial/cComm.h"

#include <memory>
#include <optional>

namespace velt::engine {

class OwnPort {
public:
    OwnPort(serial::SerialLibrary& library, Clock& clock);
    ~OwnPort();
    OwnPort(const OwnPort&) = delete;
    OwnPort& operator=(const OwnPort&) = delete;

    // cComm::OpenComm's codes: 0 open, 1 failed, 2 already open, 3 rate not supported.
    std::int32_t open(int port, int baud, Parity parity, int stopBits);
    void close();
    bool isOpen() const { return comm_.PortOpen(); }

    // Valid while open.
    Line& line() { return *line_; }
    // The frame silence of the open line.
    std::uint32_t silenceMicros() const { return silence_; }
    const serial::cComm& comm() const { return comm_; }

private:
    serial::SerialLibrary& library_;
    std::unique_ptr<Timer> pollTimer_; // outlives the port object that switches it
    serial::cComm comm_;
    std::optional<SerialLine> line_;
    std::uint32_t silence_ = 0;
};

} // namespace velt::engine
