#pragma once
// A calibrator's remote command set as a file (docs/calibrator.md): per
// quantity the commands that source it, how the output goes on and off, the
// identity and error queries, the route to a channel where it has one, and
// its serial line. Commands are templates: {value} (in the unit the
// description names), {type} (the thermocouple's letter), {channel} (1 to
// 8) and {temperature} (a fixed cold junction, °C). Versioned JSON, read
// like a profile: every problem named by its place.

#include "base/Result.h"
#include "calibrator/Calibrator.h"
#include "profile/Profile.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velt::calibrator {

inline constexpr std::string_view kDescriptionFormat = "velt4630-calibrator";
inline constexpr int kDescriptionVersion = 1;
inline constexpr std::size_t kMaxDescriptionBytes = 64 * 1024;

struct SourceCommands {
    std::string unit; // of {value}: A or mA; V or mV; °C
    double scale = 1; // {value} = the quantity's value x scale
    std::vector<std::string> commands;
};

struct SerialSettings {
    int baud = 9600;
    std::string parity = "none"; // none, odd, even
    int stopBits = 1;
    bool operator==(const SerialSettings&) const = default;
};

struct Description {
    std::string name;
    std::string lineEnd = "\n";
    std::vector<std::string> onOpen; // e.g. *CLS
    std::string identify;            // "" when it has no identity query
    std::string errorQuery;
    std::string noError; // a regular expression its answer matches when all is well
    std::vector<std::string> outputOn;
    std::vector<std::string> outputOff;
    std::vector<std::string> route; // empty: the operator connects the output
    std::map<Quantity, SourceCommands> sources;
    std::vector<std::string> coldJunctionInternal;
    std::vector<std::string> coldJunctionFixed;
    int answerTimeoutMs = 2000;
    SerialSettings serial;
};

using ParsedDescription = Result<Description, std::vector<profile::ProfileError>>;
ParsedDescription parseDescription(std::string_view json);

// A template with its placeholders filled; a placeholder with no value
// given stays as it is (the parser refuses those a command cannot have).
struct Fill {
    std::string value{};
    std::string type{};
    std::string channel{};
    std::string temperature{};
};
std::string filled(const std::string& command, const Fill& fill);

// A number as a command writes it: fixed point, no exponent, no trailing zeros ("0.012", "12", "-0.5").
std::string commandNumber(double value);

// The description of velt4630-sim's calibrator (docs/calibrators/velt4630-sim.json).
std::string_view simulatedDescriptionText();

} // namespace velt::calibrator
