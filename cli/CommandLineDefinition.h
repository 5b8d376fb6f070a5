#pragma once
// The command line's definition, apart from running it: the parser and the
// shell completion read the same subcommands and options.

#include "cli/Commands.h"

#include <CLI/CLI.hpp>

#include <functional>

namespace velt::cli {

inline constexpr const char* kProgram = "velt4630";
inline constexpr const char* kAbout = "Set up and read VELT4630 modules over a serial line (Modbus RTU).";

// What a parse fills in: the options and the subcommand to run.
struct ParsedLine {
    Common common;
    GetArgs get;
    SetArgs set;
    ReadArgs read;
    DumpArgs dump;
    ApplyArgs apply;
    CommissionArgs commission;
    ScanArgs scan;
    std::function<Outcome()> chosen;
};

// Adds every subcommand and option to app, bound to line.
void defineCommandLine(CLI::App& app, ParsedLine& line);

} // namespace velt::cli
