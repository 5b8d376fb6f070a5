/*
 * Simulates a calibrator that takes SCPI-style text lines and wires its output into a channel of
 * the first module. command splits a line at semicolons, runs each piece through one, joins the
 * queries' answers with semicolons and then calls wire. wire applies the output state, the
 * function and its value to the routed channel. Setting commands only change state, and a failure
 * queues an error entry; SYST:ERR? hands these out oldest first and *CLS clears them. Routing to
 * channel 0 leaves every channel unwired.
 */
#include "sim/SimCalibrator.h"

#include "protocol/ModuleSchema.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#ifndef VELT_VERSION
// The *IDN? answer reports this when the build defines no version.
#define VELT_VERSION "0"
#endif

namespace velt::sim {
namespace {

// The module's terminals, where its own cold junction compensation assumes them.
constexpr double kTerminalCelsius = 25.0;

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Accepts only text that is wholly one finite number: "12", "-0.5" and "1e-3" pass, while "12 mA",
// "" and "inf" give nullopt.
std::optional<double> number(std::string_view text)
{
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string shown(double v)
{
    char text[32];
    // Up to nine significant digits, so 0.012 reads back as 0.012 without rounding noise.
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// The module's code of a thermocouple letter; nullopt for another word.
std::optional<std::uint8_t> thermocoupleCode(const std::string& letter)
{
    // Only one-letter names count, so SOUR:TC:TYPE cannot pick the list's longer entries.
    for (const auto& e : protocol::schema::findList("input-type")->entries) {
        if (e.name.size() == 1 && e.name == letter) return static_cast<std::uint8_t>(e.code);
    }
    return std::nullopt;
}

std::string thermocoupleLetter(std::uint8_t code)
{
    for (const auto& e : protocol::schema::findList("input-type")->entries) {
        if (e.code == code) return std::string(e.name);
    }
    // A code absent from the list reads back as "?".
    return "?";
}

} // namespace

SimCalibrator::SimCalibrator(std::span<ModuleModel> modules, Log log) : modules_(modules), log_(std::move(log)) { }

std::optional<std::string> SimCalibrator::command(std::string_view line)
{
    line = trimmed(line);
    if (log_) log_("calibrator RX " + std::string(line));
    // Several commands on a line, SCPI-style: "SOUR:FUNC CURR;:SOUR:CURR 0.012".
    std::optional<std::string> answer;
    while (!line.empty()) {
        const std::size_t semicolon = line.find(';');
        std::string_view one = trimmed(line.substr(0, semicolon));
        // The last piece has no semicolon, so the rest becomes empty and the loop ends.
        line = semicolon == std::string_view::npos ? std::string_view() : line.substr(semicolon + 1);
        if (one.starts_with(':')) one.remove_prefix(1);
        // Empty pieces, such as the middle of "A;;B", are skipped.
        if (one.empty()) continue;
        // Answers join in order: after SOUR:CURR 0.012, "*OPC?;SOUR:CURR?" gives "1;0.012".
        if (auto a = this->one(one)) answer = answer ? *answer + ";" + *a : *a;
    }
    // Runs after every line, queries included, so the routed channel matches the state the line
    // left.
    wire();
    if (answer && log_) log_("calibrator TX " + *answer);
    return answer;
}

void SimCalibrator::fail(int code, const char* text)
{
    errors_.push_back(std::to_string(code) + ",\"" + text + "\"");
}

std::optional<std::string> SimCalibrator::one(std::string_view command)
{
    const std::size_t space = command.find_first_of(" \t");
    // Headers match case-insensitively; anything after the first blank or tab is the argument.
    const std::string header = upper(command.substr(0, space));
    const std::string_view argument
        = space == std::string_view::npos ? std::string_view() : trimmed(command.substr(space));
    const std::string word = upper(argument);
    const auto value = number(argument);
    // With no argument it queues -109, with a non-number -224, and with a number outside lo..hi
    // -222; into is left unchanged in each of these cases.
    const auto needsValue = [&](double lo, double hi, double& into) {
        if (!value)
            return fail(argument.empty() ? -109 : -224,
                        argument.empty() ? "Missing parameter" : "Illegal parameter value");
        if (*value < lo || *value > hi) return fail(-222, "Data out of range");
        into = *value;
    };

    if (header == "*IDN?") return std::string("velt4630-sim,calibrator,0,") + VELT_VERSION;
    if (header == "*OPC?") return "1";
    if (header == "*CLS") {
        errors_.clear();
    } else if (header == "*RST") {
        // *RST leaves the routing, the thermocouple type and the manual reference temperature as
        // they are.
        output_ = false;
        function_ = Function::None;
        amps_ = volts_ = celsius_ = 0;
        manualReference_ = false;
    } else if (header == "SYST:ERR?") {
        if (errors_.empty()) return "0,\"No error\"";
        std::string first = errors_.front();
        errors_.pop_front();
        return first;
    } else if (header == "OUTP:STAT" || header == "OUTP") {
        if (word == "ON" || word == "1") output_ = true;
        else if (word == "OFF" || word == "0") output_ = false;
        else fail(argument.empty() ? -109 : -224, argument.empty() ? "Missing parameter" : "Illegal parameter value");
    } else if (header == "OUTP:STAT?" || header == "OUTP?") {
        return output_ ? "1" : "0";
    } else if (header == "ROUT:CHAN") {
        double channel = 0;
        // Whether needsValue failed shows only as growth of the error queue.
        const auto errors = errors_.size();
        needsValue(0, protocol::schema::kChannels, channel);
        if (errors_.size() != errors) return std::nullopt;
        // Channels are whole numbers: "2.5" gives -224 and keeps the old routing.
        if (channel != std::floor(channel)) {
            fail(-224, "Illegal parameter value");
            return std::nullopt;
        }
        // The old channel is let go before the new one is wired.
        if (channel_ > 0 && !modules_.empty()) modules_.front().setSource(channel_ - 1, std::nullopt);
        // Channel n is the model's index n-1, and 0 routes to nothing.
        channel_ = static_cast<int>(channel);
    } else if (header == "ROUT:CHAN?") {
        return std::to_string(channel_);
    } else if (header == "SOUR:FUNC") {
        if (word == "CURR") function_ = Function::Current;
        else if (word == "VOLT") function_ = Function::Voltage;
        else if (word == "TC") function_ = Function::Thermocouple;
        else fail(-224, "Illegal parameter value");
    } else if (header == "SOUR:FUNC?") {
        return function_ == Function::Current     ? "CURR"
            : function_ == Function::Voltage      ? "VOLT"
            : function_ == Function::Thermocouple ? "TC"
                                                  : "NONE";
    } else if (header == "SOUR:CURR") {
        const auto errors = errors_.size();
        // The value is in amperes, so the range is ±24 mA; a valid value also selects the current
        // function, as the voltage and temperature commands do for theirs.
        needsValue(-0.024, 0.024, amps_);
        if (errors_.size() == errors) function_ = Function::Current;
    } else if (header == "SOUR:CURR?") {
        return shown(amps_);
    } else if (header == "SOUR:VOLT") {
        const auto errors = errors_.size();
        needsValue(-12, 12, volts_);
        if (errors_.size() == errors) function_ = Function::Voltage;
    } else if (header == "SOUR:VOLT?") {
        return shown(volts_);
    } else if (header == "SOUR:TEMP") {
        const auto errors = errors_.size();
        needsValue(-250, 1820, celsius_);
        if (errors_.size() == errors) function_ = Function::Thermocouple;
    } else if (header == "SOUR:TEMP?") {
        return shown(celsius_);
    } else if (header == "SOUR:TC:TYPE") {
        if (const auto code = thermocoupleCode(word)) thermocouple_ = *code;
        else fail(-224, "Illegal parameter value");
    } else if (header == "SOUR:TC:TYPE?") {
        return thermocoupleLetter(thermocouple_);
    } else if (header == "SOUR:TC:RJUN:MODE") {
        if (word == "INT") manualReference_ = false;
        else if (word == "MAN") manualReference_ = true;
        else fail(-224, "Illegal parameter value");
    } else if (header == "SOUR:TC:RJUN") {
        // Only the value is stored; wire uses it only in MAN mode.
        needsValue(-50, 100, referenceCelsius_);
    } else {
        fail(-113, "Undefined header");
    }
    return std::nullopt;
}

// The routed channel gets what the output sources; in standby, nothing.
void SimCalibrator::wire()
{
    // With no channel routed nothing is wired; the previous channel was released when the routing
    // changed.
    if (channel_ == 0 || modules_.empty()) return;
    // A default signal is Off, so with the output off or no function chosen the channel gets an
    // Off signal rather than being released.
    SourcedSignal signal;
    if (output_) {
        switch (function_) {
        case Function::None: break;
        // The calibrator keeps amperes and the model takes mA: 0.012 A becomes 12.
        case Function::Current: signal = {SourcedSignal::Kind::Current, amps_ * 1000.0}; break;
        case Function::Voltage: signal = {SourcedSignal::Kind::Voltage, volts_}; break;
        case Function::Thermocouple: {
            // With its own reference the calibrator matches the module's
            // terminals; a manual one that differs shifts what they read.
            const double shift = manualReference_ ? kTerminalCelsius - referenceCelsius_ : 0;
            signal = {SourcedSignal::Kind::Thermocouple, celsius_ + shift, thermocouple_};
            break;
        }
        }
    }
    modules_.front().setSource(channel_ - 1, signal);
}

} // namespace velt::sim
