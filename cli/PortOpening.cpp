#include "cli/PortOpening.h"

#include <algorithm>
#include <cctype>

namespace velt::cli {

std::optional<int> portNumberFor(const std::string& text, PortMap& map)
{
    if (text.empty()) return std::nullopt;
    if (text.size() > 3 && std::equal(text.begin(), text.begin() + 3, "COM", [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; })
        && std::all_of(text.begin() + 3, text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })
        && text.size() < 8)
        return std::stoi(text.substr(3));
    int free = 1;
    for (const auto& [number, device] : map.entries()) {
        if (device == text) return number;
        free = std::max(free, number + 1);
    }
    map.setOverride(free, text);
    return free;
}

Failure describeOpenFailure(const OpenFailure& f)
{
    const std::string where = f.device.empty() || f.device == f.port ? f.port : f.port + " (" + f.device + ")";
    if (f.device.empty())
        return {ExitCode::Port, "cannot open " + f.port + ": no device is mapped to it (see 'velt4630 ports')"};
    if (f.code == 3)
        return {ExitCode::Usage, "cannot open " + where + ": " + std::to_string(f.baud) + " bit/s is not a rate the port supports"};
    if (f.code == 2) return {ExitCode::Port, "cannot open " + where + ": it is already open"};
    if (f.inUse) {
        std::string text = "cannot open " + where + ": the port is in use by another program";
        if (f.holderPid > 0) text += " (process " + std::to_string(f.holderPid) + ")";
        return {ExitCode::Port, text};
    }
    if (f.permission)
        return {ExitCode::Port, "cannot open " + where
                                    + ": permission denied; add your user to the dialout group "
                                      "(sudo usermod -aG dialout $USER) and log in again"};
    return {ExitCode::Port, "cannot open " + where + (f.systemText.empty() ? "" : ": " + f.systemText)};
}

} // namespace velt::cli
