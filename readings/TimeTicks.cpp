/*
 * Picks the smallest round step from a fixed ladder that fits maxTicks over the span, then lists
 * every multiple of it in local time inside the span.
 */
#include "TimeTicks.h"

namespace velt::readings {
namespace {

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kSteps[] = {
    kSecond,     2 * kSecond, 5 * kSecond, 10 * kSecond, 15 * kSecond, 30 * kSecond, kMinute,
    2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute, kHour,      2 * kHour,
    3 * kHour,   6 * kHour,   12 * kHour,  24 * kHour,
};

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    // Rounds toward minus infinity, unlike /: floorDiv(-7, 2) is -4, not -3.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

TimeTicks timeTicks(std::int64_t fromMs, std::int64_t toMs, int utcOffsetSeconds, int maxTicks)
{
    TimeTicks ticks;
    if (toMs <= fromMs || maxTicks < 1) return ticks;
    ticks.stepMs = kSteps[std::size(kSteps) - 1];
    for (const std::int64_t step : kSteps) {
        // Ticks a span can hold: its whole steps, plus one when both ends fall on one.
        if ((toMs - fromMs) / step + 1 <= maxTicks) {
            ticks.stepMs = step;
            break;
        }
    }
    const std::int64_t offset = std::int64_t{utcOffsetSeconds} * kSecond;
    const std::int64_t step = ticks.stepMs;
    // -floorDiv(-x, step) * step rounds up, so the first tick is the first local multiple at or
    // after fromMs.
    for (std::int64_t t = -floorDiv(-(fromMs + offset), step) * step - offset; t <= toMs; t += step) ticks.at.push_back(t);
    return ticks;
}

} // namespace velt::readings
