#pragma once
// The simulated calibrator's remote interface: a raw TCP socket, as
// calibrators offer on port 5025, or a pseudo-terminal, as its serial port;
// text lines in, answers out. Socket clients are served as they come; each
// line goes to the one SimCalibrator.

#include "base/Result.h"
#include "protocol/NetworkLine.h"
#include "sim/LineEndpoint.h"
#include "sim/SimCalibrator.h"

#include <QSocketNotifier>
#include <QTcpServer>

#include <memory>
#include <string>
#include <vector>

class QTcpSocket;

namespace velt::sim {

class CalibratorServer {
public:
    explicit CalibratorServer(SimCalibrator& calibrator);
    ~CalibratorServer();

    Result<void, std::string> listen(const protocol::net::NetworkLine& where);
    // "CALIBRATOR 127.0.0.1:5025", with the port in use.
    std::string readyLine() const;

private:
    struct Client;
    void take();
    void received(Client& client);

    SimCalibrator& calibrator_;
    protocol::net::NetworkLine where_;
    QTcpServer server_;
    std::vector<std::unique_ptr<Client>> clients_;
};

// Its serial port: a new pseudo-terminal whose other side the tool opens.
class CalibratorPty {
public:
    explicit CalibratorPty(SimCalibrator& calibrator);
    ~CalibratorPty();

    Result<void, std::string> open();
    // "CALIBRATOR-PTY /dev/pts/7".
    std::string readyLine() const;

private:
    void received();

    SimCalibrator& calibrator_;
    std::unique_ptr<LineEndpoint> line_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::string text_;
};

} // namespace velt::sim
