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

// After the parser found words it did not expect: those words in the order
// typed (the parser lists them backwards), named with the command they
// were given to, and how to name a gateway when one of them reads as a
// host ("-m tcp 10.0.0.7", as another tool takes it).
std::optional<std::string> unexpectedWords(CLI::App& app);

} // namespace velt::cli
