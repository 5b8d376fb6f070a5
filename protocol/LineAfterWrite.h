#pragma once
// Where a module talks after a write to its own station address or line
// settings: it answers that write as it was and talks at the new setting
// from the next request on. The command and the overview follow it there.

#include "protocol/ModuleSchema.h"

#include <optional>

namespace velt::protocol {

// The master's side of a line to one module.
struct LineSettings {
    long baud = 9600;
    int parity = 0;   // 0 none, 1 odd, 2 even
    int stopBits = 1; // 1 or 2
    int address = 1;
    bool operator==(const LineSettings&) const = default;
};

// The settings that reach the module after value was written to it;
// nullopt for a setting that does not move the module. The module's 1.5
// stop bits are heard with 2, as the window's stop-bit list advises.
std::optional<LineSettings> lineAfterWrite(const LineSettings& before, const schema::SettingValue& value);

} // namespace velt::protocol
