#pragma once
// The options every command shares (the connection and --json) typed
// before the command, as users of other Modbus tools do
// ("velt4630 --port COM3 get id"): moved after the command's words, so
// that the parser takes them as the command's own, with the same checks.

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace velt::cli {

// args without the program name, in the order typed.
std::vector<std::string> commonOptionsAfterCommand(const CLI::App& app, const std::vector<std::string>& args);

} // namespace velt::cli
