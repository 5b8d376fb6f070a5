#include "DisplayText.h"

#include <cmath>
#include <cstdlib>

namespace velt {

std::string tenthsText(std::int16_t tenths)
{
    const int magnitude = std::abs(static_cast<int>(tenths));
    std::string text = tenths < 0 ? "-" : "";
    text += std::to_string(magnitude / 10);
    if (magnitude % 10 != 0) text += "." + std::to_string(magnitude % 10);
    return text;
}

std::string fixedText(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const long long units = std::llround(value * scale);
    const long long magnitude = std::llabs(units);
    const auto step = static_cast<long long>(scale);
    std::string text = units < 0 ? "-" : "";
    text += std::to_string(magnitude / step);
    if (decimals > 0) {
        std::string fraction = std::to_string(magnitude % step);
        text += "." + std::string(static_cast<std::size_t>(decimals) - fraction.size(), '0') + fraction;
    }
    return text;
}

int bcdValue(std::uint8_t byte)
{
    const int high = byte >> 4;
    const int low = byte & 0x0F;
    if (high > 9) return 0;
    if (high == 0) return low > 9 ? 0 : low;
    return low > 9 ? high : high * 10 + low;
}

} // namespace velt
