#pragma once
// Where the trend's time axis puts its labels: on round steps of the
// clock on the wall (10 s, 30 s, 1 min, 2 h ...), not at even fractions
// of whatever span happens to be shown.

#include <cstdint>
#include <vector>

namespace velt::readings {

struct TimeTicks {
    std::int64_t stepMs = 0;
    std::vector<std::int64_t> at; // ms since the epoch, ascending, inside the span
};

// At most maxTicks labels over [fromMs, toMs], on whole multiples of the
// step in local time (utcOffsetSeconds east of UTC).
TimeTicks timeTicks(std::int64_t fromMs, std::int64_t toMs, int utcOffsetSeconds, int maxTicks = 7);

} // namespace velt::readings
