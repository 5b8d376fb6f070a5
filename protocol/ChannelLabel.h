#pragma once
// The user's own name and engineering unit for a channel ("进口压力", "bar").
// They live with the tool, keyed by the module's ID, and in profiles; the
// module never holds them.

#include "protocol/ModuleSchema.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velt::protocol {

struct ChannelLabel {
    std::string tag;  // "" for none
    std::string unit; // "" for none
    bool empty() const { return tag.empty() && unit.empty(); }
    bool operator==(const ChannelLabel&) const = default;
};

using ChannelLabels = std::array<ChannelLabel, schema::kChannels>;

inline constexpr std::size_t kMaxTagCharacters = 32;
inline constexpr std::size_t kMaxUnitCharacters = 12;

// True when some channel has a tag or a unit.
bool anyLabel(const ChannelLabels& labels);
// held with each channel that given names replaced (a profile's labels over
// the ones kept for a module); a channel given without a label keeps its own.
ChannelLabels withLabels(ChannelLabels held, const ChannelLabels& given);

// Why text cannot be a tag or unit of at most maxCharacters characters
// (control characters, too long); nullopt when it can.
std::optional<std::string> labelRefusal(std::string_view text, std::size_t maxCharacters);

// The unit of a channel's physical value: °C for a temperature input; an
// analog input's value is scaled between its limits, so it is in the
// user's unit, or has none. "" also for a type the module does not use.
std::string physicalUnit(std::int32_t inputType, const ChannelLabel& label);

// "CH3" or "CH3 进口压力".
std::string channelName(int channel, const ChannelLabel& label);
// channelName with the unit in brackets when there is one: "CH3 进口压力 (bar)".
std::string channelTitle(int channel, const ChannelLabel& label, std::string_view unit);

} // namespace velt::protocol
