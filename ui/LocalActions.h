#pragma once
// The window's own small actions, as plain values: nothing here sends a
// request or touches the port.

#include "base/Clock.h"

#include <array>
#include <string>

namespace velt {

// "Reset" in the offset and error-output groups.
inline constexpr const char* kFullsetResetText = "0";
inline constexpr const char* kErrOutResetText = "-204.8";

// The module cannot run at 43000 or 56000 baud (bt entries 8 and 9): those
// fall back to 9600 (entry 5). Every other index stays.
int guardModuleBaudIndex(int index);

// date1..date6 for "现在时间": year's last two digits, month, day, hour,
// minute, second, as decimal numbers without leading zeros.
std::array<std::string, 6> dateFieldsOf(const LocalTime& now);

} // namespace velt
