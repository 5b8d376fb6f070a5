#pragma once
// Numbers as the operator types them into text boxes. Decimal texts are
// scaled exactly (no binary fractions), so 0.35 times 10 is a tie at 3.5
// and not 3.4999...; ties round to the even neighbour.

#include <cstdint>
#include <optional>
#include <string_view>

namespace velt::protocol {

// Magnitudes beyond this are reported as this, keeping the sign: far
// outside every range a field accepts, and safe to multiply by 10.
inline constexpr long long kTypedNumberLimit = 1'000'000'000'000LL;

// The text (spaces around allowed, optional sign, digits with an optional
// decimal point) times 10^tenPower (0 to 20), rounded half to even; nullopt
// when the text is not such a number.
std::optional<long long> roundScaled(std::string_view text, int tenPower = 0);

// The text times 10^tenPower (0 to 20) when that is a whole number ("100.1"
// at 1 is 1001); nullopt for a finer value or a text that is not a number.
std::optional<long long> exactScaled(std::string_view text, int tenPower);

// The text's value when it is a whole number ("12", "+3", "7.0");
// nullopt for a fraction or a text that is not a number.
std::optional<long long> wholeValue(std::string_view text);

// Hex digits of the text as one byte: spaces are skipped, reading stops at
// the first other non-hex character, only the low byte is kept, no digits
// give 0. The decimal digits 17 thus become the BCD byte 0x17.
std::uint8_t hexDigitsByte(std::string_view text);

// The decimal digits of n (0 to 99) as a BCD byte: 5 gives 0x05, 20 0x20.
std::uint8_t bcdByte(int n);

} // namespace velt::protocol
