// get and set: one setting, on one channel or all.
#include "cli/Commands.h"

#include "cli/ModuleSession.h"
#include "cli/Output.h"
#include "cli/SettingChoice.h"
#include "profile/Profile.h"

namespace velt::cli {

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
    const auto word = protocol::schema::parseExact(s, args.value);
    if (std::holds_alternative<protocol::InvalidInput>(word))
        return Unexpected(CommandFailure{ExitCode::Usage, args.setting + " " + profile::quoted(args.value) + ": " + protocol::schema::refusalOf(s, args.value)});
    if (const auto why = unsendable(s, std::get<std::uint16_t>(word))) return Unexpected(CommandFailure{ExitCode::Usage, args.setting + ": " + *why});

    auto opened = ModuleSession::open(common.connection);
    if (!opened) return Unexpected(opened.error());
    ModuleSession& session = **opened;
    Table table{{"SETTING", "CHANNEL", "VALUE", "PORT", "STATION"}, {}};
    for (int ch : (*channels)) {
        const protocol::schema::SettingValue v{args.setting, ch, std::get<std::uint16_t>(word)};
        if (auto written = session.write(v); !written) return Unexpected(written.error());
        table.rows.push_back({v.key, channelLabel(s, ch), valueCell(s, v.word), session.portName(),
                              Cell::numeric(std::to_string(session.address()))});
    }
    print(common, table);
    return ExitCode::Ok;
}

} // namespace velt::cli
