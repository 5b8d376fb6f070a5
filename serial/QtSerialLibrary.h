#pragma once
// The serial routines over QSerialPort, one QSerialPort per open port
// number, devices found through the port map. A port mapped to a network
// line ("tcp://HOST", "rtu+tcp://HOST:PORT") is a NetworkPort behind the
// same routines, where line settings are taken and have no effect. Pseudo-terminals (socat
// links, the simulated module) have no modem lines and may refuse line
// settings: there such settings are reported as applied so that a virtual
// port opens like a real one. A real device that refuses a setting fails.

#include "serial/NetworkPort.h"
#include "serial/PortMap.h"
#include "serial/SerialLibrary.h"

#include <map>
#include <memory>

class QSerialPort;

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

    // True for a pseudo-terminal (a link to /dev/pts/...).
    static bool isVirtualDevice(const std::string& path);

private:
    struct OpenPort {
        std::unique_ptr<QSerialPort> serial; // null for a network line
        bool isVirtual = false;
        std::uint32_t writeTimeout = 100;
        std::unique_ptr<NetworkPort> network;
        long baud = 9600; // as set, for a network line
    };
    OpenPort* find(int port);
    OpenPort* findSerial(int port);
    int openNetwork(int port, const std::string& line);
    int write(int port, const std::uint8_t* buf, int len, bool again);
    void forgetFailure(int port);
    int applied(OpenPort& p, bool ok, int port);

    PortMap map_;
    std::map<int, OpenPort> open_;
    std::map<int, std::string> errors_;
    std::map<int, bool> permissionDenied_;
    std::map<int, std::int64_t> holders_;
};

} // namespace velt::serial
