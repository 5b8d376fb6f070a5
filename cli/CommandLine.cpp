#include "cli/CommandLine.h"
#include "cli/CommandLineDefinition.h"

#include "cli/Commands.h"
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

void addConnectionOptions(CLI::App& sub, LineOptions& c)
{
    const char* group = "Connection";
    // No envname here: the parser would give the environment's port to every
    // other subcommand's --port, all of which write this one variable, after
    // the command line's. The environment is read once the parse is done.
    sub.add_option("-p,--port", c.port, "COMn (numbered as in the window's port list) or a device path (default: $VELT4630_PORT)")
        ->group(group);
    sub.add_option("-b,--baud", c.baud, "line rate in bit/s")->capture_default_str()->group(group);
    sub.add_option("--parity", c.parity, "none, even or odd")
        ->check(CLI::IsMember({"none", "even", "odd"}, CLI::ignore_case))->capture_default_str()->group(group);
    sub.add_option("--stop-bits", c.stopBits, "1 or 2")->check(CLI::IsMember({1, 2}))->capture_default_str()->group(group);
    sub.add_option("-a,--address", c.address, "station address of the module")
        ->check(CLI::Range(1, 254))->capture_default_str()->group(group);
    sub.add_option("--timeout", c.timeoutMs, "reply timeout per request, ms (default 1000; scan: request and reply line time + 12)")
        ->check(CLI::Range(1, 60000))->group(group);
    sub.add_option("--retries", c.retries, "retries after a timeout or a bad reply (default 2; scan: 0)")
        ->check(CLI::Range(0, 20))->group(group);
}

