/*
 * Builds CLI11 validators for the connection options, each a lambda that returns an empty string
 * to accept the text, or otherwise a message naming the value and what is allowed. The timeout
 * validator also rewrites the text into plain milliseconds and records in a LineOptions whether
 * the unit was left out. After parsing, plainTimeoutTooShort compares that plain timeout with the
 * time the longest read reply takes on a serial line, so timeoutCheck must have run on the same
 * LineOptions first.
 */
#include "cli/OptionChecks.h"

#include "engine/LineTiming.h"
#include "protocol/NetworkLine.h"

#include <charconv>

namespace velt::cli {
namespace {

// Accepts only text that from_chars consumes completely as a signed decimal: "12x", " 12", "+5"
// and "" give nullopt, and a value beyond long long fails through ec.
std::optional<long long> wholeNumber(const std::string& text)
{
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The rates the module can be set to, as the command names them.
constexpr const char* kModuleRates = "1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200";

} // namespace

CLI::Validator baudCheck()
{
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const auto n = wholeNumber(text);
            // Any positive rate up to ten million passes, not only the module's eight rates, which
            // appear only in the message.
            if (n && *n > 0 && *n <= 10'000'000) return {};
            return "'" + text + "' is not a rate in bit/s; the module's rates are " + kModuleRates;
        },
        "");
}

CLI::Validator parityCheck()
{
    return CLI::Validator(
        [](std::string& text) -> std::string {
            // The comparison is made in lower case, so "EVEN" passes as well as "even".
            for (const char* p : {"none", "even", "odd"})
                if (CLI::detail::to_lower(text) == p) return {};
            return "'" + text + "' is not a parity; allowed: none, even or odd";
        },
        "");
}

CLI::Validator stopBitsCheck()
{
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (text == "1" || text == "2") return {};
            std::string why = "'" + text + "' is not a number of stop bits; allowed: 1 or 2";
            // 1.5 is still refused, but the message says which allowed value reaches such a
            // module.
            if (text == "1.5") why += " (a module set to 1.5 stop bits is reached with 2)";
            return why;
        },
        "");
}

CLI::Validator wholeNumberCheck(const char* what, int lowest, int highest)
{
    return CLI::Validator(
        [what, lowest, highest](std::string& text) -> std::string {
            const auto n = wholeNumber(text);
            if (n && *n >= lowest && *n <= highest) return {};
            return "'" + text + "' is not " + what + "; allowed: a whole number from " + std::to_string(lowest) + " to "
                + std::to_string(highest);
        },
        "");
}

CLI::Validator timeoutCheck(LineOptions& line)
{
    return CLI::Validator(
        [&line](std::string& text) -> std::string {
            const auto t = parseTimeout(text);
            if (!t) return "'" + text + "' is not a time; allowed: a whole number of milliseconds (500), or with a unit: 500ms, 1s, 1.5s";
            if (t->ms < 1 || t->ms > 60'000) return "'" + text + "' is not within 1 ms and 60 s";
            // line is held by reference and must outlive the parser; the flag is set before the
            // text is replaced, and the parser then converts bare milliseconds, e.g. "1.5s"
            // becomes "1500".
            line.timeoutPlain = t->plain;
            text = std::to_string(t->ms);
            return {};
        },
        "");
}

std::optional<CommandFailure> plainTimeoutTooShort(const LineOptions& line)
{
    // A zero timeout means the command's default and is not checked, nor is a timeout given with a
    // unit.
    if (!line.timeoutPlain || line.timeoutMs <= 0 || line.baud <= 0) return std::nullopt;
    const auto network = protocol::net::parseNetworkLine(line.port);
    if (network && network->framing == protocol::net::Framing::ModbusTcp)
        return std::nullopt;
    // 21 bytes in all: 3 for address, function and count, 16 for eight registers, 2 for the CRC.
    constexpr long long kLongestReplyBytes = 5 + 2 * 8; // address, function, count, eight registers, CRC
    // Any parity text other than "odd" or "even" counts as none here.
    const auto parity = line.parity == "odd" ? engine::Parity::Odd : line.parity == "even" ? engine::Parity::Even : engine::Parity::None;
    const long long bits = kLongestReplyBytes * engine::characterBits(parity, line.stopBits);
    // Rounded up to whole milliseconds: with 11 bits a character, 21 bytes are 231 bits, and at
    // 9600 bit/s (231000 + 9599) / 9600 = 25 ms, so a plain --timeout 20 is refused and 25 passes.
    const long long replyMs = (bits * 1000 + line.baud - 1) / line.baud;
    if (line.timeoutMs >= replyMs) return std::nullopt;
    const std::string given = std::to_string(line.timeoutMs);
    return CommandFailure{ExitCode::Usage, "--timeout " + given + ": a plain number is milliseconds, and a reply takes up to "
                                               + std::to_string(replyMs) + " ms on the line at " + std::to_string(line.baud)
                                               + " bit/s; write " + given + "s for seconds, or " + given + "ms if milliseconds are meant"};
}

} // namespace velt::cli
