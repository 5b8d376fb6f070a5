/*
 * Builds the Auto-find probe frame and the monitor line for each detector event, and maps a found
 * port and rate back to list indexes. A port entry must equal "COM" plus the number exactly. A
 * rate entry matches by its leading integer after any spaces.
 */
#include "AutoFind.h"

#include "autodetect/cAutoComm.h"

#include <charconv>

namespace velt::autofind {
namespace {

std::string portAndRate(std::int32_t port, std::int32_t rate)
{
    return "COM-" + std::to_string(port) + ", 波特率 = " + std::to_string(rate);
}

// The leading whole number of an entry's text, after any spaces.
std::optional<long long> leadingNumber(std::string_view text)
{
    // Empty or all-space text gives nullopt.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    text.remove_prefix(first);
    long long value = 0;
    // from_chars stops at the first non-digit, so "9600 bps" reads as 9600. Text starting with a
    // letter or '+' fails.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{}) return std::nullopt;
    return value;
}

} // namespace

protocol::Bytes ProbeFrame()
{
    // The command text is a constant that always parses.
    return protocol::MakeFrame(kProbeCommand).value_or(protocol::Bytes{});
}

std::string StartDetectLine(std::int32_t CurCommPort, std::int32_t CurBaudrate)
{
    return "开始检测: " + portAndRate(CurCommPort, CurBaudrate);
}

std::string EndDetectLine(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK)
{
    return "完成检测: " + portAndRate(CurCommPort, CurBaudrate) + ", " + (isOK ? "通讯正常" : "通讯超时");
}

std::string RecvDataLine(const protocol::Bytes& outData)
{
    return "收到: \r\n    " + cAutoComm::GetHEXString(outData);
}

std::string AllOKLine()
{
    return "检测完成!";
}

std::optional<int> FoundPortEntry(const std::vector<std::string>& comboPortEntries, std::int32_t ComPort)
{
    // The match is exact, so "COM10" does not match port 1 and "com3" does not match port 3.
    const std::string wanted = "COM" + std::to_string(ComPort);
    for (std::size_t i = 0; i < comboPortEntries.size(); ++i) {
        if (comboPortEntries[i] == wanted) return static_cast<int>(i);
    }
    return std::nullopt;
}

std::optional<int> FoundBaudEntry(const std::vector<std::string>& combtEntries, std::int32_t Baudrate)
{
    for (std::size_t i = 0; i < combtEntries.size(); ++i) {
        // A nullopt never compares equal to a rate, and the first matching index wins.
        if (leadingNumber(combtEntries[i]) == Baudrate) return static_cast<int>(i);
    }
    return std::nullopt;
}

} // namespace velt::autofind
