#include "cli/LineFollow.h"

#include "protocol/LineAfterWrite.h"

namespace velt::cli {

std::optional<LineOptions> followWrite(const LineOptions& before, const protocol::schema::SettingValue& value)
{
    const int parity = before.parity == "odd" ? 1 : before.parity == "even" ? 2 : 0;
    const auto line = protocol::lineAfterWrite({before.baud, parity, before.stopBits, before.address}, value);
    if (!line) return std::nullopt;
    LineOptions after = before;
    after.baud = static_cast<int>(line->baud);
    after.parity = line->parity == 1 ? "odd" : line->parity == 2 ? "even" : "none";
    after.stopBits = line->stopBits;
    after.address = line->address;
    return after;
}

std::string describeStation(const LineOptions& at)
{
    return "station " + std::to_string(at.address) + " on " + at.port + " (" + std::to_string(at.baud) + " bit/s, "
        + (at.parity == "none" ? std::string("no") : at.parity) + " parity, " + std::to_string(at.stopBits) + " stop bit"
        + (at.stopBits == 1 ? ")" : "s)");
}

} // namespace velt::cli
