#pragma once
// A process calibrator wired to the simulated module, as the simulator's
// --calibrator serves it: SCPI-style text commands, one a line, that source
// a current, a voltage or a thermocouple on the channel it is routed to.
// Pure: a line in, its answer out; the module's input follows at once.
// See sim/README.md for the command set.

#include "sim/ModuleModel.h"

#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velt::sim {

class SimCalibrator {
public:
    using Log = std::function<void(const std::string&)>;

    // Wired to the first module's channels; log gets every line received and answered.
    SimCalibrator(std::span<ModuleModel> modules, Log log = {});

    // The answer to one line, or nullopt for commands that answer nothing.
    std::optional<std::string> command(std::string_view line);

    bool outputOn() const { return output_; }
    int channel() const { return channel_; } // 1..8, 0: not routed

private:
    enum class Function { None, Current, Voltage, Thermocouple };
    std::optional<std::string> one(std::string_view command);
    void fail(int code, const char* text);
    void wire();

    std::span<ModuleModel> modules_;
    Log log_;
    std::deque<std::string> errors_;
    bool output_ = false;
    int channel_ = 0;
    Function function_ = Function::None;
    double amps_ = 0;
    double volts_ = 0;
    double celsius_ = 0;
    std::uint8_t thermocouple_ = 0x10;
    bool manualReference_ = false;
    double referenceCelsius_ = 0;
};

} // namespace velt::sim
