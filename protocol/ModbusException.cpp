#include "ModbusException.h"

#include "protocol/FrameCodec.h"

#include <array>

namespace velt::protocol {
namespace {

struct Names {
    std::uint8_t code;
    const char* chinese; // the operator's name, shown in the monitor
    const char* english; // for tools and scripts
};

constexpr std::array<Names, 7> kNames{{
    {0x01, "非法功能", "illegal function"},
    {0x02, "非法数据地址", "illegal data address"},
    {0x03, "非法数据值", "illegal data value"},
    {0x04, "从站设备故障", "server device failure"},
    {0x06, "从站设备忙", "server device busy"},
    // From a gateway, about the line behind it.
    {0x0A, "网关路径不可用", "gateway path unavailable"},
    {0x0B, "网关目标设备无响应", "gateway target device failed to respond"},
}};

const Names* namesOf(std::uint8_t code)
{
    for (const Names& n : kNames) {
        if (n.code == code) return &n;
    }
    return nullptr;
}

} // namespace

std::string exceptionName(std::uint8_t code)
{
    const Names* n = namesOf(code);
    return n ? n->chinese : "";
}

std::string exceptionEnglishName(std::uint8_t code)
{
    const Names* n = namesOf(code);
    return n ? n->english : "";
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

} // namespace velt::protocol