void addJsonFlag(CLI::App& sub, Common& common)
{
    sub.add_flag("--json", common.json, "print JSON instead of a table");
}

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
    app.require_subcommand(1);
    app.footer(kExitCodeHelp);

    Common& common = line.common;
    GetArgs& get = line.get;
    SetArgs& set = line.set;
    ReadArgs& read = line.read;
    DumpArgs& dump = line.dump;
    ApplyArgs& apply = line.apply;
    ScanArgs& scan = line.scan;
    std::function<CommandResult()>& chosen = line.chosen;

    auto* ports = app.add_subcommand("ports", "list the port numbers and the devices behind them");
    addJsonFlag(*ports, common);
    ports->callback([&] { chosen = [&] { return runPorts(common); }; });

    auto* getCmd = app.add_subcommand("get", "read a setting from the module");
    getCmd->add_option("setting", get.setting, "setting key, e.g. input-type, upper-limit, baud")->required();
    getCmd->add_option("-c,--channel", get.channel, "channel 1..8 or all (default: all, for channel settings)");
    getCmd->callback([&] { chosen = [&] { return runGet(common, get); }; });

    auto* setCmd = app.add_subcommand("set", "write a setting to the module");
    setCmd->add_option("setting", set.setting, "setting key, e.g. input-type, upper-limit, baud")->required();
    setCmd->add_option("value", set.value, "value, e.g. K, 4-20mA, 100.2, 9600, none (the window's texts work too)")->required();
    setCmd->add_option("-c,--channel", set.channel, "channel 1..8 or all (required for channel settings)");
    setCmd->footer(std::string("Every setting with its range and values: velt4630 settings\n\n") + kExitCodeHelp);
    setCmd->callback([&] { chosen = [&] { return runSet(common, set); }; });

    auto* settingsCmd = app.add_subcommand("settings", "list every setting: scope, range, resolution, unit, values");
    addJsonFlag(*settingsCmd, common);
    settingsCmd->callback([&] { chosen = [&] { return runSettings(common); }; });

    auto* readCmd = app.add_subcommand("read", "read the live values of every channel and the module temperature");
    readCmd->add_option("-w,--watch", read.watchSeconds, "repeat every SECONDS until interrupted (with --json: JSON Lines, one object per reading)")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // CLI11's own range check would print the largest double.
                try {
                    std::size_t used = 0;
                    if (std::stod(text, &used) > 0 && used == text.size()) return {};
                } catch (const std::exception&) {
                }
                return "'" + text + "' is not a number of seconds above 0";
            },
            "SECONDS"));
    readCmd->add_option("--csv", read.csvFile, "append one row per reading to FILE")->type_name("FILE");
    readCmd->callback([&] { chosen = [&] { return runRead(common, read); }; });

    auto* dumpCmd = app.add_subcommand("dump", "write the module's whole configuration as a JSON profile");
    dumpCmd->add_option("-o,--output", dump.outputFile, "write to FILE instead of stdout")->type_name("FILE");
    dumpCmd->callback([&] { chosen = [&] { return runDump(common, dump); }; });

    auto* applyCmd = app.add_subcommand("apply", "write a profile to the module");
    applyCmd->add_option("file", apply.file, "profile (JSON), as written by dump")->required()->check(CLI::ExistingFile);
    applyCmd->add_flag("--verify", apply.verify, "read everything back and list each mismatch");
    applyCmd->add_flag("-n,--dry-run", apply.dryRun, "show what would be written, write nothing");
    applyCmd->add_flag("--all", apply.all, "write every setting, not only those that differ");
    applyCmd->add_flag("--include-line", apply.includeLine, "also write station address and line settings (last)");
    applyCmd->callback([&] { chosen = [&] { return runApply(common, apply); }; });

    CommissionArgs& commission = line.commission;
    auto* commissionCmd = app.add_subcommand("commission", "give one module after another a profile, each verified and recorded");
    commissionCmd->add_option("profile", commission.profile, "profile (JSON), as written by dump")->required()->check(CLI::ExistingFile);
    commissionCmd->add_option("--assign-addresses", commission.assign, "give each module the next address of FROM-TO never handed out in the record")
        ->type_name("FROM-TO");
    commissionCmd->add_option("--record", commission.record, "a record file, or postgresql://USER@HOST[:PORT]/DB (default: ~/.local/share/velt4630/commissioning.sqlite)")
        ->type_name("TARGET");
    commissionCmd->add_option("--count", commission.count, "end after N modules (default: until Ctrl-C)")->check(CLI::Range(1, 1000000))->type_name("N");
    commissionCmd->footer(std::string("--address is where a new module answers; see docs/commissioning.md\n\n") + kExitCodeHelp);
    commissionCmd->callback([&] { chosen = [&] { return runCommission(common, commission); }; });

    auto* scanCmd = app.add_subcommand("scan", "find every module that answers");
    scanCmd->add_option("--ports", scan.ports, "ports to scan, comma separated (default: --port)");
    scanCmd->add_option("--bauds", scan.bauds, "rates to scan, comma separated (default: --baud)");
    scanCmd->add_option("--addresses", scan.addresses, "addresses, e.g. 1-247 or 1,5,17")->default_str("1-247");
    scanCmd->callback([&] { chosen = [&] { return runScan(common, scan); }; });

    auto* clockCmd = app.add_subcommand("clock", "the module's clock");
    clockCmd->require_subcommand(1);
    auto* clockGet = clockCmd->add_subcommand("get", "read the module's clock");
    clockGet->callback([&] { chosen = [&] { return runClockGet(common); }; });
    auto* clockSync = clockCmd->add_subcommand("sync", "set the module's clock to this computer's local time");
    clockSync->callback([&] { chosen = [&] { return runClockSync(common); }; });

    auto* recordCmd = app.add_subcommand("record", "switch the module's data recording");
    recordCmd->require_subcommand(1);
    auto* recordOn = recordCmd->add_subcommand("on", "recording on");
    recordOn->callback([&] { chosen = [&] { return runRecord(common, true); }; });
    auto* recordOff = recordCmd->add_subcommand("off", "recording off");
    recordOff->callback([&] { chosen = [&] { return runRecord(common, false); }; });

    auto* restartCmd = app.add_subcommand("restart", "restart the module");
    restartCmd->callback([&] { chosen = [&] { return runRestart(common); }; });

    RecordsArgs& records = line.records;
    auto* recordsCmd = app.add_subcommand("records", "read back the commissioning record");
    recordsCmd->add_option("--record", records.record, "a record file, or postgresql://USER@HOST[:PORT]/DB (default: ~/.local/share/velt4630/commissioning.sqlite)")
        ->type_name("TARGET");
    recordsCmd->add_option("--since", records.since, "rows from this date or ISO 8601 date-time on")->type_name("DATE");
    recordsCmd->add_option("--id", records.id, "rows of this module ID")->type_name("ID");
    recordsCmd->add_flag("--failed", records.failed, "rows of modules not verified");
    auto* recordsJson = recordsCmd->add_flag("--json", records.json, "print JSON instead of a table");
    recordsCmd->add_flag("--csv", records.csv, "print CSV (RFC 4180) instead of a table")->excludes(recordsJson);
    recordsCmd->callback([&] { chosen = [&] { return runRecords(records); }; });

    for (auto* sub : {getCmd, setCmd, readCmd, dumpCmd, applyCmd, commissionCmd, scanCmd, clockGet, clockSync, recordOn, recordOff, restartCmd}) {
        addConnectionOptions(*sub, common.connection);
        addJsonFlag(*sub, common);
    }
}

int runCommandLine(int argc, char** argv)
{
    CLI::App app(kAbout, kProgram);
    ParsedLine line;
    defineCommandLine(app, line);
    Common& common = line.common;
    std::function<CommandResult()>& chosen = line.chosen;

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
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
        const auto plain = aboutCommand ? unknownCommand(app, std::vector<std::string>(argv + 1, argv + argc)) : std::nullopt;
        std::fprintf(stderr, "%s: %s\nRun '%s --help' for usage.\n", kProgram, plain ? plain->c_str() : e.what(), kProgram);
        return static_cast<int>(ExitCode::Usage);
    }
    if (common.connection.port.empty()) {
        if (const char* fromEnvironment = std::getenv("VELT4630_PORT")) common.connection.port = fromEnvironment;
    }
    return chosen ? finish(chosen()) : static_cast<int>(ExitCode::Usage);
}

} // namespace velt::cli
