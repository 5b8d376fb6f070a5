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

// What --port takes, as help and messages name it.
inline constexpr const char* kPortForms = "COMn, a device path, tcp://HOST[:PORT] (Modbus TCP gateway) or rtu+tcp://HOST:PORT";

// The device a name opens: a path with a '/' as given, a relative one
// ("ind/a/m", "./sim") from the current directory; a bare name ("bench2")
// is the file of that name in the current directory when there is one,
// else /dev/NAME. COMn and network lines are left as they are.
std::string devicePathFor(const std::string& text);

// The port number for "COM3" (any case) or for a device path; a device
// that the map does not hold is mapped for this run to the next free number.
// nullopt for an empty text.
std::optional<int> portNumberFor(const std::string& text, serial::PortMap& map);
// A port name that is meant as a network line must be a good one
// ("rtu+tcp://gw" without its port is not): else the usage failure saying why.
Result<void, CommandFailure> checkNetworkLine(const std::string& text);

// No --port and no VELT4630_PORT.
CommandFailure noPortGiven();

// For a word that reads as a host, an IP address or a TCP port number
// rather than a device ("10.0.0.7", "gw-3:4001", "502"): how to name a
// gateway instead. Empty for anything else.
std::string gatewayHint(const std::string& text);

// The failure in the command's words; port is the name as asked ("COM3" or
// a device path). The device tried is named whenever it differs.
CommandFailure describeOpenFailure(const std::string& port, const serial::OpenFailure& f);

} // namespace velt::cli
