#pragma once
// Where a module is after a write to its own station address or line
// settings: it answers that write as it was and talks at the new setting
// from the next request on, so the command must follow it there.

#include "cli/Options.h"
#include "protocol/LineAfterWrite.h"

#include <optional>
#include <string>

namespace velt::cli {

// The connection that reaches the module after value was written to it;
// nullopt for a setting that does not move the module. The module's 1.5
// stop bits are heard with 2, as the window's stop-bit list advises.
std::optional<LineOptions> followWrite(const LineOptions& before, const protocol::schema::SettingValue& value);
// The rate, parity, stop bits and station of a connection.
protocol::LineSettings lineOf(const LineOptions& at);
// The connection moved to line.
LineOptions reachedAt(const LineOptions& before, const protocol::LineSettings& line);

// "station 5 on /dev/ttyUSB0 (19200 bit/s, even parity, 2 stop bits)"
std::string describeStation(const LineOptions& at);

} // namespace velt::cli
