#include "cli/PortOpening.h"

#include "protocol/NetworkLine.h"
#include "serial/cComm.h"

#include <algorithm>
#include <filesystem>

namespace velt::cli {

std::string devicePathFor(const std::string& text)
{
    // The serial library reads a name without a leading '/' as one under /dev.
    if (text.find('/') == std::string::npos || text.front() == '/' || protocol::net::looksLikeNetworkLine(text)) return text;
    std::error_code error;
    const auto absolute = std::filesystem::absolute(text, error);
    return error ? text : absolute.lexically_normal().string();
}

std::optional<int> portNumberFor(const std::string& asGiven, serial::PortMap& map)
{
    if (asGiven.empty()) return std::nullopt;
    const std::string text = devicePathFor(asGiven);
    if (const auto number = serial::comPortNumber(text)) return number;
    int free = 1;
    for (const auto& [number, device] : map.entries()) {
        if (device == text) return number;
        free = std::max(free, number + 1);
    }
    map.setOverride(free, text);
    return free;
}

Result<void, CommandFailure> checkNetworkLine(const std::string& text)
{
    if (!protocol::net::looksLikeNetworkLine(text)) return {};
    const auto parsed = protocol::net::parseNetworkLine(text);
    if (const auto* why = std::get_if<std::string>(&parsed))
        return Unexpected(CommandFailure{ExitCode::Usage, "--port " + text + ": " + *why});
    return {};
}

CommandFailure describeOpenFailure(const std::string& port, const serial::OpenFailure& f)
{
    const std::string where = f.device.empty() || f.device == port ? port : port + " (" + f.device + ")";
    if (f.device.empty())
        return {ExitCode::Port, "cannot open " + port + ": no device is mapped to it (see 'velt4630 ports')"};
    if (f.openCode == serial::cComm::BaudNotSupported)
        return {ExitCode::Usage, "cannot open " + where + ": " + std::to_string(f.baud) + " bit/s is not a rate the port supports"};
    if (f.openCode == serial::cComm::AlreadyOpen) return {ExitCode::Port, "cannot open " + where + ": it is already open"};
    if (f.holder) {
        std::string text = "cannot open " + where + ": the port is in use by another program";
        if (*f.holder > 0) text += " (process " + std::to_string(*f.holder) + ")";
        return {ExitCode::Port, text};
    }
    if (f.permissionDenied)
        return {ExitCode::Port, "cannot open " + where
                                    + ": permission denied; add your user to the dialout group "
                                      "(sudo usermod -aG dialout $USER) and log in again"};
    return {ExitCode::Port, "cannot open " + where + (f.reason.empty() ? "" : ": " + f.reason)};
}

} // namespace velt::cli
