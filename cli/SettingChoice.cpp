#include "cli/SettingChoice.h"

#include "cli/Options.h"
#include "protocol/ModuleBaud.h"

namespace velt::cli {

bool gettable(const schema::Setting& s)
{
    return s.registers == 1 && s.scaling != schema::Scaling::Fixed;
}

bool settable(const schema::Setting& s)
{
    return s.writable && s.registers == 1 && s.scaling != schema::Scaling::Fixed;
}

namespace {

std::string keyList(bool forWriting)
{
    std::string out;
    for (const auto& s : schema::settings()) {
        if (!(forWriting ? settable(s) : gettable(s))) continue;
        out += (out.empty() ? "" : ", ") + std::string(s.key);
    }
    return out;
}

} // namespace

Result<const schema::Setting*, CommandFailure> settingFor(const std::string& key, bool forWriting)
{
    const schema::Setting* s = schema::findSetting(key);
    if (s && (forWriting ? settable(*s) : gettable(*s))) return s;
    std::string why = !s ? "unknown setting '" + key + "'" : "'" + key + "' cannot be " + (forWriting ? "set" : "read") + " this way";
    if (s && s->key == "clock") why += " (use 'velt4630 clock get|sync')";
    else if (s && s->key == "restart") why += " (use 'velt4630 restart')";
    return Unexpected(CommandFailure{ExitCode::Usage, why + "; settings: " + keyList(forWriting) + " (see 'velt4630 settings')"});
}

Result<std::vector<int>, CommandFailure> channelsFor(const schema::Setting& s, const std::string& text, bool forWriting)
{
    if (s.scope == schema::Scope::Module) {
        if (!text.empty()) return Unexpected(CommandFailure{ExitCode::Usage, std::string(s.key) + " is a module setting: it takes no --channel"});
        return std::vector<int>{0};
    }
    if (text.empty() && forWriting)
        return Unexpected(CommandFailure{ExitCode::Usage, std::string(s.key) + " is a channel setting: give --channel 1..8 or all"});
    if (auto channels = parseChannels(text)) return *channels;
    return Unexpected(CommandFailure{ExitCode::Usage, "--channel: '" + text + "' is not 1..8 or all"});
}

std::optional<std::string> unsendable(const schema::Setting& s, std::uint16_t word)
{
    if (s.id != schema::SettingId::BaudRate || isSettableModuleBaud(word)) return std::nullopt;
    std::string rates;
    for (const std::string_view name : schema::offeredNames(s)) rates += (rates.empty() ? "" : ", ") + std::string(name);
    return "\"" + shownValue(s, word) + "\" is not a rate the module can be set to (the window never sends it); rates: "
        + rates;
}

std::string shownValue(const schema::Setting& s, std::uint16_t word)
{
    if (s.id == schema::SettingId::PhysicalValue && static_cast<std::int16_t>(word) == schema::kPhysicalValueError)
        return "error";
    return schema::plainValue(s, word);
}

Cell valueCell(const schema::Setting& s, std::uint16_t word)
{
    return Cell::numeric(shownValue(s, word), schema::plainIsNumber(s));
}

std::string unitOf(const schema::Setting& s, std::uint16_t word)
{
    const bool unknownCode = s.scaling == schema::Scaling::ListCode && !schema::entryOfCode(*schema::findList(s.list), word);
    return unknownCode ? std::string() : std::string(s.unit);
}

std::string channelLabel(const schema::Setting& s, int channel)
{
    return s.scope == schema::Scope::Channel ? "CH" + std::to_string(channel + 1) : "";
}

std::vector<std::string> channelRuns(const std::vector<int>& channels)
{
    std::vector<std::string> runs;
    for (std::size_t i = 0; i < channels.size();) {
        std::size_t last = i;
        while (last + 1 < channels.size() && channels[last + 1] == channels[last] + 1) ++last;
        runs.push_back("CH" + std::to_string(channels[i] + 1) + (last > i ? "-CH" + std::to_string(channels[last] + 1) : ""));
        i = last + 1;
    }
    return runs;
}

} // namespace velt::cli
