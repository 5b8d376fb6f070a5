/*
 * Maps a connection to the protocol's line settings and back, with parity as a word here and as a
 * number there (0 none, 1 odd, 2 even), so that lineAfterWrite can say where a write leaves the
 * module.
 */
#include "cli/LineFollow.h"

#include "protocol/LineAfterWrite.h"

namespace velt::cli {

std::optional<LineOptions> followWrite(const LineOptions& before, const protocol::schema::SettingValue& value)
{
    const auto line = protocol::lineAfterWrite(lineOf(before), value);
    if (!line) return std::nullopt;
    return reachedAt(before, *line);
}

protocol::LineSettings lineOf(const LineOptions& at)
{
    // Any parity word other than "odd" or "even" counts as none.
    const int parity = at.parity == "odd" ? 1 : at.parity == "even" ? 2 : 0;
    return {at.baud, parity, at.stopBits, at.address};
}

LineOptions reachedAt(const LineOptions& before, const protocol::LineSettings& line)
{
    // Port, timeout and retries carry over from before; only rate, parity, stop bits and station
    // change.
    LineOptions after = before;
    after.baud = static_cast<int>(line.baud);
    after.parity = line.parity == 1 ? "odd" : line.parity == 2 ? "even" : "none";
    after.stopBits = line.stopBits;
    after.address = line.address;
    return after;
}

std::string describeStation(const LineOptions& at)
{
    // For example, address 3 on COM3 at 9600, parity none, 1 stop bit gives "station 3 on COM3
    // (9600 bit/s, no parity, 1 stop bit)".
    return "station " + std::to_string(at.address) + " on " + at.port + " (" + std::to_string(at.baud) + " bit/s, "
        + (at.parity == "none" ? std::string("no") : at.parity) + " parity, " + std::to_string(at.stopBits) + " stop bit"
        + (at.stopBits == 1 ? ")" : "s)");
}

} // namespace velt::cli
