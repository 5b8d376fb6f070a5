#pragma once
// The command line's definition, apart from running it: the parser and the
// shell completion read the same subcommands and options.

#include "cli/Commands.h"

#include <CLI/CLI.hpp>

namespace velt::cli {

inline constexpr const char* kProgram = "velt4630";
inline constexpr const char* kAbout = "Set up and read VELT4630 modules over a serial line (Modbus RTU).";

// Adds every subcommand and option to app, bound to line.
void defineCommandLine(CLI::App& app, ParsedLine& line);

} // namespace velt::cli
