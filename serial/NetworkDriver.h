#pragma once
// A network line as a port (see NetworkPort.h): line settings are taken
// and have no effect, there are no modem lines, and a broken connection is
// no lost device: the port stays open, says why, and the next request
// connects again.

#include "serial/LineDriver.h"
#include "serial/NetworkPort.h"

namespace velt::serial {

class NetworkDriver : public LineDriver {
public:
    // text names a network line ("tcp://HOST[:PORT]", "rtu+tcp://HOST:PORT").
    static Result<std::unique_ptr<LineDriver>, PortFault> open(const std::string& text,
                                                               std::function<void()> arrived);

    bool setLine(std::int32_t rate, int /*mode*/) override
    {
        rate_ = rate;
        return true;
    }
    bool setFlow(int) override { return true; }
    bool setDtr(bool) override { return true; }
    bool setRts(bool) override { return true; }
    long baud() const override { return rate_; }
    int read(std::uint8_t* buf, int len) override;
    int write(const std::uint8_t* buf, int len, bool again, std::uint32_t timeoutMs) override;
    std::string failure() const override { return failure_; }
    protocol::net::DroppedReplies droppedReplies() const override { return port_.dropped(); }
    bool framesBySilence() const override { return port_.line().framing != protocol::net::Framing::ModbusTcp; }

private:
    explicit NetworkDriver(protocol::net::NetworkLine line) : port_(std::move(line)) {}

    NetworkPort port_;
    long rate_ = 9600; // as set
    std::string failure_;
};

} // namespace velt::serial
