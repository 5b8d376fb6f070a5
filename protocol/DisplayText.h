#pragma once
// How decoded numbers are written into the window's fields.

#include <cstdint>
#include <string>

namespace velt::protocol {

// A signed count of tenths in its shortest decimal form: 255 gives "25.5",
// -30 "-3", -5 "-0.5", 0 "0".
std::string tenthsText(std::int16_t tenths);

// numerator / denominator with a fixed number of decimals ("0.00", "0.000"
// display formats), computed exactly and rounded halves away from zero; a
// value that rounds to zero shows no minus sign.
std::string fixedRatioText(long long numerator, long long denominator, int decimals);

// A BCD byte read as decimal, stopping at the first digit A to F:
// 0x20 gives 20, 0x05 5, 0x1A 1, 0xA5 0.
int bcdValue(std::uint8_t byte);

} // namespace velt::protocol
