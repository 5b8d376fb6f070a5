#pragma once
// A process calibrator as the accuracy test uses it: reached and
// identified, its output wired to a channel, a value sourced with the
// output on, and standby. Asynchronous: each call ends in its done, once,
// from the event loop or the operator's answer; cancel() drops what is
// pending without calling it. Its failures are its own, never the module's.

#include "base/Event.h"
#include "base/Result.h"

#include <functional>
#include <optional>
#include <string>

namespace velt::calibrator {

// What is sourced: the electrical quantities of the module's inputs, and a
// thermocouple given by its temperature.
enum class Quantity { Milliamps, Millivolts, Volts, Thermocouple };

// The key and unit a quantity goes by: "mA", "mV", "V"; "thermocouple" (°C).
std::string quantityKey(Quantity quantity);
std::string quantityUnit(Quantity quantity);

// Where a thermocouple's cold junction is taken to be: the calibrator's
// own terminals (measured), or a fixed temperature set by hand.
struct ColdJunction {
    bool internal = true;
    double celsius = 0; // when fixed
    bool operator==(const ColdJunction&) const = default;
};

struct Setpoint {
    Quantity quantity = Quantity::Milliamps;
    double value = 0;         // mA, mV, V, or °C for a thermocouple
    std::string thermocouple; // "K" .. "N"
    ColdJunction coldJunction;
    int channel = 0; // 0..7: the module's channel it goes to
};

struct Failure {
    enum class Kind {
        Refused,  // it answered its error query with an error
        NoAnswer, // a query went unanswered in time
        Lost,     // the link went away, or a command could not be sent
    };
    Kind kind = Kind::Refused;
    std::string command; // what it was asked last
    std::string answer;  // Refused: its error; Lost: why
};

using Done = std::function<void(const Result<void, Failure>& confirmed)>;
// Its identity as it gives it ("" when it has none to give).
using Opened = std::function<void(const Result<std::string, Failure>& identity)>;

class Calibrator {
public:
    virtual ~Calibrator() = default;
    virtual void open(Opened done) = 0;
    virtual bool canSource(Quantity quantity) const = 0;
    // Wires the output to channel (0..7): routed, or the operator connects it.
    virtual void connect(int channel, Done done) = 0;
    // The value, then the output on; done once it confirmed both.
    virtual void source(const Setpoint& setpoint, Done done) = 0;
    // The output off; done once confirmed.
    virtual void standby(Done done) = 0;
    virtual void cancel() = 0;
};

// What a person at the bench is asked to do, worded by the front end.
struct Instruction {
    enum class Kind {
        Connect, // wire the calibrator's output to channel
        Set,     // set setpoint, output on
        Standby, // switch the output off; nothing is waited for
    };
    Kind kind = Kind::Set;
    int channel = 0;
    Setpoint setpoint;
};

// The person at the bench: asked, and answering when done.
class Operator {
public:
    // The front end shows the instruction; for one awaiting an answer it
    // calls confirm() once the person has done it.
    Event<const Instruction&, bool /*awaitsAnswer*/> Asked;
    // The instruction shown is no longer wanted (the test stopped).
    Event<> Withdrawn;

    void ask(const Instruction& instruction, std::function<void()> then);
    void tell(const Instruction& instruction);
    void confirm();
    void withdraw();
    bool waiting() const { return static_cast<bool>(then_); }

private:
    std::function<void()> then_;
};

} // namespace velt::calibrator
