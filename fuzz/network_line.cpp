// Bytes from a gateway and port names from a settings file or a command
// line: the MBAP reader takes any stream without reading past what it
// holds, each frame it gives carries a PDU the length announced, and a port
// name parses or is refused with a reason, a parsed one spelling back the same.

#include "protocol/NetworkLine.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velt::protocol::net::MbapReader reader;
    // Fed in two pieces, split where the first byte says.
    const std::size_t split = size > 0 ? data[0] % (size + 1) : 0;
    reader.push(data, split);
    while (reader.next()) {
    }
    reader.push(data + split, size - split);
    while (const auto frame = reader.next()) {
        if (frame->pdu.empty() || frame->pdu.size() > 253) std::abort();
        (void)velt::protocol::net::rtuOf(frame->unit, frame->pdu);
    }

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = velt::protocol::net::parseNetworkLine(text);
    if (parsed) {
        const auto again = velt::protocol::net::parseNetworkLine(velt::protocol::net::lineText(*parsed));
        if (!again || !(*again == *parsed)) std::abort();
    } else if (parsed.error().empty()) {
        std::abort(); // refused without a reason
    }
    return 0;
}
