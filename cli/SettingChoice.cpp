/*
 * Maps a command line's setting key and --channel text onto a schema setting and a list of 0-based
 * channels, and turns register words into the text, table cells and units that commands print.
 * settingFor and channelsFor are the checks get and set run before any port is opened. The
 * gettable and settable gates decide both what those checks accept and which keys an error message
 * lists. shownValue is the single source of a value's text, so unsendable's message and valueCell
 * spell a word the same way.
 */
#include "cli/SettingChoice.h"

#include "cli/Options.h"
#include "protocol/ModuleBaud.h"

namespace velt::cli {

// Multi-register settings and Fixed-scaled ones are kept out of get and set; settable also needs
// the setting to be writable.
bool gettable(const protocol::schema::Setting& s)
{
    return s.registers == 1 && s.scaling != protocol::schema::Scaling::Fixed;
}

bool settable(const protocol::schema::Setting& s)
{
    return s.writable && s.registers == 1 && s.scaling != protocol::schema::Scaling::Fixed;
}

namespace {

// Lists every schema setting that passes the same gate settingFor applies, so the keys offered in
// an error are exactly the keys that would be accepted.
std::string keyList(bool forWriting)
{
    std::string out;
    for (const auto& s : protocol::schema::settings()) {
        if (!(forWriting ? settable(s) : gettable(s))) continue;
        out += (out.empty() ? "" : ", ") + std::string(s.key);
    }
    return out;
}

} // namespace

Result<const protocol::schema::Setting*, CommandFailure> settingFor(const std::string& key, bool forWriting)
{
    const protocol::schema::Setting* s = protocol::schema::findSetting(key);
    if (s && (forWriting ? settable(*s) : gettable(*s))) return s;
    // A key the schema knows but the gate refuses gets its own message, not "unknown".
    std::string why = !s ? "unknown setting '" + key + "'" : "'" + key + "' cannot be " + (forWriting ? "set" : "read") + " this way";
    if (s && s->key == "clock") why += " (use 'velt4630 clock get|sync')";
    else if (s && s->key == "restart") why += " (use 'velt4630 restart')";
    return Unexpected(CommandFailure{ExitCode::Usage, why + "; settings: " + keyList(forWriting) + " (see 'velt4630 settings')"});
}

Result<std::vector<int>, CommandFailure> channelsFor(const protocol::schema::Setting& s, const std::string& text, bool forWriting)
{
    // A module setting reads or writes once, on channel 0, so callers can loop over the result the
    // same way for both scopes.
    if (s.scope == protocol::schema::Scope::Module) {
        if (!text.empty()) return Unexpected(CommandFailure{ExitCode::Usage, std::string(s.key) + " is a module setting: it takes no --channel"});
        return std::vector<int>{0};
    }
    // Only writing demands --channel; when reading, empty text goes on to parseChannels.
    if (text.empty() && forWriting)
        return Unexpected(CommandFailure{ExitCode::Usage, std::string(s.key) + " is a channel setting: give --channel 1..8 or all"});
    if (auto channels = parseChannels(text)) return *channels;
    return Unexpected(CommandFailure{ExitCode::Usage, "--channel: '" + text + "' is not 1..8 or all"});
}

std::optional<std::string> unsendable(const protocol::schema::Setting& s, std::uint16_t word)
{
    // Only the baud-rate setting is checked; any other setting returns nullopt without looking at
    // the word.
    if (s.id != protocol::schema::SettingId::BaudRate || protocol::isSettableModuleBaud(word)) return std::nullopt;
    std::string rates;
    for (const std::string_view name : protocol::schema::offeredNames(s)) rates += (rates.empty() ? "" : ", ") + std::string(name);
    return "\"" + shownValue(s, word) + "\" is not a rate the module can be set to (the window never sends it); rates: "
        + rates;
}

std::string shownValue(const protocol::schema::Setting& s, std::uint16_t word)
{
    // The word is read as signed 16-bit for the comparison, so 0xFFFF compares as -1.
    if (s.id == protocol::schema::SettingId::PhysicalValue && static_cast<std::int16_t>(word) == protocol::schema::kPhysicalValueError)
        return "error";
    return protocol::schema::plainValue(s, word);
}

Cell valueCell(const protocol::schema::Setting& s, std::uint16_t word)
{
    return Cell::numeric(shownValue(s, word), protocol::schema::plainIsNumber(s));
}

std::string unitOf(const protocol::schema::Setting& s, std::uint16_t word)
{
    // For a ListCode setting this dereferences the list lookup, so its list must exist in the
    // schema.
    const bool unknownCode = s.scaling == protocol::schema::Scaling::ListCode && !protocol::schema::entryOfCode(*protocol::schema::findList(s.list), word);
    return unknownCode ? std::string() : std::string(s.unit);
}

std::string channelLabel(const protocol::schema::Setting& s, int channel)
{
    // Channels are 0-based and labels 1-based: channel 2 gives "CH3".
    return s.scope == protocol::schema::Scope::Channel ? "CH" + std::to_string(channel + 1) : "";
}

std::vector<std::string> channelRuns(const std::vector<int>& channels)
{
    std::vector<std::string> runs;
    // Trace {0,1,2,7}: from i=0, last climbs to 2, giving "CH1-CH3"; i becomes 3, and 7 stands
    // alone as "CH8". Duplicates break a run, so {3,3} gives "CH4" twice.
    for (std::size_t i = 0; i < channels.size();) {
        std::size_t last = i;
        while (last + 1 < channels.size() && channels[last + 1] == channels[last] + 1) ++last;
        runs.push_back("CH" + std::to_string(channels[i] + 1) + (last > i ? "-CH" + std::to_string(channels[last] + 1) : ""));
        i = last + 1;
    }
    return runs;
}

} // namespace velt::cli
