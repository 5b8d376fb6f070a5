#pragma once
// What a profile reads from a module. The reading itself (blocks, and
// single registers where a block is refused) is the schema's one reader.

#include "protocol/SettingsReader.h"

#include <vector>

namespace velt::profile {

using schema::BlockMemory;
using schema::ReadItem;
using schema::ReadRequest;
using schema::SettingsReader;

// Every setting a profile holds, all channels: what dump and verify read.
std::vector<ReadItem> profileReadItems();

} // namespace velt::profile
