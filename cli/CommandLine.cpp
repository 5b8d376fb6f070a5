/*
 * Builds the command line with CLI11, parses argv and runs the subcommand the parse picked. Each
 * subcommand's setup binds its options into one shared ParsedLine, and the picked subcommand's
 * callback stores its run in chosen. After the parse, the port can still come from the environment
 * and a plain timeout can be refused. Only then does chosen run, and its result becomes the exit
 * code.
 */
#include "cli/CommandLine.h"
#include "cli/CommandLineDefinition.h"

#include "cli/Commands.h"
#include "cli/LeadingOptions.h"
#include "cli/OptionChecks.h"
#include "cli/Output.h"
#include "cli/UnknownCommand.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string_view>

#ifndef VELT_VERSION
#define VELT_VERSION "0"
#endif

namespace velt::cli {
namespace {

// A success carries its ExitCode directly; a failure is reported and exits with the failure's own
// code.
int finish(const CommandResult& outcome)
{
    if (outcome) return static_cast<int>(*outcome);
    const auto& failure = outcome.error();
    reportFailure(failure);
    return static_cast<int>(failure.code);
}

} // namespace

void defineCommandLine(CLI::App& app, ParsedLine& line)
{
    app.set_version_flag("--version", std::string(kProgram) + " " + VELT_VERSION);
    // Exactly one subcommand is allowed; a missing one fails the parse as a RequiredError, handled
    // below.
    app.require_subcommand(1);
    app.footer(kExitCodeHelp);

    // In the order --help lists them.
    for (auto setup : {setupPorts, setupGet, setupSet, setupSettings, setupRead, setupDump, setupApply, setupCommission,
                       setupAccuracy, setupScan, setupClock, setupRecord, setupRestart, setupRecords})
        setup(app, line);
}

int runCommandLine(int argc, char** argv)
{
    CLI::App app(kAbout, kProgram);
    ParsedLine line;
    defineCommandLine(app, line);
    Common& common = line.common;
    std::function<CommandResult()>& chosen = line.chosen;

    // args is also what unknownCommand inspects when the parse fails.
    const std::vector<std::string> args = commonOptionsAfterCommand(app, std::vector<std::string>(argv + 1, argv + argc));
    try {
        app.parse(std::vector<std::string>(args.rbegin(), args.rend())); // the parser takes them last first
    } catch (const CLI::CallForHelp& e) {
        // Help and version requests arrive as exceptions; app.exit prints what they ask for and
        // returns their exit code.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // A command missing or not one of ours comes as a required or an
        // extra argument; unknownCommand tells from the registered names.
        const bool aboutCommand =
            dynamic_cast<const CLI::RequiredError*>(&e) != nullptr || dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr;
        auto plain = aboutCommand ? unknownCommand(app, args) : std::nullopt;
        // An ExtrasError that unknownCommand could not name falls back to unexpectedWords; other
        // errors keep CLI11's own text.
        if (!plain && dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) plain = unexpectedWords(app);
        std::fprintf(stderr, "%s: %s\nRun '%s --help' for usage.\n", kProgram, plain ? plain->c_str() : e.what(), kProgram);
        return static_cast<int>(ExitCode::Usage);
    }
    // A --port on the command line wins; VELT4630_PORT only fills a port left empty.
    if (common.connection.port.empty()) {
        if (const char* fromEnvironment = std::getenv("VELT4630_PORT")) common.connection.port = fromEnvironment;
    }
    if (const auto refused = plainTimeoutTooShort(common.connection)) {
        reportFailure(*refused);
        return static_cast<int>(refused->code);
    }
    // chosen stays empty when no subcommand callback ran, which exits with Usage.
    return chosen ? finish(chosen()) : static_cast<int>(ExitCode::Usage);
}

} // namespace velt::cli
