/*
 * Builds the texts the port panel shows and parses the values it stores. It maps port numbers to
 * "COMn" entries and back, checks saved list indexes against the list size, and turns open
 * failures, skipped devices, network lines and lost ports into Chinese messages.
 */
#include "PortPanel.h"

#include "protocol/NetworkLine.h"
#include "serial/cComm.h"

#include <charconv>

namespace velt::ui {
namespace {

constexpr std::string_view kComPrefix = "COM";
constexpr std::string_view kDialoutHint = "请把当前用户加入 dialout 组（sudo usermod -aG dialout $USER）后重新登录";

// Parses a decimal int that must use the whole text. It allows one leading '+' and rejects empty
// text, trailing characters and values that overflow int.
std::optional<int> parseInt(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars does not accept a leading '+', so it is skipped here by hand.
    if (*first == '+') ++first; // from_chars takes '-' only
    const auto [end, ec] = std::from_chars(first, last, value);
    // first == last catches the text "+", where nothing is left to parse after skipping the sign.
    if (ec != std::errc() || end != last || first == last) return std::nullopt;
    return value;
}

} // namespace

std::string portEntryText(int port)
{
    return std::string(kComPrefix) + std::to_string(port);
}

std::optional<int> portOfEntry(std::string_view entry)
{
    // The prefix match is case-sensitive. "COM3" gives 3, while "com3", "COM", "COM+3" and "COM-3"
    // all give nullopt.
    if (!entry.starts_with(kComPrefix)) return std::nullopt;
    const auto digits = entry.substr(kComPrefix.size());
    if (digits.empty() || digits.front() == '+' || digits.front() == '-') return std::nullopt;
    return parseInt(digits);
}

std::optional<int> parseSavedIndex(const std::optional<std::string>& saved)
{
    if (!saved) return std::nullopt;
    return parseInt(*saved);
}

int restoredPortIndex(const std::optional<std::string>& saved, int count)
{
    const auto n = parseSavedIndex(saved);
    // For a port, an index that is missing, not a number or out of range means "no selection"
    // (-1). For example, a saved "5" with 3 ports gives -1.
    return (n && *n >= 0 && *n < count) ? *n : -1;
}

int restoredBaudIndex(const std::optional<std::string>& saved, int count)
{
    const auto n = parseSavedIndex(saved);
    // A baud index that cannot be used falls back to the first entry (0), so a baud rate is always
    // selected.
    return (n && *n >= 0 && *n < count) ? *n : 0;
}

std::string openFailureLine(const serial::OpenFailure& f, bool onLinux)
{
    std::string line = "打开串口失败: " + portEntryText(f.port);
    if (!f.device.empty()) line += " (" + f.device + ")";
    line += ": ";
    // Builds the message from the most specific cause. Codes other than these two are told by
    // holder, then reason, then permission.
    switch (f.openCode) {
    case serial::cComm::BaudNotSupported:
        line += "不支持波特率 " + std::to_string(f.baud);
        break;
    case serial::cComm::AlreadyOpen:
        line += "串口已打开";
        break;
    default:
        // A known holder process takes priority over the reason text and the permission hint.
        if (f.holder) {
            line += "串口被其他程序占用";
            // A process id is shown only when it is positive; a holder of 0 or less gives the bare
            // "in use" message.
            if (*f.holder > 0) line += " (进程号 " + std::to_string(*f.holder) + ")";
            break;
        }
        line += f.reason.empty() ? std::string("原因不明") : f.reason;
        // The permission hint depends on the platform: on Linux it tells the user to join the
        // dialout group, and elsewhere it suggests another program may hold the port.
        if (f.permissionDenied) {
            line += onLinux ? "；没有读写该设备的权限，" + std::string(kDialoutHint)
                            : std::string("；没有访问该设备的权限（可能已被其他程序占用）");
        }
        break;
    }
    return line;
}

std::string permissionSkippedLine(const std::vector<std::string>& devices, bool onLinux)
{
    // An empty device list gives an empty line, so the caller can skip printing it.
    if (devices.empty()) return {};
    std::string line = "没有读写权限、未列出的串口: ";
    // Joins the device names with ", ", with no separator before the first name.
    for (std::size_t i = 0; i < devices.size(); ++i) line += (i ? ", " : "") + devices[i];
    if (onLinux) line += "\n" + std::string(kDialoutHint);
    return line;
}

std::string noPortMessage(const std::vector<std::string>& refusedDevices, bool onLinux)
{
    std::string text = "未发现串口!";
    // The permission line is added after a blank line, and only when some devices were refused.
    if (!refusedDevices.empty()) text += "\n\n" + permissionSkippedLine(refusedDevices, onLinux);
    return text;
}

std::string networkPortLine(int port, const std::string& device)
{
    const auto line = protocol::net::parseNetworkLine(device);
    // A device text that does not parse as a network line gives an empty string, which marks an
    // ordinary serial port.
    if (!line) return "";
    const char* kind = line->framing == protocol::net::Framing::ModbusTcp ? "Modbus TCP" : "RTU over TCP";
    return portEntryText(port) + " 为 " + kind + " 网络线路，经 " + protocol::net::hostAndPort(*line)
           + "（波特率、校验、停止位不起作用）";
}

std::string portLostLine(int port, const std::string& device)
{
    std::string line = "串口已断开: " + portEntryText(port);
    if (!device.empty()) line += " (" + device + ")";
    return line;
}

} // namespace velt::ui
