#include "Outcome.h"

#include "protocol/ModbusException.h"

#include <array>
#include <utility>

namespace velt::engine {
namespace {

// The same codes as the window's exception table, in English.
constexpr std::array<std::pair<std::uint8_t, const char*>, 5> kEnglishNames{{
    {0x01, "illegal function"},
    {0x02, "illegal data address"},
    {0x03, "illegal data value"},
    {0x04, "server device failure"},
    {0x06, "server device busy"},
}};

} // namespace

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
    }
    return "unknown error";
}

std::string exceptionEnglishName(std::uint8_t code)
{
    for (const auto& [c, name] : kEnglishNames) {
        if (c == code) return name;
    }
    return {};
}

std::string describe(const Failure& failure)
{
    if (failure.kind != ErrorKind::Exception) return errorName(failure.kind);
    std::string text = "exception " + Hex2(failure.exceptionCode);
    const std::string english = exceptionEnglishName(failure.exceptionCode);
    if (!english.empty()) text += ": " + english;
    return text;
}

std::vector<std::uint16_t> Outcome::registers() const
{
    std::vector<std::uint16_t> values;
    if (failure || reply.size() < 5 || (reply[1] != 0x03 && reply[1] != 0x04)) return values;
    const std::size_t count = reply[2] / 2;
    if (reply.size() < 5 + 2 * count) return values;
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(static_cast<std::uint16_t>((reply[3 + 2 * i] << 8) | reply[4 + 2 * i]));
    }
    return values;
}

} // namespace velt::engine
