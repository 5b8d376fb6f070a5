#pragma once
// The line settings a master has set on its side of the line, and whether
// the module would hear it at them: a real module at 19200 bit/s hears
// only noise from a master at 9600. A pseudo-terminal carries no signal
// rate, but its settings can be read from either side, so the simulated
// module can answer only a master that is at its own settings.

#include "sim/ModuleModel.h"

#include <optional>
#include <string>

namespace velt::sim {

// NoneOrEven: what a pseudo-terminal shows for either.
enum class LineParity { None, Odd, Even, NoneOrEven };

struct LineSettings {
    int baud = 0; // 0: a rate without a number we know
    int stopBits = 1;
    LineParity parity = LineParity::None;
    bool operator==(const LineSettings&) const = default;
};

// "9600 bit/s, no parity, 1 stop bit".
std::string describe(const LineSettings& line);

// The settings the module's registers hold. Its 1.5 stop bits are heard by
// a master at 2, as the window's stop-bit list advises.
LineSettings moduleLine(const ModuleModel& module);

// Why the module does not hear a master at these settings; nullopt when it
// does.
std::optional<std::string> lineMismatch(const LineSettings& master, const ModuleModel& module);

} // namespace velt::sim
