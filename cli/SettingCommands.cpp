// get and set: one setting, on one channel or all.
#include "cli/Commands.h"

#include "cli/ModuleSession.h"
#include "cli/Output.h"
#include "cli/SettingChoice.h"
#include "profile/Profile.h"

#include <memory>

namespace velt::cli {
namespace {

struct GetArgs {
    std::string setting;
    std::string channel; // "1".."8", "all" or empty (module settings)
};

struct SetArgs {
    std::string setting;
    std::string value;
    std::string channel;
};

// The key and channels are checked before the port is opened, so a usage error never touches the
// line.
CommandResult runGet(const Common& common, const GetArgs& args)
{
    const auto setting = settingFor(args.setting, false);
    if (!setting) return Unexpected(setting.error());
    const protocol::schema::Setting& s = **setting;
    const auto channels = channelsFor(s, args.channel, false);
    if (!channels) return Unexpected(channels.error());

    auto opened = ModuleSession::open(common.connection);
    if (!opened) return Unexpected(opened.error());
    ModuleSession& session = **opened;
    // All chosen channels go in one read; if any value is unreadable, the whole command fails and
    // nothing is printed.
    const auto read = session.read({{&s, (*channels)}});
    if (!read) return Unexpected(read.error());
    const auto& result = (*read);
    if (!result.unreadable.empty()) return Unexpected(session.refusal(result));

    Table table{{"SETTING", "CHANNEL", "VALUE", "UNIT"}, {}};
    for (const auto& v : result.values)
        table.rows.push_back({v.key, channelLabel(s, v.channel), valueCell(s, v.word), unitOf(s, v.word)});
    print(common, table);
    return ExitCode::Ok;
}

CommandResult runSet(const Common& common, const SetArgs& args)
{
    const auto setting = settingFor(args.setting, true);
    if (!setting) return Unexpected(setting.error());
    const protocol::schema::Setting& s = **setting;
    const auto channels = channelsFor(s, args.channel, true);
    if (!channels) return Unexpected(channels.error());
    // parseExact holds either an InvalidInput or the exact word; only the word passes beyond this
    // check.
    const auto word = protocol::schema::parseExact(s, args.value);
    if (std::holds_alternative<protocol::InvalidInput>(word))
        return Unexpected(CommandFailure{ExitCode::Usage, args.setting + " " + profile::quoted(args.value) + ": " + protocol::schema::refusalOf(s, args.value)});
    // A rate the module cannot be set to is refused here, before any port is opened.
    if (const auto why = unsendable(s, std::get<std::uint16_t>(word))) return Unexpected(CommandFailure{ExitCode::Usage, args.setting + ": " + *why});

    auto opened = ModuleSession::open(common.connection);
    if (!opened) return Unexpected(opened.error());
    ModuleSession& session = **opened;
    Table table{{"SETTING", "CHANNEL", "VALUE", "PORT", "STATION"}, {}};
    // Channels are written one at a time; the first failing write ends the command, so earlier
    // channels stay written and no table is printed.
    for (int ch : (*channels)) {
        const protocol::schema::SettingValue v{args.setting, ch, std::get<std::uint16_t>(word)};
        if (auto written = session.write(v); !written) return Unexpected(written.error());
        // Each row names the port and station the session wrote to, so the output shows which
        // module changed.
        table.rows.push_back({v.key, channelLabel(s, ch), valueCell(s, v.word), session.portName(),
                              Cell::numeric(std::to_string(session.address()))});
    }
    print(common, table);
    return ExitCode::Ok;
}

} // namespace

void setupGet(CLI::App& app, ParsedLine& line)
{
    // The arguments live in a shared_ptr the callback holds, so they outlive setupGet; common is
    // captured by reference, so the parsed line must outlive the run.
    auto args = std::make_shared<GetArgs>();
    auto* sub = app.add_subcommand("get", "read a setting from the module");
    sub->add_option("setting", args->setting, "setting key, e.g. input-type, upper-limit, baud")->required();
    sub->add_option("-c,--channel", args->channel, "channel 1..8 or all (default: all, for channel settings)");
    addModuleOptions(*sub, line.common);
    whenChosen(*sub, line, [&common = line.common, args] { return runGet(common, *args); });
}

void setupSet(CLI::App& app, ParsedLine& line)
{
    auto args = std::make_shared<SetArgs>();
    auto* sub = app.add_subcommand("set", "write a setting to the module");
    sub->add_option("setting", args->setting, "setting key, e.g. input-type, upper-limit, baud")->required();
    sub->add_option("value", args->value, "value, e.g. K, 4-20mA, 100.2, 9600, none (the window's texts work too)")->required();
    sub->add_option("-c,--channel", args->channel, "channel 1..8 or all (required for channel settings)");
    // The footer points to the settings command, since a value's accepted forms depend on the
    // setting.
    sub->footer(std::string("Every setting with its range and values: velt4630 settings\n\n") + kExitCodeHelp);
    addModuleOptions(*sub, line.common);
    whenChosen(*sub, line, [&common = line.common, args] { return runSet(common, *args); });
}

} // namespace velt::cli
