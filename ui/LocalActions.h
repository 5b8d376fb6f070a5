#pragma once
// The window's own small actions, as plain values: nothing here sends a
// request or touches the port.

#include "base/Clock.h"
#include "protocol/ModuleBaud.h" // guardModuleBaudIndex, for the list bt

#include <array>
#include <string>

namespace velt::ui {

// "Reset" in the offset and error-output groups.
inline constexpr const char* kFullsetResetText = "0";
inline constexpr const char* kErrOutResetText = "-204.8";

// date1..date6 for "现在时间": year's last two digits, month, day, hour,
// minute, second, as decimal numbers without leading zeros.
std::array<std::string, 6> dateFieldsOf(const LocalTime& now);

} // namespace velt::ui
