#pragma once
// One open port of one kind (a serial device, a network line) behind the
// serial routines. The library chooses the kind once, when the port opens
// (openLineDriver), and from then on reaches the port only through this:
// another kind of line is one more driver beside these.

#include "base/Result.h"
#include "protocol/NetworkLine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velt::serial {

// Why a port failed, for the operator: the system's words, and for a
// refused open whether a permission was missing or who holds the device.
struct PortFault {
    std::string text;
    bool permissionDenied = false;
    // Held by another program: its process id, 0 when unknown.
    std::optional<std::int64_t> holder;
};

class LineDriver {
public:
    virtual ~LineDriver() = default;

    // Rate in bit/s; mode as sio_ioctl takes it. False when the device
    // refused a setting (failure() says why).
    virtual bool setLine(std::int32_t rate, int mode) = 0;
    // mode as sio_flowctrl takes it.
    virtual bool setFlow(int mode) = 0;
    virtual bool setDtr(bool on) = 0;
    virtual bool setRts(bool on) = 0;
    // The rate in bit/s the line runs at (or was given).
    virtual long baud() const = 0;
    // As sio_read: the count, 0 for none, SerialLibrary::kDeviceLost.
    virtual int read(std::uint8_t* buf, int len) = 0;
    // As sio_write (again: sio_writeAgain); waits at most timeoutMs for the
    // bytes to leave where the line waits at all. Negative when it failed.
    virtual int write(const std::uint8_t* buf, int len, bool again, std::uint32_t timeoutMs) = 0;
    // Why the line last failed; empty while all is well.
    virtual std::string failure() const = 0;

    // See SerialLibrary.
    virtual protocol::net::DroppedReplies droppedReplies() const { return {}; }
    virtual bool framesBySilence() const { return true; }
};

// The driver for a port's device text, open: a network line for a text that
// names one, else a serial device. arrived is called when bytes arrive.
Result<std::unique_ptr<LineDriver>, PortFault> openLineDriver(const std::string& device, std::function<void()> arrived);

} // namespace velt::serial
