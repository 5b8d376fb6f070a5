/*
 * Writes the notice shown before commissioning: the found station and line are set against the
 * profile's, and each is reported as kept, as taken from the profile, or as left because
 * --include-line was not given. A station range from --assign-addresses takes the place of the
 * station line.
 */
#include "cli/LinePlan.h"

#include "cli/SettingChoice.h"
#include "profile/ApplyPlan.h"

namespace velt::cli {
namespace {

using protocol::schema::SettingValue;

// A line as the record writes it, "19200 8E1", from the words of the
// command ("even") or the module ("1.5" stop bits).
std::string lineWords(const std::string& baud, const std::string& parity, const std::string& stopBits)
{
    // Any parity other than odd or even gives N, and data bits are always 8: ("19200", "even",
    // "1") gives "19200 8E1".
    const char letter = parity == "odd" ? 'O' : parity == "even" ? 'E' : 'N';
    return baud + " 8" + letter + stopBits;
}

// The profile's word for a module setting, or the fallback when it has none.
std::string profileWord(const std::vector<SettingValue>& profile, const char* key, const std::string& fallback)
{
    // Channel 0 is used to look up a module-wide setting; the profile's word is shown as the
    // schema presents it, for example "1.5" stop bits.
    const SettingValue* v = profile::findValue(profile, key, 0);
    return v ? shownValue(*protocol::schema::findSetting(key), v->word) : fallback;
}

} // namespace

std::string whereEachModuleGoes(const LineOptions& found, const std::vector<SettingValue>& profile,
                                const std::optional<commission::AddressRange>& assign, bool includeLine)
{
    const std::string station = std::to_string(found.address);
    const std::string line = lineWords(std::to_string(found.baud), found.parity, std::to_string(found.stopBits));
    // The found values are the fallback, so a setting the profile leaves out compares equal and
    // reads as kept.
    const std::string wantedStation = profileWord(profile, "address", station);
    const std::string wantedLine = lineWords(profileWord(profile, "baud", std::to_string(found.baud)),
                                             profileWord(profile, "parity", found.parity),
                                             profileWord(profile, "stop-bits", std::to_string(found.stopBits)));
    const auto outcome = [includeLine](const std::string& now, const std::string& wanted, const std::string& what) {
        if (wanted == now) return now + ": kept";
        if (includeLine) return wanted + ": the profile's (--include-line)";
        return now + ": kept; the profile's " + what + " " + wanted + " is written only with --include-line";
    };
    std::string text = "each module found at station " + station + ", " + line + " on " + found.port + " is left at\n";
    // With a range, the station line ignores the profile's address and --include-line alike.
    if (assign)
        text += "  station " + std::to_string(assign->from) + "-" + std::to_string(assign->to)
                + ": the next address of the range never handed out (--assign-addresses)\n";
    else
        text += "  station " + outcome(station, wantedStation, "module.address") + "\n";
    text += "  line " + outcome(line, wantedLine, "line") + "\n";
    return text;
}

} // namespace velt::cli
