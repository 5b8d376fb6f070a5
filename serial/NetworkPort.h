#pragma once
// A port that is a network line (see protocol/NetworkLine.h), behind the
// same routines as a serial device: a TCP connection that only connects
// out. Line settings do not apply to it (a gateway keeps them on its
// serial side). On a Modbus TCP line the RTU frames written are sent in
// MBAP form, and replies are read back as RTU frames; a reply to an older
// transaction, or one whose header cannot be Modbus, is dropped and counted.
//
// Opening waits a little for the connection: a refused connection or an
// unknown host fails there with its reason. A connection still on its way
// then goes on in the background, and what is written waits for it. A
// connection that breaks later leaves the port open: what was asked gets
// no reply (lastError() says why), and the next write connects again.
//
// Memory stays flat whatever arrives: the socket is read a piece at a
// time, replies dropped are never kept, and once a few kilobytes wait
// unread the rest stays in the connection, which slows the sender.

#include "base/Result.h"
#include "protocol/NetworkLine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QTcpSocket;

namespace velt::serial {

class NetworkPort {
public:
    static constexpr int kOpenWaitMs = 300;

    explicit NetworkPort(protocol::net::NetworkLine line);
    ~NetworkPort();

    // Starts connecting and waits at most waitMs; fails only when the
    // connection failed in that time (with the address and the system's reason).
    Result<void, std::string> open(int waitMs = kOpenWaitMs);
    void close();
    // Called when bytes have arrived (from the event loop).
    void onBytes(std::function<void()> arrived) { arrived_ = std::move(arrived); }

    // As sio_read: the count, 0 when nothing waits.
    int read(std::uint8_t* buf, int len);
    // As sio_write: len once sent or queued for the connection on its way.
    // again: the same request as the last one, sent again; on Modbus TCP it
    // keeps its transaction id, so that the first send's answer is taken.
    int write(const std::uint8_t* buf, int len, bool again = false);

    const protocol::net::NetworkLine& line() const { return line_; }
    bool connected() const;
    // Replies dropped since the port was made, by why.
    protocol::net::DroppedReplies dropped() const;
    // Bytes received and held here, in the socket's buffer and ours, not yet read.
    std::size_t heldBytes() const;
    // Why the last connection failed or broke; "" while all is well.
    std::string lastError() const { return lastError_; }

private:
    void connect();
    void take();
    void failed(const std::string& what);

    protocol::net::NetworkLine line_;
    std::unique_ptr<QTcpSocket> socket_;
    protocol::net::MbapReader reader_;
    protocol::Bytes received_; // RTU bytes waiting for read()
    protocol::Bytes unsent_;   // written before the connection was made
    std::uint16_t transactionId_ = 0;
    std::uint64_t wrongTransactionIds_ = 0;
    std::string lastError_;
    bool wasConnected_ = false;
    std::function<void()> arrived_;
};

} // namespace velt::serial
