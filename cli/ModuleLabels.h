#pragma once
// The user's channel tags and units as the command finds and keeps them:
// in the window's settings, by the module's random ID, so that the command
// and the window name a module's channels alike.

#include "protocol/ChannelLabel.h"

#include <cstdint>

namespace velt::cli {

protocol::ChannelLabels storedLabels(std::uint16_t moduleId);
// A profile's labels over those kept for the module (see withLabels).
void keepLabels(std::uint16_t moduleId, const protocol::ChannelLabels& given);

} // namespace velt::cli
