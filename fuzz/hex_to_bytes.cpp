// Command texts: parsing never fails open, and what parses renders back.

#include "protocol/FrameCodec.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto bytes = velt::protocol::HexToBytes(text, " ");
    const auto frame = velt::protocol::MakeFrame(text);
    if (bytes.has_value() != frame.has_value()) std::abort();
    if (!bytes) return 0;
    // Two upper-case digits per byte read back to the same bytes.
    if (velt::protocol::HexToBytes(velt::protocol::BytesToHex(*bytes), " ") != bytes) std::abort();
    if (!velt::protocol::CheckFrame(*frame, static_cast<int>(frame->size()))) std::abort();
    // Any delimiter, the first byte of the input for instance.
    if (size > 1) (void)velt::protocol::HexToBytes(text.substr(1), text.substr(0, 1));
    return 0;
}
