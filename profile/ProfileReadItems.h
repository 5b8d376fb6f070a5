#pragma once
// What a profile reads from a module. The reading itself (blocks, and
// single registers where a block is refused) is the schema's one reader.

#include "protocol/SettingsReader.h"

#include <vector>

namespace velt::profile {

// Every setting a profile holds, all channels: what dump and verify read.
std::vector<protocol::schema::ReadItem> profileReadItems();

} // namespace velt::profile
