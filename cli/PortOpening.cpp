/*
 * Turns a --port text into what the serial layer opens, and explains why a port did not open.
 * devicePathFor settles one spelling of the text, portNumberFor maps it to a port number and adds
 * an entry to the PortMap for a device not yet mapped, and describeOpenFailure turns the library's
 * OpenFailure into an exit code and message, with a gateway hint when a missing device looks like
 * a network address.
 */
#include "cli/PortOpening.h"

#include "protocol/NetworkLine.h"
#include "serial/cComm.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>

namespace velt::cli {

std::string devicePathFor(const std::string& text)
{
    // Left as given: empty text, absolute paths, names comPortNumber recognises, and network
    // lines.
    if (text.empty() || text.front() == '/' || serial::comPortNumber(text) || protocol::net::looksLikeNetworkLine(text)) return text;
    std::error_code error;
    // The serial library would read a bare name as one under /dev: the file
    // here wins, so that a link made in this directory is the one opened.
    if (text.find('/') == std::string::npos && !std::filesystem::exists(std::filesystem::symlink_status(text, error)))
        return "/dev/" + text;
    // A relative path is made absolute and normalised so that the PortMap compares a single
    // spelling; on error the text is kept as given.
    const auto absolute = std::filesystem::absolute(text, error);
    return error ? text : absolute.lexically_normal().string();
}

std::optional<int> portNumberFor(const std::string& asGiven, serial::PortMap& map)
{
    if (asGiven.empty()) return std::nullopt;
    const std::string text = devicePathFor(asGiven);
    if (const auto number = serial::comPortNumber(text)) return number;
    // A new device gets one more than the highest mapped number, at least 1: with entries 1 and 4
    // it gets 5, and gaps are not reused.
    int free = 1;
    for (const auto& [number, device] : map.entries()) {
        if (device == text) return number;
        free = std::max(free, number + 1);
    }
    // The map is changed here, so the same device given again later finds its entry and gets the
    // same number.
    map.setOverride(free, text);
    return free;
}

Result<void, CommandFailure> checkNetworkLine(const std::string& text)
{
    // Text that does not look like a network line is left for the serial path.
    if (!protocol::net::looksLikeNetworkLine(text)) return {};
    const auto parsed = protocol::net::parseNetworkLine(text);
    if (!parsed) return Unexpected(CommandFailure{ExitCode::Usage, "--port " + text + ": " + parsed.error()});
    return {};
}

CommandFailure noPortGiven()
{
    return {ExitCode::Usage, std::string("no port given: use --port with ") + kPortForms + " (or set VELT4630_PORT)"};
}

std::string gatewayHint(const std::string& text)
{
    static const std::regex tcpPort(R"(\d{1,5})");
    // 10.0.0.7, 10.0.0.7:502, gw-3:4001, [fd00::7]:502, gw.example.com, localhost.
    static const std::regex host(R"((\d{1,3}(\.\d{1,3}){3}|\[[0-9A-Fa-f:.]+\]|localhost|[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+\.[A-Za-z]+)(:\d{1,5})?)"
                                 R"(|[A-Za-z0-9][A-Za-z0-9.-]*:\d{1,5})");
    // A bare number such as "502" names no port, so the hint shows it as the TCP port of a
    // gateway.
    if (std::regex_match(text, tcpPort))
        return "a number alone names no port; for a gateway use --port tcp://HOST[:PORT], e.g. --port tcp://HOST:" + text;
    // The host pattern takes dotted IPv4, bracketed IPv6, localhost, a dotted name ending in
    // letters, or any name with a :port; a word like "ttyUSB0" matches none and gets no hint.
    if (std::regex_match(text, host)) return "for a gateway use --port tcp://HOST[:PORT], e.g. --port tcp://" + text;
    return {};
}

namespace {

bool saysErrno(const std::string& reason, int error)
{
    // Matches only when reason is word for word the text strerror gives for that error.
    return !reason.empty() && reason == std::strerror(error);
}

// The system's reason, in plain words where it misleads ("Inappropriate ioctl").
std::string reasonText(const std::string& port, const serial::OpenFailure& f)
{
    if (saysErrno(f.reason, ENOTTY)) return "not a serial device";
    if (saysErrno(f.reason, EISDIR)) return "a folder, not a serial device";
    if (saysErrno(f.reason, ENOENT)) {
        std::string text = "no such device";
        // A bare name was looked for here first.
        if (port.find('/') == std::string::npos && f.device == "/dev/" + port)
            text += ", and no file " + port + " in the current directory";
        if (const std::string hint = gatewayHint(port); !hint.empty()) text += "; " + hint;
        return text;
    }
    return f.reason;
}

} // namespace

CommandFailure describeOpenFailure(const std::string& port, const serial::OpenFailure& f)
{
    // The device is named in parentheses only when it differs from the text given, e.g. "ttyUSB0
    // (/dev/ttyUSB0)".
    const std::string where = f.device.empty() || f.device == port ? port : port + " (" + f.device + ")";
    if (f.device.empty())
        return {ExitCode::Port, "cannot open " + port + ": no device is mapped to it (see 'velt4630 ports')"};
    // An unsupported rate is a usage failure rather than a port failure, as another --baud can
    // succeed.
    if (f.openCode == serial::cComm::BaudNotSupported)
        return {ExitCode::Usage, "cannot open " + where + ": " + std::to_string(f.baud) + " bit/s is not a rate the port supports"};
    if (f.openCode == serial::cComm::AlreadyOpen) return {ExitCode::Port, "cannot open " + where + ": it is already open"};
    // A holder of 0 or below still means the port is in use, only with no process to name.
    if (f.holder) {
        std::string text = "cannot open " + where + ": the port is in use by another program";
        if (*f.holder > 0) text += " (process " + std::to_string(*f.holder) + ")";
        return {ExitCode::Port, text};
    }
    if (f.permissionDenied)
        return {ExitCode::Port, "cannot open " + where
                                    + ": permission denied; add your user to the dialout group "
                                      "(sudo usermod -aG dialout $USER) and log in again"};
    const std::string reason = reasonText(port, f);
    return {ExitCode::Port, "cannot open " + where + (reason.empty() ? "" : ": " + reason)};
}

} // namespace velt::cli
