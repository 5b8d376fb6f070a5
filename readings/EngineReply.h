#pragma once
// A transaction engine's outcome in the trend's terms, for whoever samples
// through the engine (the trend window, the command's read --watch).

#include "engine/Outcome.h"
#include "readings/RegisterRead.h"

namespace velt::readings {

RegisterReply trendReply(const engine::Outcome& outcome);

} // namespace velt::readings
