#pragma once
// The serial routines over the port map: each open port number is a line
// driver of the kind its device names (LineDriver.h), chosen when the port
// opens: a QSerialPort for a device, a NetworkPort for a network line
// ("tcp://HOST", "rtu+tcp://HOST:PORT"). Why a port failed is kept past
// its close, so that a caller can still say why an open did not take.

#include "serial/LineDriver.h"
#include "serial/PortMap.h"
#include "serial/SerialLibrary.h"

#include <map>
#include <memory>

namespace velt::serial {

class QtSerialLibrary : public SerialLibrary {
public:
    explicit QtSerialLibrary(PortMap map);
    ~QtSerialLibrary() override;

    int sio_open(int port) override;
    int sio_close(int port) override;
    int sio_ioctl(int port, int baud, int mode) override;
    int sio_flowctrl(int port, int mode) override;
    int sio_DTR(int port, int mode) override;
    int sio_RTS(int port, int mode) override;
    long sio_getbaud(int port) override;
    int sio_read(int port, std::uint8_t* buf, int len) override;
    int sio_write(int port, const std::uint8_t* buf, int len) override;
    int sio_writeAgain(int port, const std::uint8_t* buf, int len) override;
    int sio_SetWriteTimeouts(int port, std::uint32_t totalTimeouts) override;
    int sio_GetWriteTimeouts(int port, std::uint32_t& totalTimeouts) override;
    std::string lastError(int port) const override;
    bool lastErrorIsPermission(int port) const override;
    bool raisesBytesArrived() const override { return true; }
    std::optional<std::int64_t> lastErrorHolder(int port) const override;
    protocol::net::DroppedReplies droppedReplies(int port) const override;
    bool framesBySilence(int port) const override;

    const PortMap& portMap() const { return map_; }
    PortMap& portMap() { return map_; }

private:
    struct OpenPort {
        std::unique_ptr<LineDriver> line;
        std::uint32_t writeTimeout = 100;
    };
    OpenPort* find(int port);
    const OpenPort* find(int port) const;
    int write(int port, const std::uint8_t* buf, int len, bool again);
    // Why the port failed: its line's word while open, else the last kept.
    PortFault fault(int port) const;

    PortMap map_;
    std::map<int, PortFault> faults_; // of ports not open
    std::map<int, OpenPort> open_;
};

} // namespace velt::serial
