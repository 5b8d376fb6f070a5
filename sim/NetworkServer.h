#pragma once
// The simulated modules behind an Ethernet gateway: a TCP server that only
// the loopback reaches unless told otherwise, serving one client after
// another. RTU over TCP carries the serial line's bytes as they are (the
// module's faults included). Modbus TCP speaks MBAP to the client and RTU
// to the modules, as a gateway does: a station that does not answer within
// the gateway's wait, or answers with a bad frame, gets exception 0B. The
// wait covers the slowest reply the faults can make, so that a late reply
// reaches the master late, under its own request's transaction id, rather
// than as a 0B and then inside the next request's answer.

#include "base/Clock.h"
#include "base/Result.h"
#include "protocol/NetworkLine.h"
#include "sim/ModuleModel.h"
#include "sim/SimSession.h"

#include <QTcpServer>

#include <deque>
#include <memory>
#include <span>
#include <string>

class QTcpSocket;

namespace velt::sim {

class NetworkServer {
public:
    // How long the gateway waits for a module's whole reply, beyond what
    // its faults may delay it by, before it answers 0B.
    static constexpr int kGatewayWaitMs = 100;

    NetworkServer(std::span<ModuleModel> modules, Clock& clock, SessionOptions options, SimSession::Log log);
    ~NetworkServer();

    // Listening, or why not.
    Result<void, std::string> listen(const protocol::net::NetworkLine& where);
    // "TCP 127.0.0.1:1502" or "RTU-TCP [::1]:4001", with the port in use.
    std::string readyLine() const;

private:
    struct Client;
    void takeNext();
    void received(Client& client);
    void moduleReplied(Client& client, std::span<const std::uint8_t> bytes);
    void answerMbap(Client& client, const protocol::Bytes& pdu);
    void dropClient();

    std::span<ModuleModel> modules_;
    Clock& clock_;
    SessionOptions options_;
    SimSession::Log log_;
    protocol::net::NetworkLine where_;
    QTcpServer server_;
    std::unique_ptr<Client> client_;
};

} // namespace velt::sim
