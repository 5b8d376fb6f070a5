#pragma once
// The user's channel tags and units, kept in the tool's settings under the
// module's random ID, so that the window and the command show one module's
// names wherever it is read.

#include "protocol/ChannelLabel.h"

#include <cstdint>

class QSettings;

namespace velt::profile {

protocol::ChannelLabels loadLabels(QSettings& settings, std::uint16_t moduleId);
// Empty labels remove their keys; a module with none leaves no group.
void saveLabels(QSettings& settings, std::uint16_t moduleId, const protocol::ChannelLabels& labels);

} // namespace velt::profile
