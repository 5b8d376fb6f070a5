/*
 * Reads a calibrator description from JSON into a Description, reporting every problem it finds
 * rather than stopping at the first. parseDescription opens the file, which also checks format,
 * version and size, and seeds the error list with repeated keys. It then lets a Reader walk the
 * keys: commands() checks each command list's placeholders, and readSource() handles one
 * quantity's unit and commands. filled() and commandNumber() build the text actually sent.
 */
#include "calibrator/Description.h"

#include "profile/JsonChecks.h"

#include <QJsonArray>

#include <cstdio>
#include <regex>

namespace velt::calibrator {
namespace {

using profile::JsonChecks;

// scale is the size of the quantity's key unit in this unit, so 1 mA is 0.001 A and 1 V is 1000
// mV.
struct UnitChoice {
    std::string_view unit;
    double scale;
};

struct QuantityInfo {
    Quantity quantity;
    std::string_view key;
    std::initializer_list<UnitChoice> units;
};

// Each entry lists the units its "unit" key may take; a thermocouple is given only in °C. Sources
// are read in this order.
const QuantityInfo kQuantities[] = {
    {Quantity::Milliamps, "mA", {{"A", 0.001}, {"mA", 1}}},
    {Quantity::Millivolts, "mV", {{"V", 0.001}, {"mV", 1}}},
    {Quantity::Volts, "V", {{"V", 1}, {"mV", 1000}}},
    {Quantity::Thermocouple, "thermocouple", {{"°C", 1}}},
};

// The placeholders in a command: "{value}", ...
std::vector<std::string> placeholders(const std::string& command)
{
    std::vector<std::string> out;
    // Each '{' starts one placeholder, ending at the next '}', so "{a{b}" yields both "{a{b}" and
    // "{b}".
    for (std::size_t open = command.find('{'); open != std::string::npos; open = command.find('{', open + 1)) {
        const std::size_t close = command.find('}', open);
        // A '{' with no '}' after it ends the scan, so it is not treated as a placeholder.
        if (close == std::string::npos) break;
        out.push_back(command.substr(open, close - open + 1));
    }
    return out;
}

struct Reader {
    JsonChecks checks;
    Description d;

    // Commands whose placeholders are among allowed; needed must be in one of them.
    std::vector<std::string> commands(const QJsonObject& object, const std::string& where, std::string_view key,
                                      std::initializer_list<std::string_view> allowed, std::string_view needed,
                                      bool required)
    {
        // A key may hold one string or an array of them, as the simulated description shows for
        // "on-open" beside "commands".
        const auto list = checks.texts(object, where, key, required);
        if (!list) return {};
        const std::string path = JsonChecks::pathOf(where, key);
        // A required list that is present but empty is an error of its own.
        if (required && list->empty()) checks.fail(path, "expected at least one command");
        // Nothing needed, or no commands at all, counts as satisfied, so an empty list is not
        // faulted a second time for lacking the needed placeholder.
        bool hasNeeded = needed.empty() || list->empty();
        for (std::size_t i = 0; i < list->size(); ++i) {
            for (const std::string& p : placeholders((*list)[i])) {
                hasNeeded = hasNeeded || p == needed;
                if (std::find(allowed.begin(), allowed.end(), p) != allowed.end()) continue;
                std::string names;
                for (const std::string_view a : allowed) names += (names.empty() ? "" : ", ") + std::string(a);
                // The element is named by its index only when there is more than one command.
                checks.fail(list->size() == 1 ? path : path + "[" + std::to_string(i) + "]",
                            profile::quoted((*list)[i]) + ": " + p + " is not a placeholder here"
                                + (names.empty() ? std::string(" (it takes none)") : " (it takes " + names + ")"));
            }
        }
        if (!hasNeeded) checks.fail(path, "no command holds " + std::string(needed));
        return *list;
    }

