#pragma once
// One read of all eight channels as the trend keeps it.

#include "RegisterRead.h"
#include "protocol/ModuleSchema.h"

#include <array>
#include <cstdint>

namespace velt::readings {

struct TrendSample {
    std::int64_t epochMs = 0;                   // when the read was asked for
    ReadOutcome outcome = ReadOutcome::Ok;
    std::uint8_t exceptionCode = 0;
    std::array<std::int16_t, protocol::schema::kChannels> tenths{};  // when Ok; the error mark stays as it came
    std::uint8_t refused = 0;  // when Ok: a bit per channel the module refused (exceptionCode says how)
    bool retried = false;      // a request needed more than one try
    bool late = false;         // it came later than its interval

    bool ok() const { return outcome == ReadOutcome::Ok; }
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
