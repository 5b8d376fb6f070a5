/*
 * Adds the options shared by the subcommands that talk to a module, and hooks a subcommand's run
 * into the parse. addModuleOptions binds the connection options to the one Common::connection and
 * adds --json. whenChosen makes the subcommand's CLI11 callback store its run in
 * ParsedLine::chosen, which runCommandLine calls once the parse and its own checks are done.
 */
#include "cli/Commands.h"

#include "cli/OptionChecks.h"
#include "cli/PortOpening.h"

namespace velt::cli {

void addModuleOptions(CLI::App& sub, Common& common)
{
    LineOptions& c = common.connection;
    const char* group = "Connection";
    // No envname here: the parser would give the environment's port to every
    // other subcommand's --port, all of which write this one variable, after
    // the command line's. The environment is read once the parse is done.
    sub.add_option("-p,--port", c.port, std::string(kPortForms) + "; COMn as numbered in the window's port list (default: $VELT4630_PORT)")
        ->group(group);
    sub.add_option("-b,--baud", c.baud, "line rate in bit/s")->check(baudCheck())->capture_default_str()->group(group);
    sub.add_option("--parity", c.parity, "none, even or odd")
        ->check(parityCheck())->check(CLI::IsMember({"none", "even", "odd"}, CLI::ignore_case))->capture_default_str()->group(group);
    sub.add_option("--stop-bits", c.stopBits, "1 or 2")->check(stopBitsCheck())->check(CLI::IsMember({1, 2}))->capture_default_str()->group(group);
    sub.add_option("-a,--address", c.address, "station address of the module")
        ->check(wholeNumberCheck("a station address", 1, kHighestAddress))->check(CLI::Range(1, 254))->capture_default_str()->group(group);
    sub.add_option("--timeout", c.timeoutMs,
                   "reply timeout per request: 500ms, 1s, 1.5s; a plain number is ms (default 1000; scan: request and reply line time + 12)")
        ->transform(timeoutCheck(c))->type_name("TIME")->group(group);
    sub.add_option("--retries", c.retries, "retries after a timeout or a bad reply (default 2; scan: 0)")
        ->check(wholeNumberCheck("a number of retries", 0, 20))->check(CLI::Range(0, 20))->group(group);
    addJsonFlag(sub, common);
}

void addJsonFlag(CLI::App& sub, Common& common)
{
    sub.add_flag("--json", common.json, "print JSON instead of a table");
}

void whenChosen(CLI::App& sub, ParsedLine& line, std::function<CommandResult()> run)
{
    // line is captured by reference, so the ParsedLine must outlive the parse; the callback only
    // records run and does not call it.
    sub.callback([&line, run = std::move(run)] { line.chosen = run; });
}

} // namespace velt::cli