    void readSource(const QJsonObject& sources, const QuantityInfo& info)
    {
        const auto object = checks.object(sources, "sources", info.key);
        if (!object) return;
        const std::string where = "sources." + std::string(info.key);
        const bool thermocouple = info.quantity == Quantity::Thermocouple;
        if (thermocouple) checks.onlyKeys(*object, where, {"unit", "commands", "cold-junction"});
        else checks.onlyKeys(*object, where, {"unit", "commands"});
        SourceCommands source;
        std::vector<std::string_view> names;
        for (const UnitChoice& u : info.units) names.push_back(u.unit);
        // choice() takes a fixed list, hence the split between quantities with two units and those
        // with one.
        const auto unit = names.size() == 2 ? checks.choice(*object, where, "unit", {names[0], names[1]}, true)
                                            : checks.choice(*object, where, "unit", {names[0]}, true);
        for (const UnitChoice& u : info.units) {
            // An unknown unit leaves the default unit and scale, but its error already fails the
            // whole parse.
            if (unit && *unit == u.unit) {
                source.unit = *unit;
                source.scale = u.scale;
            }
        }
        source.commands = thermocouple ? commands(*object, where, "commands", {"{value}", "{type}"}, "{value}", true)
                                       : commands(*object, where, "commands", {"{value}"}, "{value}", true);
        // commands() enforces only {value}; a thermocouple also needs {type} in one of its
        // commands.
        if (thermocouple) {
            bool typed = false;
            for (const std::string& c : source.commands) typed = typed || c.find("{type}") != std::string::npos;
            if (!source.commands.empty() && !typed) checks.fail(where + ".commands", "no command holds {type}");
            if (const auto junction = checks.object(*object, where, "cold-junction")) {
                const std::string at = where + ".cold-junction";
                checks.onlyKeys(*junction, at, {"internal", "fixed"});
                d.coldJunctionInternal = commands(*junction, at, "internal", {}, "", true);
                d.coldJunctionFixed = commands(*junction, at, "fixed", {"{temperature}"}, "{temperature}", true);
            }
        }
        // Stored even after errors, since parseDescription returns nothing of d once any error was
        // recorded.
        d.sources[info.quantity] = std::move(source);
    }

    void readSerial(const QJsonObject& serial)
    {
        checks.onlyKeys(serial, "serial", {"baud", "parity", "stop-bits"});
        // Baud 300 to 921600 and one or two stop bits; keys left out keep Description's defaults.
        if (const auto baud = checks.whole(serial, "serial", "baud", 300, 921600)) d.serial.baud = *baud;
        if (const auto parity = checks.choice(serial, "serial", "parity", {"none", "odd", "even"}))
            d.serial.parity = *parity;
        if (const auto stop = checks.whole(serial, "serial", "stop-bits", 1, 2)) d.serial.stopBits = *stop;
    }

