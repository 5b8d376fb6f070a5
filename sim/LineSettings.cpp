/*
 * Turns the module's line registers into LineSettings, words them, and compares them with the
 * master's. The rate comes from the text of the schema's baud-list entry for the register's code.
 */
#include "LineSettings.h"

#include "protocol/ModuleSchema.h"

#include <charconv>

namespace velt::sim {
namespace {

int rateOfCode(std::uint16_t code)
{
    const protocol::schema::List& bauds = *protocol::schema::findList("baud");
    const auto entry = protocol::schema::entryOfCode(bauds, code);
    if (!entry) return 0;
    const std::string_view text = bauds.entries[static_cast<std::size_t>(*entry)].text;
    int rate = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rate);
    // The entry text must be wholly a number, such as "9600"; any other text, or a code with no
    // entry, gives 0.
    return ec == std::errc{} && end == text.data() + text.size() ? rate : 0;
}

} // namespace

std::string describe(const LineSettings& line)
{
    const char* parity = line.parity == LineParity::None ? "no parity"
        : line.parity == LineParity::Odd                 ? "odd parity"
        : line.parity == LineParity::Even                ? "even parity"
                                                         : "no or even parity";
    return (line.baud ? std::to_string(line.baud) : std::string("an unknown rate")) + " bit/s, " + parity + ", "
        + std::to_string(line.stopBits) + " stop bit" + (line.stopBits == 1 ? "" : "s");
}

LineSettings moduleLine(const ModuleModel& module)
{
    LineSettings line;
    line.baud = rateOfCode(module.baudCode());
    // Stop code 0 is one stop bit; any other code counts as two.
    line.stopBits = module.stopBitsCode() == 0 ? 1 : 2;
    line.parity = module.parityCode() == 1 ? LineParity::Odd : module.parityCode() == 2 ? LineParity::Even : LineParity::None;
    return line;
}

std::optional<std::string> lineMismatch(const LineSettings& master, const ModuleModel& module)
{
    const LineSettings own = moduleLine(module);
    // A pseudo-terminal's NoneOrEven matches a module at no or even parity, never one at odd.
    const bool parityHeard = master.parity == own.parity
        || (master.parity == LineParity::NoneOrEven && own.parity != LineParity::Odd);
    // A module rate of 0 never matches, even when the master's rate is unknown too.
    if (master.baud == own.baud && own.baud != 0 && master.stopBits == own.stopBits && parityHeard) return std::nullopt;
    return "the line is at " + describe(master) + ", the module at " + describe(own);
}

} // namespace velt::sim
