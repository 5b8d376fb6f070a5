/*
 * Turns transaction results into English text and plain values. errorName gives each error kind a
 * fixed name. The two describe overloads build one line for people, one from a failure and one
 * from the replies a line dropped. Outcome::registers unpacks the register words of a read reply.
 */
#include "Outcome.h"

#include "protocol/ModbusException.h"

#include <utility>

namespace velt::engine {

std::string errorName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Timeout: return "timeout";
    case ErrorKind::BadCrc: return "bad CRC";
    case ErrorKind::WrongAddress: return "wrong address";
    case ErrorKind::WrongFunction: return "wrong function";
    case ErrorKind::WrongLength: return "wrong length";
    case ErrorKind::WrongEcho: return "wrong echo";
    case ErrorKind::Exception: return "exception";
    case ErrorKind::PortLost: return "port lost";
    case ErrorKind::PortClosed: return "port closed";
    case ErrorKind::Cancelled: return "cancelled";
    case ErrorKind::NeverQuiet: return "the line never went quiet";
    }
    // Reached only for a value outside the listed kinds, since every listed kind returns inside
    // the switch.
    return "unknown error";
}

std::string describe(const protocol::net::DroppedReplies& dropped)
{
    const std::uint64_t total = dropped.total();
    if (total == 0) return {};
    // The kinds are checked in this fixed order, so mixed counts read like this: 1 wrong
    // transaction id and 2 wrong length give "3 replies dropped: 1 wrong transaction id, 2 wrong
    // length".
    const std::pair<std::uint64_t, const char*> kinds[] = {{dropped.wrongTransactionId, "wrong transaction id"},
                                                           {dropped.wrongProtocolId, "wrong protocol id"},
                                                           {dropped.wrongLength, "wrong length"}};
    std::string text = std::to_string(total) + (total == 1 ? " reply" : " replies") + " dropped: ";
    std::string each;
    for (const auto& [count, why] : kinds) {
        if (count == 0) continue;
        if (count == total) return text + why; // one kind: its count is the total
        each += (each.empty() ? "" : ", ") + std::to_string(count) + " " + why;
    }
    return text + each;
}

namespace {

// "73 MB", "12 kB", "300 bytes"
std::string amount(std::uint64_t bytes)
{
    // Whole units, rounded down: 73,500,000 bytes shows as 73 MB and 12,999 as 12 kB, so a shown
    // amount always has at least two digits.
    if (bytes >= 10'000'000) return std::to_string(bytes / 1'000'000) + " MB";
    if (bytes >= 10'000) return std::to_string(bytes / 1'000) + " kB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

} // namespace

std::string describe(const Failure& failure)
{
    if (failure.kind == ErrorKind::NeverQuiet) {
        const std::uint32_t ms = failure.noiseMs;
        // Ten seconds or more is shown in whole seconds, so 12,345 ms becomes 12 s; anything
        // shorter is shown in milliseconds.
        const std::string span = ms >= 10'000 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
        return "the line never went quiet: " + amount(failure.noiseBytes) + " of noise in " + span;
    }
    if (failure.kind != ErrorKind::Exception) {
        const std::string dropped = describe(failure.dropped);
        if (dropped.empty()) return errorName(failure.kind);
        // A timeout that saw dropped replies shows only the drops. Any other kind puts its name
        // first, as in "bad CRC; 1 reply dropped: wrong length".
        return failure.kind == ErrorKind::Timeout ? dropped : errorName(failure.kind) + "; " + dropped;
    }
    std::string text = "exception " + protocol::Hex2(failure.exceptionCode);
    const std::string english = protocol::exceptionEnglishName(failure.exceptionCode);
    if (!english.empty()) text += ": " + english;
    return text;
}

std::vector<std::uint16_t> Outcome::registers() const
{
    std::vector<std::uint16_t> values;
    // A reply needs at least five bytes: address, function, byte count and two CRC bytes. Only
    // functions 03 and 04 carry registers, so an exception reply or any failure gives no values.
    if (failure || reply.size() < 5 || (reply[1] != 0x03 && reply[1] != 0x04)) return values;
    // The byte count in reply[2] gives the register count, and an odd count drops its last byte.
    // The reply must hold the header, the data and the CRC: a count of 4 needs 9 bytes.
    const std::size_t count = reply[2] / 2;
    if (reply.size() < 5 + 2 * count) return values;
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(static_cast<std::uint16_t>((reply[3 + 2 * i] << 8) | reply[4 + 2 * i]));
    }
    return values;
}

} // namespace velt::engine