    void read(const QJsonObject& root)
    {
        // "format" and "version" are allowed here because openJsonFile has already checked them.
        checks.onlyKeys(root, "",
                        {"format", "version", "name", "line-end", "serial", "on-open", "identify", "error-query",
                         "no-error", "answer-timeout-ms", "route", "output-on", "output-off", "sources"});
        if (const auto name = checks.text(root, "", "name", true)) d.name = *name;
        if (const auto end = checks.choice(root, "", "line-end", {"\n", "\r\n", "\r"})) d.lineEnd = *end;
        if (const auto serial = checks.object(root, "", "serial")) readSerial(*serial);
        d.onOpen = commands(root, "", "on-open", {}, "", false);
        if (const auto identify = checks.text(root, "", "identify")) d.identify = *identify;
        if (const auto query = checks.text(root, "", "error-query", true)) d.errorQuery = *query;
        if (const auto pattern = checks.text(root, "", "no-error", true)) {
            // The pattern is compiled only to prove it is valid; the text is what gets kept.
            try {
                std::regex check(*pattern);
                d.noError = *pattern;
            } catch (const std::regex_error&) {
                checks.fail("no-error", profile::quoted(*pattern) + ": not a regular expression");
            }
        }
        // Between 50 ms and one minute.
        if (const auto ms = checks.whole(root, "", "answer-timeout-ms", 50, 60000)) d.answerTimeoutMs = *ms;
        // Routing is optional, but a route, when present, must carry {channel}.
        d.route = commands(root, "", "route", {"{channel}"}, "{channel}", false);
        d.outputOn = commands(root, "", "output-on", {}, "", true);
        d.outputOff = commands(root, "", "output-off", {}, "", true);
        if (const auto sources = checks.object(root, "", "sources", true)) {
            checks.onlyKeys(*sources, "sources", {"mA", "mV", "V", "thermocouple"});
            for (const QuantityInfo& info : kQuantities) readSource(*sources, info);
            // An empty "sources" object fails here; one holding only unknown keys is reported by
            // onlyKeys.
            if (sources->isEmpty())
                checks.fail("sources", "expected at least one of \"mA\", \"mV\", \"V\", \"thermocouple\"");
        }
    }
};

} // namespace

std::string quantityKey(Quantity quantity)
{
    for (const QuantityInfo& info : kQuantities)
        if (info.quantity == quantity) return std::string(info.key);
    // Empty when the quantity is not in kQuantities.
    return "";
}

std::string quantityUnit(Quantity quantity)
{
    return quantity == Quantity::Thermocouple ? "°C" : quantityKey(quantity);
}

ParsedDescription parseDescription(std::string_view json)
{
    auto opened = profile::openJsonFile(
        json, {kDescriptionFormat, kDescriptionVersion, kMaxDescriptionBytes, "a calibrator description"});
    if (!opened) return Unexpected(std::move(opened.error()));
    Reader reader;
    // Repeated keys found while opening are reported together with the Reader's errors.
    reader.checks.errors = opened->repeated;
    reader.read(opened->root);
    if (!reader.checks.errors.empty()) return Unexpected(std::move(reader.checks.errors));
    return reader.d;
}

// Fills in a single left-to-right pass, so text put in is never rescanned, and a placeholder whose
// fill is empty stays as written; "ROUT:CHAN {channel}" with channel "3" becomes "ROUT:CHAN 3".
std::string filled(const std::string& command, const Fill& fill)
{
    std::string out;
    for (std::size_t i = 0; i < command.size();) {
        const auto take = [&](std::string_view name, const std::string& value) {
            if (value.empty() || command.compare(i, name.size(), name) != 0) return false;
            out += value;
            i += name.size();
            return true;
        };
        if (take("{value}", fill.value) || take("{type}", fill.type) || take("{channel}", fill.channel)
            || take("{temperature}", fill.temperature))
            continue;
        out += command[i++];
    }
    return out;
}

std::string commandNumber(double value)
{
    char text[64];
    // Nine decimals, then trailing zeros and the point are stripped: 0.004 gives "0.004000000" and
    // then "0.004", and 25 gives "25".
    std::snprintf(text, sizeof text, "%.9f", value);
    std::string out = text;
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    // A tiny negative such as -1e-12 prints as "-0.000000000" and trims to "-0", which is written
    // as "0".
    if (out == "-0") out = "0";
    return out;
}

std::string_view simulatedDescriptionText()
{
    // A description in the format parseDescription reads, for the simulated module's calibrator,
    // with sources given in A and V and thermocouples in °C.
    return R"({
  "format": "velt4630-calibrator",
  "version": 1,
  "name": "velt4630-sim --calibrator",
  "line-end": "\n",
  "on-open": "*CLS",
  "identify": "*IDN?",
  "error-query": "SYST:ERR?",
  "no-error": "^[+]?0,",
  "answer-timeout-ms": 2000,
  "route": "ROUT:CHAN {channel}",
  "output-on": "OUTP:STAT ON",
  "output-off": "OUTP:STAT OFF",
  "sources": {
    "mA": { "unit": "A", "commands": ["SOUR:FUNC CURR", "SOUR:CURR {value}"] },
    "mV": { "unit": "V", "commands": ["SOUR:FUNC VOLT", "SOUR:VOLT {value}"] },
    "V": { "unit": "V", "commands": ["SOUR:FUNC VOLT", "SOUR:VOLT {value}"] },
    "thermocouple": {
      "unit": "°C",
      "commands": ["SOUR:FUNC TC", "SOUR:TC:TYPE {type}", "SOUR:TEMP {value}"],
      "cold-junction": {
        "internal": "SOUR:TC:RJUN:MODE INT",
        "fixed": ["SOUR:TC:RJUN:MODE MAN", "SOUR:TC:RJUN {temperature}"]
      }
    }
  }
}
)";
}

} // namespace velt::calibrator
