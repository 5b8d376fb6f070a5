#pragma once
// Naming the port a command line asks for, and saying in English why it
// did not open: the same meanings the window gives (permission refused
// with the dialout hint, port held by another program, no such device).

#include "cli/ExitCode.h"
#include "serial/PortMap.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velt::cli {

// The device a path names: a relative path ("ind/a/m", "./sim") from the
// current directory; a bare name ("ttyUSB0") and an absolute path as given.
std::string devicePathFor(const std::string& text);

// The port number for "COM3" (any case) or for a device path; a device
// that the map does not hold is mapped for this run to the next free number.
// nullopt for an empty text.
std::optional<int> portNumberFor(const std::string& text, serial::PortMap& map);
// A port name that is meant as a network line must be a good one
// ("rtu+tcp://gw" without its port is not): else the usage failure saying why.
Result<void, CommandFailure> checkNetworkLine(const std::string& text);

struct OpenFailure {
    std::string port;        // as asked: "COM3" or a device path
    std::string device;      // "" when the number has no device
    int code = 1;            // the port object's open code
    std::string systemText;  // the system's words for the failure
    bool permission = false; // refused permission
    bool inUse = false;      // held by another program
    std::int64_t holderPid = 0; // that program, when known
    int baud = 0;
};

CommandFailure describeOpenFailure(const OpenFailure& f);

} // namespace velt::cli
