#pragma once
// The simulated module's command line, read into plain values.

#include "protocol/NetworkLine.h"
#include "sim/ModuleModel.h"
#include "sim/SimSession.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velt::sim {

struct SimOptions {
    ModuleConfig module; // of the first station
    // Each its own module on the one line; the first is module.address.
    std::vector<std::uint8_t> addresses{1};
    SessionOptions session;
    std::vector<std::pair<int, SensorState>> sensors; // channel 0..7
    std::vector<std::pair<int, ChannelError>> channelErrors; // channel 0..7
    std::optional<protocol::net::NetworkLine> calibrator; // serve the simulated calibrator here
    bool calibratorPty = false;                           // or on a pseudo-terminal of its own
    std::string device; // use this device instead of a new pseudo-terminal
    std::string link;   // symlink to the pseudo-terminal
    std::optional<protocol::net::NetworkLine> network; // listen here instead (host, port, framing)
    bool strictLine = false; // answer only a master at the module's own line settings
    bool verbose = false;
    bool control = false; // modules leave and arrive as told on stdin
    bool help = false;
};

struct ParsedOptions {
    std::optional<SimOptions> options; // nullopt: error says why
    std::string error;
};

// The arguments after the program name.
ParsedOptions ParseSimOptions(const std::vector<std::string>& args);

// The configuration of each station: the options' module with that
// station's address and a seed of its own, so that random IDs differ.
std::vector<ModuleConfig> StationConfigs(const SimOptions& options);

std::string SimUsage();

// "[HOST:]PORT" for --tcp and --rtu-tcp: the loopback when no host is given;
// port 0 asks for any free port. nullopt when text is not such an address.
std::optional<protocol::net::NetworkLine> parseListenAddress(const std::string& text);

} // namespace velt::sim
