#pragma once
// The simulated module's command line, read into plain values.

#include "sim/ModuleModel.h"
#include "sim/SimSession.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velt::sim {

struct SimOptions {
    ModuleConfig module;
    SessionOptions session;
    std::vector<std::pair<int, SensorState>> sensors; // channel 0..7
    std::string device; // use this device instead of a new pseudo-terminal
    std::string link;   // symlink to the pseudo-terminal
    bool verbose = false;
    bool help = false;
};

struct ParsedOptions {
    std::optional<SimOptions> options; // nullopt: error says why
    std::string error;
};

// The arguments after the program name.
ParsedOptions ParseSimOptions(const std::vector<std::string>& args);

std::string SimUsage();

} // namespace velt::sim
