#pragma once
// The simulated module behind its registers. Pure: every call takes the
// current time in milliseconds, so readings, the clock and the record
// position move on whatever time the caller supplies.
//
// Readings: each channel follows a slow sine (one minute per period, the
// channels a phase apart) through its input type's electrical range. An
// analog channel shows lower + (upper - lower + full-scale offset) times the
// signal's fraction of the range; a thermocouple shows its temperature. A
// channel that does not convert (rate 0) or whose sensor is open or shorted
// shows its error output value (by default -2048, the error mark).
//
// A channel wired to the simulated calibrator reads what it sources instead
// of the sine, through its input type's physics; a planted channel error
// (gain and offset on the physical value) lets a test make a bad channel.

#include "base/Clock.h"
#include "protocol/ModbusException.h"
#include "protocol/ModuleSchema.h"
#include "sim/ModuleClock.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velt::sim {

enum class SensorState { Ok, Open, Short };

struct ModuleConfig {
    std::uint8_t address = 1;
    std::uint16_t baudCode = 5; // 9600
    std::uint32_t seed = 4630;  // random ID sequence
    std::uint16_t id = 0;       // the first random ID; 0: drawn from seed
};

struct ChannelReading {
    double electrical = 0; // mV, V or mA by input type
    bool error = false;
    std::int16_t physical = 0; // tenths, or the error output value
    std::uint16_t ad1 = 0;
    std::uint16_t ad2 = 0;
    std::int16_t vortan = 0;
};

// What a calibrator wired to a channel puts on it.
struct SourcedSignal {
    enum class Kind { Off, Current, Voltage, Thermocouple };
    Kind kind = Kind::Off;
    double value = 0;                 // mA, V or °C
    std::uint8_t thermocouple = 0x10; // the input type code of the thermocouple simulated
};

// The channel shows physical x gain + offset (offset in its physical units).
struct ChannelError {
    double offset = 0;
    double gain = 1;
};

// The module's baud rate code of a line rate (1200 -> 2 ... 115200 -> 11);
// -1 for a rate it does not have.
int baudCodeOfRate(int rate);

class ModuleModel {
public:
    using Result = std::optional<protocol::ExceptionCode>; // nullopt: done

    ModuleModel(const ModuleConfig& config, const LocalTime& clockStart, std::uint64_t nowMs = 0);

    std::uint8_t address() const { return address_; }
    // The codes of its own line settings, as its registers hold them.
    std::uint16_t baudCode() const { return baudCode_; }
    std::uint16_t stopBitsCode() const { return stopCode_; }
    std::uint16_t parityCode() const { return parityCode_; }

    // Function 03 and 04: count registers from start, all or nothing.
    Result readHolding(std::uint16_t start, std::uint16_t count, std::uint64_t nowMs,
                       std::vector<std::uint16_t>& out) const;
    Result readInput(std::uint16_t start, std::uint16_t count, std::uint64_t nowMs,
                     std::vector<std::uint16_t>& out) const;
    // Function 06 and 16: every value is checked before any is stored.
    Result write(std::uint16_t start, std::span<const std::uint16_t> values, std::uint64_t nowMs);

    ChannelReading reading(int ch, std::uint64_t nowMs) const;
    void setSensor(int ch, SensorState state) { channels_.at(static_cast<std::size_t>(ch)).sensor = state; }
    // nullopt: nothing wired to the channel, which follows its sine again.
    void setSource(int ch, std::optional<SourcedSignal> signal) { channels_.at(static_cast<std::size_t>(ch)).source = signal; }
    void setChannelError(int ch, ChannelError error) { channels_.at(static_cast<std::size_t>(ch)).error = error; }
    int restarts() const { return restarts_; }

private:
    struct Channel {
        std::uint8_t inputType = 0x10;
        std::int16_t upper = 1000;
        std::int16_t lower = 0;
        std::int16_t offset = 0;
        std::int16_t errorOutput = -2048;
        std::uint16_t rate = 5;
        std::uint16_t display = 1;
        std::uint16_t recordMode = 1;
        SensorState sensor = SensorState::Ok;
        std::optional<SourcedSignal> source;
        ChannelError error;
    };
    std::uint16_t readOne(const protocol::schema::Setting& s, int i, std::uint64_t nowMs) const;
    Result check(const protocol::schema::Setting& s, std::uint16_t v) const;
    void store(const protocol::schema::Setting& s, int i, std::uint16_t v, std::uint64_t nowMs);
    std::uint32_t recordPosition(std::uint64_t nowMs) const;
    void restart(std::uint64_t nowMs);
    std::uint16_t nextRandomId();

    std::array<Channel, protocol::schema::kChannels> channels_{};
    std::uint8_t address_;
    std::uint16_t baudCode_;
    std::uint16_t stopCode_ = 0;
    std::uint16_t parityCode_ = 0;
    std::array<std::uint16_t, 3> dataPosition_{};
    ModuleClock clock_;
    bool recording_ = false;
    std::uint16_t interval_ = 10;
    std::uint32_t recordBase_ = 0;
    std::uint64_t recordSince_ = 0;
    std::uint64_t bootMs_;
    std::uint32_t rng_;
    std::uint16_t randomId_ = 0;
    int restarts_ = 0;
};

} // namespace velt::sim
