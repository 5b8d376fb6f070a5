#include "ModbusException.h"

#include "protocol/FrameCodec.h"

#include <array>
#include <utility>

namespace velt {
namespace {

constexpr std::array<std::pair<std::uint8_t, const char*>, 5> kNames{{
    {0x01, "非法功能"},
    {0x02, "非法数据地址"},
    {0x03, "非法数据值"},
    {0x04, "从站设备故障"},
    {0x06, "从站设备忙"},
}};

} // namespace

std::string exceptionName(std::uint8_t code)
{
    for (const auto& [c, name] : kNames) {
        if (c == code) return name;
    }
    return {};
}

std::optional<std::string> describeExceptionReply(std::span<const std::uint8_t> reply)
{
    if (reply.size() < 2 || (reply[1] & 0x80) == 0) return std::nullopt;
    std::string line = "异常响应: 功能码 " + Hex2(reply[1]);
    // Station, function, code, CRC: the code is there only in 5 bytes or more.
    if (reply.size() >= 5) {
        line += ", 异常码 " + Hex2(reply[2]);
        const std::string name = exceptionName(reply[2]);
        if (!name.empty()) line += " (" + name + ")";
    }
    return line;
}

} // namespace velt
