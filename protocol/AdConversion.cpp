/*
 * Turns a raw AD reading into display text. It picks the table for the register protocol, finds
 * the row whose IN_Type range holds the input type, and writes (raw * scale + offset) / divisor
 * through fixedRatioText with the row's unit appended. For the Vortan 4~20mA type, the two loop
 * marks are checked before any table row. A matching mark returns its window text or its plain
 * English text. Both public functions share convertedText and differ only in that choice of text.
 */
#include "AdConversion.h"

#include "protocol/DisplayText.h"

#include <span>

namespace velt::protocol {
namespace {

// MAV shows (raw * scale + offset) / divisor: every row is a ratio of
// whole numbers, so it is computed exactly and halves round away from zero.
struct Conversion {
    int firstType; // IN_Type entries this row covers
    int lastType;
    long long scale;
    long long offset;
    long long divisor;
    int decimals;
    const char* unit;
};

// Worked example for types 10 and 11: raw 49152 gives 49152 - 32768 = 16384, and 16384 / 32768 =
// 0.5, shown as "0.500V".
constexpr Conversion kProtocolOne[] = {
    {8, 9, 100, -3276800, 32768, 2, "mV"},
    {10, 11, 1, -32768, 32768, 3, "V"},
    {12, 13, 2, -65536, 32768, 3, "V"},
    {14, 15, 20, -655360, 32768, 3, "mA"},
    {16, 16, 16, 4 * 65535, 65535, 3, "mA"},
};

// No offset here; even types divide by 65535 and odd types by 32767. Type 14 with raw 65535 gives
// 65535 * 20 / 65535, shown as "20.000mA".
constexpr Conversion kProtocolTwo[] = {
    {8, 8, 100, 0, 65535, 2, "mV"},
    {9, 9, 100, 0, 32767, 2, "mV"},
    {10, 10, 1, 0, 65535, 3, "V"},
    {11, 11, 1, 0, 32767, 3, "V"},
    {12, 12, 2, 0, 65535, 3, "V"},
    {13, 13, 2, 0, 32767, 3, "V"},
    {14, 14, 20, 0, 65535, 3, "mA"},
    {15, 15, 20, 0, 32767, 3, "mA"},
    {16, 16, 16, 4 * 65535, 65535, 3, "mA"},
};

// Type 16 with raw 20000 gives (320000 + 80000) / 20000, shown as "20.000mA"; raw 0 gives
// "4.000mA".
constexpr Conversion kProtocolVortan[] = {
    {8, 9, 1, 0, 100, 2, "mV"},
    {10, 13, 1, 0, 10000, 3, "V"},
    {14, 15, 1, 0, 1000, 3, "mA"},
    {16, 16, 16, 4 * 20000, 20000, 3, "mA"},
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
    // Reached only for a value outside the three enumerators; the empty span matches no row, so
    // the caller returns nullopt.
    return {};
}

} // namespace

namespace {

struct LoopMark {
    int raw;
    const char* text;  // the window's
    const char* plain; // the command's
};
constexpr LoopMark kLoopMarks[] = {{kVortanOpenLoop, "开路", "open loop"}, {kVortanShortedLoop, "短路", "shorted loop"}};

// The loop marks take priority over the table, so raw 0x7FF0 on type 16 under Vortan reads "open
// loop" rather than a milliamp figure.
std::optional<std::string> convertedText(AdProtocol protocol, int raw, int inTypeIndex, bool plain)
{
    if (protocol == AdProtocol::Vortan && inTypeIndex == kFourToTwentyMilliamps) {
        for (const LoopMark& mark : kLoopMarks) {
            if (raw == mark.raw) return plain ? mark.plain : mark.text;
        }
    }
    // The first row whose range holds the type is used. raw is promoted to long long by scale, so
    // the product cannot overflow int.
    for (const Conversion& row : table(protocol)) {
        if (inTypeIndex >= row.firstType && inTypeIndex <= row.lastType)
            return fixedRatioText(raw * row.scale + row.offset, row.divisor, row.decimals) + row.unit;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> adMavText(AdProtocol protocol, int raw, int inTypeIndex)
{
    return convertedText(protocol, raw, inTypeIndex, false);
}

std::optional<std::string> adPlainText(AdProtocol protocol, int raw, int inTypeIndex)
{
    return convertedText(protocol, raw, inTypeIndex, true);
}

} // namespace velt::protocol
