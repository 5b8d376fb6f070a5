#include "LineTiming.h"

namespace velt::engine {

int characterBits(Parity parity, int stopBits)
{
    return 1 + 8 + (parity == Parity::None ? 0 : 1) + stopBits;
}

std::uint32_t frameSilenceMicros(long baud, int bitsPerCharacter)
{
    if (baud <= 0 || baud > 19200) return 1750;
    // 3.5 characters, rounded up to the next microsecond.
    const std::uint64_t micros = 3'500'000ULL * static_cast<std::uint64_t>(bitsPerCharacter);
    const auto rate = static_cast<std::uint64_t>(baud);
    return static_cast<std::uint32_t>((micros + rate - 1) / rate);
}

int scanTimeoutMs(long baud)
{
    // Enough for a module's turnaround; short enough that 247 silent
    // addresses take under 8 s at 9600. A slow adapter takes --timeout.
    constexpr long kScanMarginMs = 12;
    constexpr long kLineBits = (8 + 7) * 11;
    const long lineMs = baud > 0 ? (kLineBits * 1000 + baud - 1) / baud : 0;
    return static_cast<int>(lineMs) + kScanMarginMs;
}

} // namespace velt::engine
