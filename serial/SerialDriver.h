#pragma once
// A serial device as a port: one QSerialPort. Pseudo-terminals (socat
// links, the simulated module) have no modem lines and may refuse line
// settings: there such settings are reported as applied so that a virtual
// port opens like a real one. A real device that refuses a setting fails.

#include "serial/LineDriver.h"

#include <memory>

class QSerialPort;

namespace velt::serial {

class SerialDriver : public LineDriver {
public:
    // The device opened and locked against a second opener; why not, with
    // whether a permission was missing or who holds it.
    static Result<std::unique_ptr<LineDriver>, PortFault> open(const std::string& device,
                                                               std::function<void()> arrived);
    ~SerialDriver() override;

    bool setLine(std::int32_t rate, int mode) override;
    bool setFlow(int mode) override;
    bool setDtr(bool on) override;
    bool setRts(bool on) override;
    long baud() const override;
    int read(std::uint8_t* buf, int len) override;
    int write(const std::uint8_t* buf, int len, bool again, std::uint32_t timeoutMs) override;
    std::string failure() const override { return failure_; }

    // True for a pseudo-terminal (a link to /dev/pts/...).
    static bool isVirtualDevice(const std::string& path);

private:
    SerialDriver(std::unique_ptr<QSerialPort> serial, bool isVirtual);
    bool applied(bool ok);

    std::unique_ptr<QSerialPort> serial_;
    bool isVirtual_ = false;
    std::string failure_;
};

} // namespace velt::serial
