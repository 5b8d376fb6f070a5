#pragma once
// Naming the port a command line asks for, and saying in English why it
// did not open: the same meanings the window gives (permission refused
// with the dialout hint, port held by another program, no such device).

#include "cli/ExitCode.h"
#include "serial/OpenRefusal.h"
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

// The failure in the command's words; port is the name as asked ("COM3" or
// a device path).
CommandFailure describeOpenFailure(const std::string& port, const serial::OpenFailure& f);

} // namespace velt::cli
