#pragma once
// The subcommands: each file holds a subcommand's setup (its options and
// help) beside its run, which prints the result on stdout (a table, or JSON
// with --json) and returns how the command ends. The command line is the
// list of setups.

#include "cli/ExitCode.h"
#include "cli/Options.h"

#include <CLI/CLI.hpp>

#include <functional>

namespace velt::cli {

using CommandResult = Result<ExitCode, CommandFailure>;

// What a parse fills in: the options every subcommand shares, and the run
// of the subcommand given.
struct ParsedLine {
    Common common;
    std::function<CommandResult()> chosen;
};

// The line to the module (--port, --baud, ...) and --json.
void addModuleOptions(CLI::App& sub, Common& common);
void addJsonFlag(CLI::App& sub, Common& common);
// run is what the command does when sub is the subcommand given.
void whenChosen(CLI::App& sub, ParsedLine& line, std::function<CommandResult()> run);

void setupPorts(CLI::App& app, ParsedLine& line);
void setupGet(CLI::App& app, ParsedLine& line);
void setupSet(CLI::App& app, ParsedLine& line);
void setupSettings(CLI::App& app, ParsedLine& line);
void setupRead(CLI::App& app, ParsedLine& line);
void setupDump(CLI::App& app, ParsedLine& line);
void setupApply(CLI::App& app, ParsedLine& line);
void setupCommission(CLI::App& app, ParsedLine& line);
void setupAccuracy(CLI::App& app, ParsedLine& line);
void setupScan(CLI::App& app, ParsedLine& line);
void setupClock(CLI::App& app, ParsedLine& line);
void setupRecord(CLI::App& app, ParsedLine& line);
void setupRestart(CLI::App& app, ParsedLine& line);
void setupRecords(CLI::App& app, ParsedLine& line);

} // namespace velt::cli
