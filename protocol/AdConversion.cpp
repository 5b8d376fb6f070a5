#include "AdConversion.h"

#include "protocol/DisplayText.h"

#include <span>

namespace velt {
namespace {

struct Conversion {
    int firstType; // IN_Type entries this row covers
    int lastType;
    double (*value)(double raw);
    int decimals;
    const char* unit;
};

constexpr Conversion kProtocolOne[] = {
    {8, 9, [](double u) { return (u * 100 - 3276800) / 32768; }, 2, "mV"},
    {10, 11, [](double u) { return (u - 32768) / 32768; }, 3, "V"},
    {12, 13, [](double u) { return (u * 2 - 65536) / 32768; }, 3, "V"},
    {14, 15, [](double u) { return (u * 20 - 655360) / 32768; }, 3, "mA"},
    {16, 16, [](double u) { return u * 16 / 65535 + 4; }, 3, "mA"},
};

constexpr Conversion kProtocolTwo[] = {
    {8, 8, [](double u) { return u * 100 / 65535; }, 2, "mV"},
    {9, 9, [](double u) { return u * 100 / 32767; }, 2, "mV"},
    {10, 10, [](double u) { return u / 65535; }, 3, "V"},
    {11, 11, [](double u) { return u / 32767; }, 3, "V"},
    {12, 12, [](double u) { return u * 2 / 65535; }, 3, "V"},
    {13, 13, [](double u) { return u * 2 / 32767; }, 3, "V"},
    {14, 14, [](double u) { return u * 20 / 65535; }, 3, "mA"},
    {15, 15, [](double u) { return u * 20 / 32767; }, 3, "mA"},
    {16, 16, [](double u) { return u * 16 / 65535 + 4; }, 3, "mA"},
};

constexpr Conversion kProtocolVortan[] = {
    {8, 9, [](double s) { return s / 100; }, 2, "mV"},
    {10, 13, [](double s) { return s / 10000; }, 3, "V"},
    {14, 15, [](double s) { return s / 1000; }, 3, "mA"},
    {16, 16, [](double s) { return s * 16 / 20000 + 4; }, 3, "mA"},
};

// The 4~20mA input of the VORTAN protocol marks a broken or shorted loop.
constexpr int kVortanOpenLoop = 0x7FF0;
constexpr int kVortanShortedLoop = 0x7FFF;
constexpr int kFourToTwentyMilliamps = 16;

std::span<const Conversion> table(AdProtocol protocol)
{
    switch (protocol) {
    case AdProtocol::One: return kProtocolOne;
    case AdProtocol::Two: return kProtocolTwo;
    case AdProtocol::Vortan: return kProtocolVortan;
    }
    return {};
}

} // namespace

std::optional<std::string> adMavText(AdProtocol protocol, int raw, int inTypeIndex)
{
    if (protocol == AdProtocol::Vortan && inTypeIndex == kFourToTwentyMilliamps) {
        if (raw == kVortanOpenLoop) return "开路";
        if (raw == kVortanShortedLoop) return "短路";
    }
    for (const Conversion& row : table(protocol)) {
        if (inTypeIndex >= row.firstType && inTypeIndex <= row.lastType)
            return fixedText(row.value(raw), row.decimals) + row.unit;
    }
    return std::nullopt;
}

} // namespace velt
