/*
 * Turns the calibrator's command-line address into an Address and back; a TCP address borrows the
 * network-line parser for its host and port but keeps the calibrator's own port when none is
 * written.
 */
#include "calibrator/Address.h"

#include "protocol/NetworkLine.h"

namespace velt::calibrator {

Result<Address, std::string> parseAddress(std::string_view text)
{
    constexpr std::string_view serial = "scpi:";
    constexpr std::string_view tcp = "scpi+tcp://";
    if (text == "manual") return Address{};
    if (text.starts_with(tcp)) {
        const std::string_view rest = text.substr(tcp.size());
        // The host and port as a network line reads them; the calibrator's own default port.
        const auto bracket = rest.rfind(']');
        // A colon counts as a port only after the last ']', so "[fe80::1]" has none while
        // "[fe80::1]:6000" and "bench:6000" have one.
        const bool hasPort = rest.find(':', bracket == std::string_view::npos ? 0 : bracket) != std::string_view::npos;
        auto line = protocol::net::parseNetworkLine("tcp://" + std::string(rest));
        if (!line) return Unexpected("'" + std::string(text) + "': " + line.error());
        // Any default port the network line fills in is dropped unless the text wrote a port.
        Address a{Address::Kind::Tcp, "", line->host, hasPort ? line->port : kRawSocketPort};
        return a;
    }
    // A bare "scpi:" with no device falls through to the error.
    if (text.starts_with(serial) && text.size() > serial.size())
        return Address{Address::Kind::Serial, std::string(text.substr(serial.size())), "", kRawSocketPort};
    return Unexpected("'" + std::string(text) + "' is not manual, scpi:DEVICE or scpi+tcp://HOST[:PORT]");
}

std::string addressText(const Address& address)
{
    switch (address.kind) {
    case Address::Kind::Manual: return "manual";
    case Address::Kind::Serial: return "scpi:" + address.device;
    case Address::Kind::Tcp:
        return "scpi+tcp://"
            + protocol::net::hostAndPort({protocol::net::Framing::ModbusTcp, address.host, address.port});
    }
    return "";
}

} // namespace velt::calibrator
