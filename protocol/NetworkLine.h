#pragma once
// Modules behind Ethernet gateways. A port may name a network line instead
// of a serial device: "tcp://HOST[:PORT]" (Modbus TCP, port 502 by
// default) or "rtu+tcp://HOST:PORT" (RTU frames carried raw over a TCP
// stream, as serial device servers do). HOST is a name, an IPv4 address or
// a bracketed IPv6 address ("[::1]"). Pure: no sockets here.
//
// On a Modbus TCP line the window and the engine still speak RTU frames:
// each request is carried in an MBAP header (transaction id, protocol 0,
// length, unit id = station address) instead of its CRC, and each reply is
// given back as the RTU frame of the same unit and PDU. A reply whose
// transaction id is not the last request's is stale and is dropped.

#include "base/Result.h"
#include "protocol/FrameCodec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt::protocol::net {

enum class Framing { ModbusTcp, RtuOverTcp };

struct NetworkLine {
    Framing framing = Framing::ModbusTcp;
    std::string host; // without brackets
    std::uint16_t port = 502;
    bool operator==(const NetworkLine&) const = default;
};

inline constexpr std::uint16_t kModbusTcpPort = 502;

// True when text names a network line at all (it starts with one of the
// schemes); parseNetworkLine then says whether it is a good one.
bool looksLikeNetworkLine(std::string_view text);
// The line, or why text is not one (in English).
Result<NetworkLine, std::string> parseNetworkLine(std::string_view text);
// "tcp://10.0.0.7:502", "rtu+tcp://[::1]:4001".
std::string lineText(const NetworkLine& line);
// "10.0.0.7:502", "[::1]:4001".
std::string hostAndPort(const NetworkLine& line);

// The MBAP form of an RTU frame (a request, or a gateway's reply): nullopt when the frame is too short or
// its CRC does not check out (nothing is sent then).
std::optional<Bytes> mbapOfRtu(const Bytes& rtu, std::uint16_t transactionId);

// Replies a Modbus TCP line dropped, by why: a transaction id other than
// the last request's, a protocol id other than 0, a length no ADU has. A
// gateway that answers only with these is there but misconfigured.
struct DroppedReplies {
    std::uint64_t wrongTransactionId = 0;
    std::uint64_t wrongProtocolId = 0;
    std::uint64_t wrongLength = 0;

    std::uint64_t total() const { return wrongTransactionId + wrongProtocolId + wrongLength; }
    // Those dropped after earlier was taken (none where a count is lower now).
    DroppedReplies since(const DroppedReplies& earlier) const;
    bool operator==(const DroppedReplies&) const = default;
};

// Splits a TCP stream into MBAP frames. Bytes are pushed as they arrive;
// each complete frame comes out whole, and only once its last byte is in.
// A header that cannot be Modbus (protocol id not 0, length 0 or beyond an
// ADU) means the stream is out of step: everything held is dropped and
// counted, as one reply. What is pushed is held until next() has passed
// over it, so a reader of a socket pushes a read at a time and takes the
// frames out between: then it holds at most that read and one frame's start.
class MbapReader {
public:
    struct Frame {
        std::uint16_t transactionId;
        std::uint8_t unit;
        Bytes pdu;
        bool operator==(const Frame&) const = default;
    };
    void push(const std::uint8_t* data, std::size_t size);
    std::optional<Frame> next();
    std::uint64_t droppedBytes() const { return droppedBytes_; }
    // The headers dropped, by what was wrong with them (no transaction ids here).
    const DroppedReplies& dropped() const { return dropped_; }
    // Bytes pushed that next() has not passed over yet.
    std::size_t heldBytes() const { return held_.size() - start_; }
    // Forgets what is held, as a new connection starts; the counts stay.
    void clear();

private:
    Bytes held_;
    std::size_t start_ = 0; // where the next frame starts in held_
    std::uint64_t droppedBytes_ = 0;
    DroppedReplies dropped_;
};

// The RTU frame of a unit and PDU: the unit, the PDU and their CRC.
Bytes rtuOf(std::uint8_t unit, const Bytes& pdu);

} // namespace velt::protocol::net
