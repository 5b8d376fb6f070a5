#include "cli/LineFollow.h"

#include <charconv>

namespace velt::cli {

std::optional<Connection> followWrite(const Connection& before, const schema::SettingValue& value)
{
    Connection after = before;
    const schema::Setting* s = schema::findSetting(value.key);
    if (!s) return std::nullopt;
    switch (s->id) {
    case schema::SettingId::StationAddress: after.address = value.word & 0xFF; break;
    case schema::SettingId::StopBits: after.stopBits = value.word == 0 ? 1 : 2; break;
    case schema::SettingId::Parity:
        after.parity = value.word == 1 ? "odd" : value.word == 2 ? "even" : "none";
        break;
    case schema::SettingId::BaudRate: {
        const schema::List& list = *schema::findList(s->list);
        const auto entry = schema::entryOfCode(list, value.word);
        if (!entry) return std::nullopt;
        const std::string_view text = list.entries[static_cast<std::size_t>(*entry)].text;
        int rate = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rate);
        if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
        after.baud = rate;
        break;
    }
    default: return std::nullopt;
    }
    return after;
}

std::string describeStation(const Connection& at)
{
    return "station " + std::to_string(at.address) + " on " + at.port + " (" + std::to_string(at.baud) + " bit/s, "
        + (at.parity == "none" ? std::string("no") : at.parity) + " parity, " + std::to_string(at.stopBits) + " stop bit"
        + (at.stopBits == 1 ? ")" : "s)");
}

} // namespace velt::cli
