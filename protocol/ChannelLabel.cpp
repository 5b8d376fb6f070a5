/*
 * Works on the user's per-channel labels. It tests whether any label is set and lays given labels
 * over held ones. It also checks label text and composes a channel's unit, name and title.
 */
#include "protocol/ChannelLabel.h"

namespace velt::protocol {

bool anyLabel(const ChannelLabels& labels)
{
    for (const ChannelLabel& l : labels)
        if (!l.empty()) return true;
    return false;
}

ChannelLabels withLabels(ChannelLabels held, const ChannelLabels& given)
{
    // held and given are the same array type, so each index names the same channel in both.
    for (std::size_t ch = 0; ch < held.size(); ++ch)
        if (!given[ch].empty()) held[ch] = given[ch];
    return held;
}

std::optional<std::string> labelRefusal(std::string_view text, std::size_t maxCharacters)
{
    std::size_t characters = 0;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return "holds a control character";
        // Only bytes that are not of the form 10xxxxxx are counted: "°C" is three bytes but two
        // characters.
        if ((b & 0xC0) != 0x80) ++characters; // count characters, not UTF-8 continuation bytes
    }
    if (characters > maxCharacters) return "longer than " + std::to_string(maxCharacters) + " characters";
    return std::nullopt;
}

std::string physicalUnit(std::int32_t inputType, const ChannelLabel& label)
{
    const std::string electrical = schema::unitOfInputType(inputType);
    // Temperature types report °C themselves; a type with no unit gives "". Any other type takes
    // the user's unit from the label.
    if (electrical == "°C") return electrical;
    if (electrical.empty()) return "";
    return label.unit;
}

std::string channelName(int channel, const ChannelLabel& label)
{
    // channel is zero-based: channel 2 gives "CH3".
    std::string name = "CH" + std::to_string(channel + 1);
    if (!label.tag.empty()) name += " " + label.tag;
    return name;
}

std::string channelTitle(int channel, const ChannelLabel& label, std::string_view unit)
{
    std::string title = channelName(channel, label);
    if (!unit.empty()) title += " (" + std::string(unit) + ")";
    return title;
}

} // namespace velt::protocol
