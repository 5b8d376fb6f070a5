#pragma once
// Plain words for a command line whose command or action is missing or not
// one of ours: the parser itself only says that a subcommand is required.

#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace velt::cli {

// args without the program name. Nothing when the commands named are
// fine (the parser's own message then stands).
std::optional<std::string> unknownCommand(CLI::App& app, const std::vector<std::string>& args);

} // namespace velt::cli
