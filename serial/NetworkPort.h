#pragma once
// A port that is a network line (see protocol/NetworkLine.h), behind the
// same routines as a serial device: a TCP connection that only connects
// out. Line settings do not apply to it (a gateway keeps them on its
// serial side). On a Modbus TCP line the RTU frames written are sent in
// MBAP form, and replies are read back as RTU frames; a reply to an older
// transaction is dropped and counted.

#include "protocol/NetworkLine.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QTcpSocket;

namespace velt {

class NetworkPort {
public:
    static constexpr int kConnectTimeoutMs = 3000;

    explicit NetworkPort(net::NetworkLine line);
    ~NetworkPort();

    // Connects, waiting at most timeoutMs; "" when connected, else the
    // address and the system's reason.
    std::string connectTo(int timeoutMs = kConnectTimeoutMs);
    void close();
    // Called when bytes have arrived (from the event loop).
    void onBytes(std::function<void()> arrived) { arrived_ = std::move(arrived); }

    // As sio_read: the count, 0 when nothing waits, lost when the far end
    // closed or the connection broke.
    int read(std::uint8_t* buf, int len, int lost);
    // As sio_write: len when sent, a negative count when not.
    int write(const std::uint8_t* buf, int len);

    const net::NetworkLine& line() const { return line_; }
    // Replies dropped for an old transaction id, and bytes dropped out of step.
    std::uint64_t staleReplies() const { return staleReplies_; }
    // The system's reason for the last failure.
    std::string lastError() const { return lastError_; }

private:
    void take();

    net::NetworkLine line_;
    std::unique_ptr<QTcpSocket> socket_;
    net::MbapReader reader_;
    Bytes received_; // RTU bytes for the reader
    std::uint16_t transactionId_ = 0;
    std::uint64_t staleReplies_ = 0;
    std::string lastError_;
    std::function<void()> arrived_;
};

} // namespace velt
