/*
 * Formats decoded numbers for the window: counts of tenths in their shortest decimal form, exact
 * ratios with a fixed number of decimals, and BCD bytes as decimal.
 */
#include "DisplayText.h"

#include <cstdlib>

namespace velt::protocol {

std::string tenthsText(std::int16_t tenths)
{
    // The work is done on the magnitude, because -5 / 10 would be 0 and lose the sign; the minus
    // sign is added separately.
    const int magnitude = std::abs(static_cast<int>(tenths));
    std::string text = tenths < 0 ? "-" : "";
    text += std::to_string(magnitude / 10);
    if (magnitude % 10 != 0) text += "." + std::to_string(magnitude % 10);
    return text;
}

std::string fixedRatioText(long long numerator, long long denominator, int decimals)
{
    long long step = 1;
    for (int i = 0; i < decimals; ++i) step *= 10;
    const long long n = std::llabs(numerator) * step;
    const long long d = std::llabs(denominator);
    long long magnitude = n / d;
    // Rounding works on the remainder. 1/8 with 2 decimals is 100 / 8 = 12 remainder 4; since 2 *
    // 4 >= 8 it becomes 13, shown as "0.13".
    if (2 * (n % d) >= d) ++magnitude; // halves away from zero
    const bool negative = magnitude != 0 && ((numerator < 0) != (denominator < 0));
    std::string text = negative ? "-" : "";
    text += std::to_string(magnitude / step);
    if (decimals > 0) {
        const std::string fraction = std::to_string(magnitude % step);
        // The fraction is left-padded with zeros: magnitude 1005 with 3 decimals gives "1" and
        // "5", written "1.005".
        text += "." + std::string(static_cast<std::size_t>(decimals) - fraction.size(), '0') + fraction;
    }
    return text;
}

int bcdValue(std::uint8_t byte)
{
    const int high = byte >> 4;
    const int low = byte & 0x0F;
    // A high digit above 9 gives 0, and a low digit above 9 keeps only the high digit.
    if (high > 9) return 0;
    if (high == 0) return low > 9 ? 0 : low;
    return low > 9 ? high : high * 10 + low;
}

} // namespace velt::protocol
