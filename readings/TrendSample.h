#pragma once
// One read of all eight channels as the trend keeps it.

#include "RegisterRead.h"
#include "protocol/ModuleSchema.h"

#include <array>
#include <cstdint>
#include <optional>

namespace velt::readings {

struct TrendSample {
    std::int64_t epochMs = 0;                   // when the read was asked for
    std::optional<engine::Failure> failure;     // why the read got no values; empty: it got them
    std::array<std::int16_t, protocol::schema::kChannels> tenths{};  // when Ok; the error mark stays as it came
    std::uint8_t refused = 0;      // when Ok: a bit per channel the module refused
    std::uint8_t refusedWith = 0;  // the exception code those channels were refused with
    bool retried = false;      // a request needed more than one try
    bool late = false;         // it came later than its interval

    bool ok() const { return !failure; }
    ReadOutcome outcome() const { return outcomeOf(failure); }
    // The module's exception code: of a refused read, or of its refused channels.
    std::uint8_t exceptionCode() const { return failure ? failure->exceptionCode : refusedWith; }
    bool refusedChannel(int ch) const { return (refused >> ch) & 1U; }
    // A value to draw: the read succeeded and the channel is not in error.
    bool hasValue(int ch) const
    {
        return ok() && !refusedChannel(ch) && tenths[static_cast<std::size_t>(ch)] != protocol::schema::kPhysicalValueError;
    }
    double value(int ch) const { return tenths[static_cast<std::size_t>(ch)] / 10.0; }
    bool errorMark(int ch) const
    {
        return ok() && !refusedChannel(ch) && tenths[static_cast<std::size_t>(ch)] == protocol::schema::kPhysicalValueError;
    }
};

} // namespace velt::readings
