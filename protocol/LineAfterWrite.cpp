/*
 * Predicts the master's line settings after one write. The result is a copy of before with the
 * address, stop bits, parity or baud replaced from the written word, or nullopt for an unknown
 * key, for any other setting, or for a baud code whose entry is not a plain number.
 */
#include "protocol/LineAfterWrite.h"

#include <charconv>

namespace velt::protocol {

std::optional<LineSettings> lineAfterWrite(const LineSettings& before, const schema::SettingValue& value)
{
    LineSettings after = before;
    const schema::Setting* s = schema::findSetting(value.key);
    if (!s) return std::nullopt;
    switch (s->id) {
    case schema::SettingId::StationAddress: after.address = value.word & 0xFF; break;
    // Word 0 is one stop bit; words 1 (1.5) and 2 both give two.
    case schema::SettingId::StopBits: after.stopBits = value.word == 0 ? 1 : 2; break;
    // A parity word above 2 counts as none.
    case schema::SettingId::Parity: after.parity = value.word <= 2 ? value.word : 0; break;
    case schema::SettingId::BaudRate: {
        const schema::List& list = *schema::findList(s->list);
        const auto entry = schema::entryOfCode(list, value.word);
        if (!entry) return std::nullopt;
        const std::string_view text = list.entries[static_cast<std::size_t>(*entry)].text;
        long rate = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rate);
        if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
        after.baud = rate;
        break;
    }
    default: return std::nullopt;
    }
    return after;
}

} // namespace velt::protocol
