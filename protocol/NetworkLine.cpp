#include "protocol/NetworkLine.h"

#include <charconv>

namespace velt::protocol::net {
namespace {

constexpr std::string_view kTcp = "tcp://";
constexpr std::string_view kRtuTcp = "rtu+tcp://";
// An MBAP length counts the unit id and the PDU: at most 1 + 253.
constexpr std::uint16_t kMaxMbapLength = 254;

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Host names and IPv4 addresses only; a bracketed IPv6 host is checked against a hex-digit set
// instead.
bool hostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
           || c == '_';
}

Unexpected<std::string> refused(const char* why) { return Unexpected(std::string(why)); }

} // namespace

bool looksLikeNetworkLine(std::string_view text)
{
    return startsWithNoCase(text, kTcp) || startsWithNoCase(text, kRtuTcp);
}

Result<NetworkLine, std::string> parseNetworkLine(std::string_view text)
{
    NetworkLine line;
    std::string_view rest;
    if (startsWithNoCase(text, kRtuTcp)) {
        line.framing = Framing::RtuOverTcp;
        rest = text.substr(kRtuTcp.size());
    } else if (startsWithNoCase(text, kTcp)) {
        rest = text.substr(kTcp.size());
    } else {
        return refused("a network line starts with tcp:// or rtu+tcp://");
    }
    std::string_view host;
    std::string_view port;
    // "[::1]:4001" gives host "::1" and rest ":4001"; anything but a colon after the ] is refused,
    // and only hex digits, colons and dots may stand inside.
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) return refused("an IPv6 address needs its closing ]");
        host = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
        if (!rest.empty() && rest.front() != ':') return refused("expected :PORT after the IPv6 address");
        if (host.empty() || host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
            return refused("not an IPv6 address");
        if (!rest.empty()) port = rest.substr(1);
    } else {
        const auto colon = rest.find(':');
        host = rest.substr(0, colon);
        if (colon != std::string_view::npos) port = rest.substr(colon + 1);
        if (host.empty()) return refused("no host given");
        for (const char c : host)
            if (!hostCharacter(c)) return refused("the host holds a character a host name cannot");
    }
    if (port.empty()) {
        if (line.framing == Framing::RtuOverTcp) return refused("rtu+tcp:// needs a port (rtu+tcp://HOST:PORT)");
        if (rest.ends_with(":")) return refused("no port after the colon");
        line.port = kModbusTcpPort;
    } else {
        unsigned value = 0;
        // from_chars must use up the whole text, so "80x" and "+80" are refused, and "99999" fails
        // the range check.
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (ec != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535)
            return refused("the port must be a number from 1 to 65535");
        line.port = static_cast<std::uint16_t>(value);
    }
    line.host = std::string(host);
    return line;
}

std::string hostAndPort(const NetworkLine& line)
{
    // Only an IPv6 host can hold a colon, since parsing strips its brackets; it is bracketed again
    // so the port stays separable.
    const bool v6 = line.host.find(':') != std::string::npos;
    return (v6 ? "[" + line.host + "]" : line.host) + ":" + std::to_string(line.port);
}

std::string lineText(const NetworkLine& line)
{
    return std::string(line.framing == Framing::ModbusTcp ? kTcp : kRtuTcp) + hostAndPort(line);
}

std::optional<Bytes> mbapOfRtu(const Bytes& rtu, std::uint16_t transactionId)
{
    // Under four bytes there cannot be a unit, a function code and a two-byte CRC.
    if (rtu.size() < 4 || !CheckFrame(rtu, static_cast<int>(rtu.size()))) return std::nullopt;
    const auto length = static_cast<std::uint16_t>(rtu.size() - 2); // unit and PDU, without the CRC
    // An 8-byte read request gives length 6 and a 12-byte ADU: transaction id, protocol 0, length,
    // then the six bytes before the CRC.
    Bytes out{static_cast<std::uint8_t>(transactionId >> 8), static_cast<std::uint8_t>(transactionId & 0xFF), 0, 0,
              static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)};
    out.insert(out.end(), rtu.begin(), rtu.end() - 2);
    return out;
}

DroppedReplies DroppedReplies::since(const DroppedReplies& earlier) const
{
    // Counts start over with a port opened again: none since then is 0, never a wrap.
    auto after = [](std::uint64_t now, std::uint64_t then) { return now > then ? now - then : 0; };
    // Example: earlier {2, 0, 7} and now {5, 1, 3} gives {3, 1, 0}.
    return {after(wrongTransactionId, earlier.wrongTransactionId), after(wrongProtocolId, earlier.wrongProtocolId),
            after(wrongLength, earlier.wrongLength)};
}

void MbapReader::push(const std::uint8_t* data, std::size_t size)
{
    // The frames already taken go first: a stream of short frames never
    // moves what follows once per frame.
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
    held_.insert(held_.end(), data, data + size);
}

void MbapReader::clear()
{
    held_.clear();
    start_ = 0;
}

std::optional<MbapReader::Frame> MbapReader::next()
{
    const std::size_t size = heldBytes();
    // Seven bytes are the six-byte header plus the unit id, enough to check protocol and length
    // before the frame is complete.
    if (size < 7) return std::nullopt;
    const std::uint8_t* header = held_.data() + start_;
    const auto protocol = static_cast<std::uint16_t>(header[2] << 8 | header[3]);
    const auto length = static_cast<std::uint16_t>(header[4] << 8 | header[5]);
    // Length 2 is the smallest: a unit id and a function code. A bad header cannot be
    // resynchronised, so all held bytes, including any frames queued behind it, are dropped and
    // counted once, as a wrong protocol id or a wrong length; the transaction id is not checked
    // here.
    if (protocol != 0 || length < 2 || length > kMaxMbapLength) {
        ++(protocol != 0 ? dropped_.wrongProtocolId : dropped_.wrongLength);
        droppedBytes_ += size;
        clear();
        return std::nullopt;
    }
    // The length counts the unit id and the PDU, after the six header bytes.
    const std::size_t frameSize = 6u + length;
    // The header is good but bytes are missing: nothing is consumed, so a later push completes the
    // frame.
    if (size < frameSize) return std::nullopt;
    Frame frame{static_cast<std::uint16_t>(header[0] << 8 | header[1]), header[6], Bytes(header + 7, header + frameSize)};
    start_ += frameSize;
    // Once all is consumed the buffer is emptied, so the next push has nothing to compact.
    if (start_ == held_.size()) clear();
    return frame;
}

// Rebuilds the RTU form of a frame taken from MbapReader: the unit, then the PDU, closed by
// WithCrc.
Bytes rtuOf(std::uint8_t unit, const Bytes& pdu)
{
    Bytes frame{unit};
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    return WithCrc(std::move(frame));
}

} // namespace velt::protocol::net
